import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../playback/audioSetup', () => ({ installToneKit: () => {} }));
const drawn: { time: number; clips: string[]; playing: boolean }[] = [];
vi.mock('./drawFrame', () => ({
  loadDrawFrame: async () => async (ctx: import('./types').RenderContext) => {
    drawn.push({ time: ctx.time, clips: (ctx.topClips.current ?? []).map((c) => c.id), playing: ctx.isPlaying });
  },
}));

const { editorStore, initialEditorState, setSession } = await import('../editor/store');
const { playbackClock } = await import('../playback/clock');
const { previewAudio } = await import('../playback/previewAudio');
const { startMonitorDrawing } = await import('./monitorDraw');
const { drawFrameRef } = await import('./previewScene');
const { clip } = await import('../model/testClips');

const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

let stop: () => void;
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  vi.advanceTimersByTime(1000);
  editorStore.setState(initialEditorState());
  drawFrameRef.current = null;
  stop = startMonitorDrawing();
  await vi.advanceTimersByTimeAsync(20); // loaded after the first frame
  await settle();
  drawn.length = 0;
});
afterEach(() => {
  stop();
  playbackClock.pause();
  vi.useRealTimers();
});

describe('monitor drawing rules', () => {
  it('draws a change after the frame that shows it, and a burst of changes within 100 ms once more at its end, with the newest state', async () => {
    vi.advanceTimersByTime(200);
    editorStore.setState({ clips: [clip({ id: 'a' })] });
    await settle();
    expect(drawn).toEqual([]); // the timeline's frame comes first
    await vi.advanceTimersByTimeAsync(20); // the frames after it
    await settle();
    expect(drawn.map((d) => d.clips)).toEqual([['a']]);
    vi.advanceTimersByTime(30);
    editorStore.setState({ clips: [clip({ id: 'b' })] });
    vi.advanceTimersByTime(30);
    editorStore.setState({ clips: [clip({ id: 'c' })] });
    await settle();
    expect(drawn).toHaveLength(1);
    vi.advanceTimersByTime(50);
    await settle();
    expect(drawn.map((d) => d.clips)).toEqual([['a'], ['c']]);
  });

  it('a seek while paused draws that instant at once, and only once', async () => {
    vi.advanceTimersByTime(200);
    playbackClock.seek(4.2);
    await settle();
    expect(drawn.map((d) => d.time)).toEqual([4.2]);
    vi.advanceTimersByTime(200);
    await settle();
    expect(drawn.map((d) => d.time)).toEqual([4.2]);
  });

  it('pausing silences the preview at once and draws', async () => {
    const silence = vi.spyOn(previewAudio, 'silence');
    setSession({ isPlaying: true });
    await settle();
    expect(drawn.at(-1)?.playing).toBe(true);
    setSession({ isPlaying: false });
    expect(silence).toHaveBeenCalledTimes(1);
    await settle();
    expect(drawn.at(-1)?.playing).toBe(false);
  });
});
