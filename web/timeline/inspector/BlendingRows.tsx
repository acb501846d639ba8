// The fade, blending and mask rows of the "Basic" tab: fields written
// straight into the clip.
import { Layers } from 'lucide-react';
import { blendModeOf } from '../../model/pictureLayout';
import type { BlendMode, Clip } from '../../model/types';
import { LiveField, Section, SelectField } from './basicFields';
import type { BasicRowContext } from './basicFields';
import { PropertyRow } from './PropertyRow';

type FadeKey = 'fadein' | 'fadeout' | 'fadeinAudio' | 'fadeoutAudio';

interface FadeField {
  label: string;
  key: FadeKey;
  testId: string;
}

const VIDEO_FADES: readonly FadeField[] = [
  { label: 'Video Fade In', key: 'fadein', testId: 'field-fadein' },
  { label: 'Video Fade Out', key: 'fadeout', testId: 'field-fadeout' },
];
const AUDIO_FADES: readonly FadeField[] = [
  { label: 'Fade In (s)', key: 'fadeinAudio', testId: 'field-fadein-audio' },
  { label: 'Fade Out (s)', key: 'fadeoutAudio', testId: 'field-fadeout-audio' },
];

function FadeRows({ title, fields, min, clip, write }: { title: string; fields: readonly FadeField[]; min?: number } & Pick<BasicRowContext, 'clip' | 'write'>) {
  return (
    <>
      <Section icon={<Layers size={14} />} title={title} color="#a1a1aa" />
      <div className="grid grid-cols-2 gap-2">
        {fields.map((f) => (
          <PropertyRow key={f.key} label={f.label} keyframable={false}>
            <LiveField testId={f.testId} step={0.1} min={min} value={clip[f.key] ?? 0} onValue={(n) => write({ [f.key]: n } as Partial<Clip>)} />
          </PropertyRow>
        ))}
      </div>
    </>
  );
}

export function VideoFadeRows(props: Pick<BasicRowContext, 'clip' | 'write'>) {
  return <FadeRows title="Video Transitions" fields={VIDEO_FADES} {...props} />;
}

export function AudioFadeRows(props: Pick<BasicRowContext, 'clip' | 'write'>) {
  return <FadeRows title="Audio Transitions" fields={AUDIO_FADES} min={0} {...props} />;
}

export function BlendRow({ clip, write }: Pick<BasicRowContext, 'clip' | 'write'>) {
  return (
    <PropertyRow label="Blending Mode" keyframable={false} testId="row-blend">
      <SelectField data-testid="field-blend" value={blendModeOf(clip.blendmode) ?? 'normal'} onChange={(e) => write({ blendmode: e.target.value as BlendMode })}>
        <option value="normal">Normal</option>
        <option value="screen">Screen</option>
        <option value="add">Add</option>
        <option value="multiply">Multiply</option>
        <option value="overlay">Overlay</option>
      </SelectField>
    </PropertyRow>
  );
}

export function MaskRow() {
  return (
    <div className="pointer-events-none opacity-40">
      <PropertyRow label="Mask (Beta)" keyframable={false}>
        <div className="flex h-20 flex-col items-center justify-center gap-1 rounded border border-dashed border-white/20 text-[10px] text-zinc-500">
          <Layers size={14} />
          Drop mask here
        </div>
      </PropertyRow>
    </div>
  );
}
