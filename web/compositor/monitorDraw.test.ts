import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { editorStore, initialEditorState, setSession } from '../editor/store';
import { playbackClock } from '../playback/clock';
import { clip } from '../model/testClips';
import { beginExportDrawing, endExportDrawing, isExportDrawing, renderPreview, updateTopAudios, updateTopClips } from './monitorDraw';
import { drawFrameRef, topClipsRef } from './previewScene';
import type { RenderContext } from './types';

function slowDraws() {
  const drawn: number[] = [];
  const gates: (() => void)[] = [];
  drawFrameRef.current = (ctx: RenderContext) => {
    drawn.push(ctx.time);
    return new Promise<void>((r) => gates.push(r));
  };
  const release = async () => {
    gates.shift()?.();
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return { drawn, release };
}

beforeEach(() => {
  editorStore.setState(initialEditorState());
  drawFrameRef.current = null;
});
afterEach(() => {
  endExportDrawing();
  playbackClock.pause();
  vi.restoreAllMocks();
});

describe('renderPreview', () => {
  it('does nothing before the drawing routine is loaded', async () => {
    await expect(renderPreview(1)).resolves.toBeUndefined();
  });

  it('draws the given time, 0 included, else currentTime, with the given or stored audible clips', async () => {
    const seen: [number, unknown][] = [];
    drawFrameRef.current = async (ctx) => {
      seen.push([ctx.time, ctx.topAudios]);
    };
    setSession({ currentTime: 7 });
    const a = [clip({ id: 'a' })];
    await renderPreview(0, a);
    await renderPreview();
    expect(seen).toEqual([
      [0, a],
      [7, null],
    ]);
  });

  it('keeps at most one draw in flight and then draws only the newest time', async () => {
    const { drawn, release } = slowDraws();
    for (const t of [1, 2, 3, 4]) void renderPreview(t);
    expect(drawn).toEqual([1]);
    await release();
    expect(drawn).toEqual([1, 4]);
    await release();
    expect(drawn).toEqual([1, 4]);
  });
});

describe('export gate', () => {
  it('pauses playback, waits for the running draw, and keeps the monitor from drawing', async () => {
    const { drawn, release } = slowDraws();
    playbackClock.play();
    expect(editorStore.getState().isPlaying).toBe(true);
    void renderPreview(1);
    void renderPreview(2); // pending: dropped by the export
    let ready = false;
    const gate = beginExportDrawing().then(() => (ready = true));
    expect(editorStore.getState().isPlaying).toBe(false);
    expect(isExportDrawing()).toBe(true);
    await Promise.resolve();
    expect(ready).toBe(false);
    await release();
    await gate;
    void renderPreview(3);
    expect(drawn).toEqual([1]);
    endExportDrawing();
    expect(drawn).toEqual([1, 0]); // the playhead again
  });
});

describe('top clips and audios', () => {
  it('lists the clips under the time; logs the winner once and keeps an unchanged list', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const v = clip({ id: 'v', name: 'v.mp4' });
    const i = clip({ id: 'i', name: 'i.png', trackId: 1 });
    editorStore.setState({ clips: [v, i], tracks: [{ id: 0, type: 'video' }, { id: 1, type: 'video' }], currentTime: 1 });
    updateTopClips(1);
    expect(topClipsRef.current.map((c) => c.id)).toEqual(['v', 'i']);
    updateTopAudios();
    const first = editorStore.getState().topAudios;
    expect((first as { id: string }[]).map((c) => c.id)).toEqual(['v']);
    updateTopAudios();
    expect(editorStore.getState().topAudios).toBe(first);
    expect(log).toHaveBeenCalledTimes(1);
    expect(log.mock.calls[0][0]).toBe('winner is ');
    setSession({ currentTime: 20 });
    updateTopAudios();
    expect(editorStore.getState().topAudios).toBeNull();
  });
});
