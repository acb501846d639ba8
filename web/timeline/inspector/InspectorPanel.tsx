// The clip inspector bound to the editor store: the selection, the lists,
// the time cursor of the playback clock, and the edits through `commit`.
import { commit, useEditor } from '../../editor/store';
import { playbackClock } from '../../playback/clock';
import { COLOR_MAP } from '../../model/constants';
import { removeEffectFromClip } from '../../services/editActions';
import { knowTypeByAssetName } from '../../model/helpers';
import { getInterpolatedValueWithFades, updateKeyframes } from '../../model/keyframes';
import type { KeyframeEditValue } from '../../model/keyframes';
import type { Clip, KeyframeProperty } from '../../model/types';
import { ClipInspector } from './ClipInspector';
import type { SetClips } from './BasicPanel';

const currentTimeRef = {
  get current(): number {
    return playbackClock.now();
  },
};

const setClips: SetClips = (update) =>
  commit((doc) => {
    const clips = typeof update === 'function' ? update(doc.clips) : update;
    return clips === doc.clips ? {} : { clips };
  });

function keyed(clip: Clip, property: KeyframeProperty, value: KeyframeEditValue): void {
  commit((doc) => {
    // The clip as the list holds it now (the working copy may lag one edit behind).
    const current = doc.clips.find((c) => c.id === clip.id);
    if (!current) return {};
    return { clips: updateKeyframes(doc.clips, current, property, value, playbackClock.now()) };
  });
}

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
