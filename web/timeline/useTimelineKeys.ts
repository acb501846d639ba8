// The editor's key handlers, on the window while the timeline is mounted:
// the editing shortcuts (only while a loaded project shows and nobody types)
// and the zoom keys and Alt + wheel (always).
import { useEffect } from 'react';
import { dispatch, dispatchCall } from '../editor/actions';
import { editorStore } from '../editor/store';
import { isTypingTarget, matchShortcuts, matchZoomKey } from './shortcuts';
import { wheelZoomStep } from '../model/timelineView';

function onKeyDown(e: KeyboardEvent): void {
  const s = editorStore.getState();
  const active = (e.target instanceof Element ? e.target : document.activeElement) as HTMLInputElement | null;
  const match = matchShortcuts(e, {
    typing: isTypingTarget(active) || isTypingTarget(document.activeElement as HTMLInputElement | null),
    editorLoaded: !s.showProjectManager && s.isProjectLoaded,
    overSourceMonitor: s.isSourceMonitorHovered,
  });
  if (match.preventDefault) e.preventDefault();
  for (const a of match.actions) dispatchCall(a);
}

function onZoomKey(e: KeyboardEvent): void {
  const step = matchZoomKey(e);
  if (step === null) return;
  e.preventDefault();
  dispatch('changeZoom', { step });
}

function onWheel(e: WheelEvent): void {
  if (!e.altKey) return;
  e.preventDefault();
  dispatch('changeZoom', { step: wheelZoomStep(e.deltaY) });
}

export function useTimelineKeys(): void {
  useEffect(() => {
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keydown', onZoomKey);
    window.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('keydown', onZoomKey);
      window.removeEventListener('wheel', onWheel);
    };
  }, []);
}
