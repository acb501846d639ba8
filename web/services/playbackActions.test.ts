import { afterEach, describe, expect, it, vi } from 'vitest';

const calls: string[] = [];
vi.mock('../playback/toneKit', () => ({ unlockAudio: () => calls.push('unlock') }));

const { dispatch } = await import('../editor/actions');
const { editorStore } = await import('../editor/store');
const { playbackClock } = await import('../playback/clock');
const { installPreviewActions } = await import('./playbackActions');
const { beginExportDrawing, endExportDrawing } = await import('../compositor/monitorDraw');

afterEach(() => {
  playbackClock.pause();
  calls.length = 0;
});

describe('togglePlay', () => {
  it('unlocks the audio inside the dispatch itself, before playback starts, and flips playing', () => {
    installPreviewActions();
    const unsub = playbackClock.subscribe((_t, cause) => calls.push(cause));
    dispatch('togglePlay');
    expect(calls).toEqual(['unlock', 'play']);
    expect(editorStore.getState().isPlaying).toBe(true);
    dispatch('togglePlay');
    expect(editorStore.getState().isPlaying).toBe(false);
    unsub();
  });

  it('does not start playback while an export holds the scene', async () => {
    installPreviewActions();
    await beginExportDrawing();
    dispatch('togglePlay');
    expect(editorStore.getState().isPlaying).toBe(false);
    endExportDrawing();
  });
});
