// The clip inspector: the 300-px sidebar that edits the one selected clip,
// with the tabs "Basic", "Effects" and "Transitions". It shows nothing unless
// exactly one clip is selected and it is a media clip of the list or a text
// clip; each time it comes into view it opens on "Basic".
import { AnimatePresence, motion } from 'framer-motion';
import { useState } from 'react';
import type { Asset } from '../../model/project';
import type { KeyframeEditValue } from '../../model/keyframes';
import { colorForClass } from '../../model/helpers';
import type { Clip, KeyframeProperty, KeyframeValue, PositionValue, Rotation3dValue } from '../../model/types';
import { AppliedEffectsPanel } from './AppliedEffectsPanel';
import { BasicPanel } from './BasicPanel';
import type { SetClips } from './BasicPanel';
import { inspectedClip, kindFlags, sliderValue, tabsFor, workingCopy } from '../../model/inspector';
import type { InspectorTab } from '../../model/inspector';
import { TransitionSettingsPanel } from './TransitionSettingsPanel';

export interface ClipInspectorProps {
  selectedClipIds: readonly string[];
  clips: Clip[];
  assets: readonly Asset[];
  /** Only to draw afresh as the time cursor moves. */
  currentTime: number;
  currentTimeRef: { readonly current: number };
  setClips: SetClips;
  updateKeyframes: (clip: Clip, property: KeyframeProperty, value: KeyframeEditValue) => void;
  getInterpolatedValueWithFades: (time: number, clip: Clip, property: KeyframeProperty) => KeyframeValue;
  knowTypeByAssetName: (name: string) => string | null;
  COLOR_MAP: Readonly<Record<string, string>>;
  availableFonts: readonly string[];
  removeEffectFromClip: (clipId: string, effectId: string) => void;
}

const TAB_LABELS: Record<InspectorTab, string> = { basic: 'Basic', effects: 'Effects', transitions: 'Transitions' };

function InspectorBody(props: ClipInspectorProps & { clip: Clip }) {
  const [tab, setTab] = useState<InspectorTab>('basic');
  const { clip, assets, currentTimeRef, getInterpolatedValueWithFades: valueAt } = props;
  const selectedClip = workingCopy(clip, assets, props.knowTypeByAssetName);
  const flags = kindFlags(selectedClip.kind, selectedClip.path);
  const tabs = tabsFor(flags.isText);
  const open = tabs.includes(tab) ? tab : 'basic';
  const accent = colorForClass(clip.color, props.COLOR_MAP);
  const cursor = currentTimeRef.current;
  const speed = Number(valueAt(cursor, selectedClip, 'speed'));
  const values = {
    opacity: Number(valueAt(cursor, selectedClip, 'opacity')),
    zoom: Number(valueAt(cursor, selectedClip, 'zoom')),
    volume: Number(valueAt(cursor, selectedClip, 'volume')),
    speed: Number.isFinite(speed) ? speed : 1,
    position: (valueAt(cursor, selectedClip, 'position') as PositionValue | undefined) ?? { x: 0, y: 0 },
    rotation3d: (valueAt(cursor, selectedClip, 'rotation3d') as Rotation3dValue | undefined) ?? { rot: 0, rot3d: 0 },
  };
  const sliders = {
    volume: sliderValue(selectedClip, 'volume', cursor),
    opacity: sliderValue(selectedClip, 'opacity', cursor),
  };

  return (
    <aside data-testid="clip-inspector" data-clip-id={clip.id} className="flex h-full w-[300px] shrink-0 flex-col border-l border-white/5 bg-[#0c0c0e]">
      <div className="flex shrink-0 gap-4 border-b border-white/5 px-4">
        {tabs.map((t) => (
          <button
            key={t}
            type="button"
            data-testid={`inspector-tab-${t}`}
            data-open={open === t ? 'true' : 'false'}
            onClick={() => setTab(t)}
            className={`relative py-3 text-[11px] font-bold uppercase tracking-wider transition-colors ${open === t ? 'text-white' : 'text-zinc-500 hover:text-zinc-300'}`}
          >
            {TAB_LABELS[t]}
            {open === t ? <motion.div layoutId="inspector-tab-underline" className="absolute bottom-0 left-0 right-0 h-0.5 bg-violet-500" /> : null}
          </button>
        ))}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto p-4">
        <AnimatePresence mode="wait" initial={false}>
          <motion.div
            key={open}
            initial={{ opacity: 0, x: 10 }}
            animate={{ opacity: 1, x: 0 }}
            exit={{ opacity: 0, x: -10 }}
            transition={{ duration: 0.15 }}
          >
            {open === 'basic' ? (
              <>
                <BasicPanel
                  key={clip.id}
                  clip={selectedClip}
                  flags={flags}
                  accent={accent}
                  cursor={cursor}
                  values={values}
                  sliders={sliders}
                  setClips={props.setClips}
                  updateKeyframes={props.updateKeyframes}
                  availableFonts={props.availableFonts}
                />
                <p className="mt-6 text-center text-[9px] uppercase tracking-widest text-zinc-600">Transform &amp; Compositing</p>
              </>
            ) : open === 'effects' ? (
              <AppliedEffectsPanel clip={clip} setClips={props.setClips} removeEffectFromClip={props.removeEffectFromClip} />
            ) : (
              <TransitionSettingsPanel clip={clip} />
            )}
          </motion.div>
        </AnimatePresence>
      </div>
    </aside>
  );
}

export function ClipInspector(props: ClipInspectorProps) {
  const clip = inspectedClip(props.clips, props.selectedClipIds, props.assets);
  if (!clip) return null;
  return <InspectorBody {...props} clip={clip} />;
}
