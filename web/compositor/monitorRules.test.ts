import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../playback/audioSetup', () => ({ installToneKit: () => {} }));
const drawn: { time: number; clips: string[]; playing: boolean }[] = [];
vi.mock('./drawFrame', () => ({
  loadDrawFrame: async (steps: Partial<import('./drawFrame').DrawFrameDeps>) => async (ctx: import('./types').RenderContext) => {
    drawn.push({ time: ctx.time, clips: (ctx.topClips.current ?? []).map((c) => c.id), playing: ctx.isPlaying });
    await steps.fetchFrames?.(ctx.time, ctx);
  },
}));
// Every draw has one picture, which arrives at once; the times whose picture was decoded.
const decoded: number[] = [];
vi.mock('./frameSources', () => ({
  newPictureCache: () => new Map(),
  fetchLayerFrames: async (time: number, _ctx: unknown, decode: (url: string) => Promise<unknown>) => {
    await decode('data:image/jpeg;base64,');
    decoded.push(time);
    return [];
  },
}));
vi.mock('./picture', () => ({ decodePicture: async () => null }));

const { editorStore, initialEditorState, setSession } = await import('../editor/store');
const { playbackClock } = await import('../playback/clock');
const { previewAudio } = await import('../playback/previewAudio');
const { beginExportDrawing, endExportDrawing, renderPreview, startMonitorDrawing } = await import('./monitorDraw');
const { bufferResizedRef, cameraRef, drawFrameRef, rendererRef, sceneRef } = await import('./previewScene');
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
  decoded.length = 0;
});
afterEach(() => {
  try {
    stop();
    playbackClock.pause();
  } finally {
    vi.useRealTimers();
  }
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

  it("a seek's picture is decoded as soon as it arrives; a redraw's waits for the timeline's frame", async () => {
    vi.advanceTimersByTime(200);
    playbackClock.seek(4.2);
    await settle();
    expect(decoded).toEqual([4.2]);
    editorStore.setState({ clips: [clip({ id: 'a' })] });
    void renderPreview(5);
    await settle();
    expect(drawn.map((d) => d.time)).toEqual([4.2, 5]);
    expect(decoded).toEqual([4.2]);
    await vi.advanceTimersByTimeAsync(20);
    await settle();
    // Then the edit's own draw, at the playhead.
    expect(decoded).toEqual([4.2, 5, 4.2]);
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

  it('a resized drawing buffer shows the scene as last composed again, without a grab; not while an export holds the scene', async () => {
    const render = vi.fn();
    const [scene, camera] = [{ scene: 1 }, { camera: 1 }];
    Object.assign(rendererRef, { current: { render } });
    Object.assign(sceneRef, { current: scene });
    Object.assign(cameraRef, { current: camera });
    try {
      bufferResizedRef.current?.();
      expect(render.mock.calls).toEqual([[scene, camera]]);
      expect([drawn, decoded]).toEqual([[], []]);
      await beginExportDrawing();
      bufferResizedRef.current?.();
      expect(render).toHaveBeenCalledTimes(1);
      endExportDrawing();
      stop();
      expect(bufferResizedRef.current).toBeNull();
    } finally {
      for (const ref of [rendererRef, sceneRef, cameraRef]) ref.current = null;
    }
  });
});
