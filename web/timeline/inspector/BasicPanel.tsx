// The inspector's "Basic" tab: transform, text style, sound, speed, fades and
// blending of the selected clip, rows by the clip's kind. Animated
// properties are keyed through `updateKeyframes`; other fields are written
// straight into the clip.
import { Settings2 } from 'lucide-react';
import type { Clip, KeyframeProperty } from '../../model/types';
import type { KeyframeEditValue } from '../../model/keyframes';
import { basicRows, keyframeNow } from '../../model/inspector';
import type { KindFlags } from '../../model/inspector';
import { Section } from './basicFields';
import type { BasicRowContext } from './basicFields';
import { AudioFadeRows, BlendRow, MaskRow, VideoFadeRows } from './BlendingRows';
import { OpacityRow, SpeedRow, VolumeRow, ZoomRow } from './LevelRows';
import { PositionRows, RotationRows } from './TransformRows';
import { TextRow, TypographyRows } from './TypographyRows';

export type SetClips = (update: Clip[] | ((prev: Clip[]) => Clip[])) => void;

export interface BasicPanelProps {
  /** The working copy of the selected clip. */
  clip: Clip;
  flags: KindFlags;
  accent: string;
  /** The time cursor when the panel rendered (timeline seconds). */
  cursor: number;
  values: BasicRowContext['values'];
  sliders: BasicRowContext['sliders'];
  setClips: SetClips;
  updateKeyframes: (clip: Clip, property: KeyframeProperty, value: KeyframeEditValue) => void;
  availableFonts: readonly string[];
}

/** A direct write of some fields into the clip in the list. */
function writeFields(setClips: SetClips, id: string, fields: Partial<Clip>): void {
  setClips((prev) => prev.map((c) => (c.id === id ? { ...c, ...fields } : c)));
}

export function BasicPanel(props: BasicPanelProps) {
  const { clip, flags, accent, cursor, values, sliders, setClips, updateKeyframes, availableFonts } = props;
  const rows = new Set(basicRows(flags));
  const row: BasicRowContext = {
    clip,
    accent,
    values,
    sliders,
    keyed: (property, value) => updateKeyframes(clip, property, value),
    write: (fields) => writeFields(setClips, clip.id, fields),
    lit: (p) => keyframeNow(clip, p, cursor),
  };

  return (
    <div data-testid="basic-panel" className="flex flex-col gap-4">
      <Section icon={<Settings2 size={14} />} title="Basic" color={accent} />
      {rows.has('text') ? <TextRow {...row} /> : null}
      {rows.has('position') ? <PositionRows {...row} /> : null}
      {rows.has('zoom') ? <ZoomRow {...row} /> : null}
      {rows.has('typography') ? <TypographyRows {...row} availableFonts={availableFonts} /> : null}
      {rows.has('volume') ? <VolumeRow {...row} /> : null}
      {rows.has('opacity') ? <OpacityRow {...row} /> : null}
      {rows.has('speed') ? <SpeedRow {...row} /> : null}
      {rows.has('rotation') ? <RotationRows {...row} /> : null}
      {rows.has('videoFades') ? <VideoFadeRows {...row} /> : null}
      {rows.has('audioFades') ? <AudioFadeRows {...row} /> : null}
      {rows.has('blend') ? <BlendRow {...row} /> : null}
      {rows.has('mask') ? <MaskRow /> : null}
    </div>
  );
}
