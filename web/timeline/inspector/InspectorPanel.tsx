// The clip inspector bound to the editor store: the selection, the lists,
// the time cursor of the playback clock, and the edits as dispatched actions.
import { dispatch } from '../../editor/actions';
import { useEditor } from '../../editor/store';
import { playbackClock } from '../../playback/clock';
import { COLOR_MAP } from '../../model/constants';
import { knowTypeByAssetName } from '../../model/helpers';
import { getInterpolatedValueWithFades } from '../../model/keyframes';
import type { KeyframeEditValue } from '../../model/keyframes';
import type { Clip, KeyframeProperty } from '../../model/types';
import { ClipInspector } from './ClipInspector';
import type { SetClips } from './BasicPanel';

const currentTimeRef = {
  get current(): number {
    return playbackClock.now();
  },
};

const setClips: SetClips = (update) => dispatch('updateClips', { update });

function keyed(clip: Clip, property: KeyframeProperty, value: KeyframeEditValue): void {
  // The clip as the list holds it then (the working copy may lag one edit behind).
  dispatch('setKeyframe', { clipId: clip.id, property, value, time: playbackClock.now() });
}

const removeEffectFromClip = (clipId: string, effectId: string) => dispatch('removeEffect', { clipId, effectId });

export function InspectorPanel() {
  const selectedClipIds = useEditor((s) => s.selectedClipIds);
  const clips = useEditor((s) => s.clips);
  const assets = useEditor((s) => s.assets);
  const currentTime = useEditor((s) => s.currentTime);
  const availableFonts = useEditor((s) => s.availableFonts);
  return (
    <ClipInspector
      selectedClipIds={selectedClipIds}
      clips={clips}
      assets={assets}
      currentTime={currentTime}
      currentTimeRef={currentTimeRef}
      setClips={setClips}
      updateKeyframes={keyed}
      getInterpolatedValueWithFades={getInterpolatedValueWithFades}
      knowTypeByAssetName={(name) => knowTypeByAssetName(name, false, clips)}
      COLOR_MAP={COLOR_MAP}
      availableFonts={availableFonts}
      removeEffectFromClip={removeEffectFromClip}
    />
  );
}
