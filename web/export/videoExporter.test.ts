import { deflateSync } from 'node:zlib';
import { PNG } from 'pngjs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Group, PerspectiveCamera, Scene } from 'three';
import { forwardingInvoke } from '../bridge/commands';
import { drawFrame } from '../compositor/drawFrame';
import { fetchLayerFrames } from '../compositor/frameSources';
import type { RenderContext } from '../compositor/types';
import type { Clip } from '../model/types';
import type { EncodeReply, EncodeRequest, EncoderWorker } from './encoderPool';
import type { FrameSurface } from '../compositor/frameSurface';
import { pngDataUrl } from './pngEncoder';
import { BRIDGE_CALL_LIMIT, LONGEST_MIX_MINUTES, MIX_TOO_LONG, mixCallBytes } from '../model/exportRules';
import { EMPTY_TIMELINE, VideoExporter, frameFileName } from './videoExporter';
import type { ExportOptions, ExportOutcome, ExporterDeps } from './videoExporter';

const clip = (over: Partial<Clip>): Clip => ({
  id: 'c', name: 'a.mp4', type: 'video', start: 0, duration: 1, originalduration: 1, maxduration: 1,
  beginmoment: 0, color: 'bg-indigo-500', trackId: 1, mute: false, ...over,
});

interface Call {
  cmd: string;
  args?: Record<string, unknown>;
}

/** A 2 × 2 surface whose target holds rows [bottom, top] = [1, 2] in every byte. */
function fakeSurface(log: string[]): FrameSurface {
  return {
    renderer: { tag: 'export renderer' } as never,
    begin: (w, h) => log.push(`begin ${w}x${h}`),
    target: () => log.push('target'),
    render: () => log.push('render'),
    read: () => Uint8Array.from([1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2]),
    readInto: (px) => px.set([1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2]),
    encodePng: (px) => `data:image/png;base64,${px[0]}${px[8]}`,
    end: () => log.push('end'),
  };
}

function setup(over: Partial<ExportOptions> = {}, depsOver: Partial<ExporterDeps> = {}) {
  const log: string[] = [];
  const calls: Call[] = [];
  const progress: number[] = [];
  const errors: string[] = [];
  const contexts: RenderContext[] = [];
  const monitorScene = { tag: 'monitor scene' } as unknown as Scene;
  const mixed: Clip[][] = [];
  const deps: ExporterDeps = {
    invoke: forwardingInvoke(async (cmd, args) => {
      calls.push({ cmd, args: args as Record<string, unknown> });
      return null;
    }),
    loadDrawFrame: async () => async (ctx) => {
      contexts.push(ctx as RenderContext);
      log.push(`draw ${ctx.time}`);
    },
    surface: () => fakeSurface(log),
    createCamera: () => ({ tag: 'new camera' }) as unknown as PerspectiveCamera,
    createScene: () => ({ tag: 'own scene' }) as unknown as Scene,
    releaseGroup: () => log.push('release group'),
    mixdown: async (clips) => {
      mixed.push(clips);
      log.push('mix');
      return clips.length ? 'sent' : 'skipped';
    },
    ...depsOver,
  };
  const options: ExportOptions = {
    targetPath: '/out/film.mp4',
    fps: 30,
    projectConfig: { width: 2, height: 2 },
    currentProjectPath: '/p',
    clips: [clip({ id: 't', type: 'text', name: 'Hi', start: 0, duration: 0.1 }), clip({ id: 'v', duration: 0.1 })],
    sceneRef: { current: monitorScene },
    cameraRef: { current: null },
    groupsRef: { current: new Map<string, Group>() },
    getInterpolatedValueWithFades: () => 0,
    onProgress: (p) => progress.push(p),
    onError: (m) => errors.push(m),
    ...over,
  };
  return { log, calls, progress, errors, contexts, mixed, deps, options, monitorScene };
}

afterEach(() => vi.restoreAllMocks());

describe('VideoExporter', () => {
  it('renders, sends, mixes and assembles in order with the progress scale', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const t = setup();
    expect(await VideoExporter(t.options, t.deps)).toBe('done');
    expect(console.log).toHaveBeenCalledWith('[Export] duração total:', 0.1);
    // 0.1 s at 30 fps: 3 frames drawn at i / 30.
    expect(t.log).toEqual([
      'begin 2x2',
      'target', 'draw 0', 'render',
      'target', `draw ${1 / 30}`, 'render',
      'target', `draw ${2 / 30}`, 'render',
      'mix', 'end',
    ]);
    const frames = t.calls.filter((c) => c.cmd === 'save_export_frame');
    expect(frames.map((c) => c.args?.frameIndex)).toEqual([0, 1, 2]);
    // The frame is sent upright: its first row is the target's top row.
    expect(frames[0].args).toEqual({ projectPath: '/p', frameIndex: 0, pngBase64: 'data:image/png;base64,21' });
    // The target is checked first.
    expect(t.calls[0]).toEqual({ cmd: 'check_export_target', args: { targetPath: '/out/film.mp4' } });
    // The frame after the last one, left by an earlier longer export, must not be assembled.
    expect(t.calls[4]).toEqual({ cmd: 'delete_file', args: { path: '/p/export_frames/000003.png' } });
    expect(t.calls).toHaveLength(6);
    expect(t.calls[t.calls.length - 1]).toEqual({
      cmd: 'assemble_exported_video',
      args: { projectPath: '/p', targetPath: '/out/film.mp4', fps: 30, duration: 0.1, width: 2, height: 2 },
    });
    expect(t.progress).toEqual([0, 23, 46, 70, 85, 100]);
    expect(t.errors).toEqual([]);
    // Text clips carry no sound; the video clip is mixed.
    expect(t.mixed[0].map((c) => c.id)).toEqual(['v']);
  });

  it('draws the monitor scene through its own renderer with every export clip', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const t = setup({ settingsFolder: '/cfg' });
    await VideoExporter(t.options, t.deps);
    const ctx = t.contexts[0];
    expect(ctx.sceneRef.current).toBe(t.monitorScene);
    expect(ctx.rendererRef.current).toEqual({ tag: 'export renderer' });
    expect(ctx.cameraRef.current).toEqual({ tag: 'new camera' });
    expect(ctx.topClips.current?.map((c) => c.id)).toEqual(['t', 'v']);
    expect(ctx).toMatchObject({ topAudios: [], isPlaying: false, settingsFolder: '/cfg', currentProjectPath: '/p' });
  });

  it('uses a scene of its own, released afterwards, when the monitor has none', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const t = setup({ sceneRef: { current: null } }, {
      loadDrawFrame: async () => async (ctx) => {
        ctx.groupsRef.current.set('v', {} as Group);
      },
    });
    expect(await VideoExporter(t.options, t.deps)).toBe('done');
    expect(t.options.groupsRef.current.size).toBe(0);
    expect(t.log.filter((l) => l === 'release group')).toHaveLength(1);
  });

  it('removes a mix left by an earlier export when this one has no sound, whether or not one is there', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const t = setup({ clips: [clip({ id: 't', type: 'text', name: 'Hi', duration: 0.05 })] }, {
      invoke: forwardingInvoke(async (cmd, args) => {
        t.calls.push({ cmd, args: args as Record<string, unknown> });
        if (cmd === 'delete_file') throw 'File path not found';
        return null;
      }),
    });
    expect(await VideoExporter(t.options, t.deps)).toBe('done');
    expect(t.calls.map((c) => c.cmd)).toEqual([
      'check_export_target', 'save_export_frame', 'save_export_frame', 'delete_file', 'delete_file', 'assemble_exported_video',
    ]);
    expect(t.calls[4].args).toEqual({ path: '/p/export_audio_mix.wav' });
    expect(t.errors).toEqual([]);
  });

  it.each([
    [0, '000000.png'], [123, '000123.png'], [999999, '999999.png'], [1000000, '1000000.png'],
  ])('frame %i is stored as %s', (i, name) => expect(frameFileName(i)).toBe(name));

  it('reports a target that cannot be written before drawing or sending anything', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const refusal = 'Cannot write the export file /ro/film.mp4: Permission denied (os error 13)';
    const t = setup({ targetPath: '/ro/film.mp4' }, {
      invoke: forwardingInvoke(async (cmd, args) => {
        t.calls.push({ cmd, args: args as Record<string, unknown> });
        if (cmd === 'check_export_target') throw refusal;
        return null;
      }),
    });
    expect(await VideoExporter(t.options, t.deps)).toBe('failed');
    expect(t.errors).toEqual([refusal]);
    expect(t.calls.map((c) => c.cmd)).toEqual(['check_export_target']);
    expect(t.log).toEqual([]);
    expect(t.progress).toEqual([]);
  });

  it('refuses before anything is made a timeline with sound too long for its mix to be handed over', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const long = (LONGEST_MIX_MINUTES + 1) * 60;
    const t = setup({ clips: [clip({ id: 'v', duration: long })] });
    expect(await VideoExporter(t.options, t.deps)).toBe('failed');
    expect(t.errors).toEqual([MIX_TOO_LONG]);
    expect(t.calls).toEqual([]);
    expect(t.log).toEqual([]);
    // Its WAV would indeed be over the bridge's limit, one minute less would not.
    expect(mixCallBytes(long)).toBeGreaterThan(BRIDGE_CALL_LIMIT);
    expect(mixCallBytes(LONGEST_MIX_MINUTES * 60)).toBeLessThanOrEqual(BRIDGE_CALL_LIMIT);
  });

  it('reports an empty timeline without drawing or sending anything', async () => {
    const t = setup({ clips: [] });
    expect(await VideoExporter(t.options, t.deps)).toBe('failed');
    expect(t.errors).toEqual([EMPTY_TIMELINE]);
    expect(t.calls).toEqual([]);
    expect(t.log).toEqual([]);
  });

  it.each([
    ['save_export_frame', 'Erro ao salvar frame 0: disk full', [] as number[]],
    ['save_export_audio', 'Erro ao salvar WAV: disk full', [0, 23, 46, 70]],
    ['assemble_exported_video', 'FFmpeg (mux final) erro: boom', [0, 23, 46, 70, 85]],
  ])('a failed %s ends the export through onError and releases the target', async (cmd, text, progress) => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const invoke = async (c: string) => {
      if (c === cmd) throw text;
      return null;
    };
    const t = setup({}, {
      invoke: forwardingInvoke(invoke),
      mixdown: async () => {
        await invoke('save_export_audio');
        return 'sent';
      },
    });
    expect(await VideoExporter(t.options, t.deps)).toBe('failed');
    expect(t.errors).toEqual([text]);
    expect(t.progress).toEqual(progress);
    expect(t.log[t.log.length - 1]).toBe('end');
  });

  // The abort flag is asked before each frame, before sending a drawn
  // frame, before the mix and before the assembly: nothing is sent after it.
  it.each([
    ['before the first frame', 0, 0, false, false],
    ['before the second frame', 2, 1, false, false],
    ['while a frame is drawn', 1, 0, false, false],
    ['before the mix', 6, 3, false, false],
    ['before the assembly', 7, 3, true, false],
  ])('stops %s', async (_what, askedBeforeStop, framesSent, mixed, assembled) => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    let asked = 0;
    const t = setup({ shouldStop: () => asked++ >= askedBeforeStop });
    expect(await VideoExporter(t.options, t.deps)).toBe('stopped');
    expect(t.calls.filter((c) => c.cmd === 'save_export_frame')).toHaveLength(framesSent);
    expect(t.mixed.length > 0).toBe(mixed);
    expect(t.calls.some((c) => c.cmd === 'assemble_exported_video')).toBe(assembled);
    expect(t.errors).toEqual([]);
    expect(t.progress).not.toContain(100);
    expect(t.log[t.log.length - 1]).toBe('end');
  });

  // What the export made is removed once nothing more of it is sent: the
  // back end is told last, once, whichever way the export ended without its file.
  it.each([
    ['a frame cannot be stored', 'save_export_frame', () => false],
    ['the mix cannot be stored', 'save_export_audio', () => false],
    ['the assembly fails', 'assemble_exported_video', () => false],
    ['it is stopped after two frames', null, (asked: number) => asked >= 2],
    ['it is stopped before the assembly', null, (asked: number) => asked >= 7],
  ])('an export that ends without its file because %s has what it made removed, last', async (_what, failing, stopAfter) => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    let asked = 0;
    const t = setup({ shouldStop: () => stopAfter(asked++) }, {
      invoke: forwardingInvoke(async (cmd, args) => {
        t.calls.push({ cmd, args: args as Record<string, unknown> });
        if (cmd === failing) throw `${cmd} failed`;
        return null;
      }),
      mixdown: async (clips) => {
        await t.deps.invoke('save_export_audio', { projectPath: '/p', wavBase64: '' });
        return clips.length ? 'sent' : 'skipped';
      },
    });
    expect(await VideoExporter(t.options, t.deps)).not.toBe('done');
    const cmds = t.calls.map((c) => c.cmd);
    expect(cmds.filter((c) => c === 'discard_export')).toHaveLength(1);
    expect(t.calls[t.calls.length - 1]).toEqual({ cmd: 'discard_export', args: { projectPath: '/p' } });
    expect(t.log[t.log.length - 1]).toBe('end');
  });

  it('stops when the mix was stopped before sending', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const t = setup({}, { mixdown: async () => 'stopped' });
    expect(await VideoExporter(t.options, t.deps)).toBe('stopped');
    expect(t.calls.some((c) => c.cmd === 'assemble_exported_video')).toBe(false);
    expect(t.progress).not.toContain(85);
  });

  it('records the time of every stage', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const seen = new Map<string, number>();
    const t = setup({}, { record: (stage) => seen.set(stage, (seen.get(stage) ?? 0) + 1) });
    await VideoExporter(t.options, t.deps);
    expect(Object.fromEntries(seen)).toEqual({ grab: 3, draw: 3, readback: 3, encode: 3, send: 3, mix: 1, assemble: 1 });
  });
});

/**
 * A PNG worker run in this thread with the real encoder (its zlib at once, so
 * that only the fake clock paces it); `live` lists them.
 */
class InlineWorker implements EncoderWorker {
  static live: InlineWorker[] = [];
  onmessage: ((e: MessageEvent<EncodeReply>) => void) | null = null;
  onerror: ((e: Event) => void) | null = null;
  terminated = false;
  constructor() {
    InlineWorker.live.push(this);
  }
  postMessage(m: EncodeRequest): void {
    // Transferred, as to a real worker: the page's buffer is detached.
    const pixels = structuredClone(m.pixels, { transfer: [m.pixels] });
    setTimeout(async () => {
      if (this.terminated) return;
      const url = await pngDataUrl(new Uint8Array(pixels), m.width, m.height, { bottomUp: m.bottomUp }, async (b) => deflateSync(b));
      if (!this.terminated) this.onmessage?.({ data: { id: m.id, url, pixels } } as MessageEvent<EncodeReply>);
    }, 1 + (m.id % 3) * 3);
  }
  terminate(): void {
    this.terminated = true;
  }
}

/** Lets the fake clock run, from one timer to the next, until the export has ended. */
async function exported(run: Promise<ExportOutcome>): Promise<ExportOutcome | 'still running'> {
  let outcome: ExportOutcome | undefined;
  void run.then((o) => (outcome = o));
  await vi.advanceTimersByTimeAsync(0);
  while (outcome === undefined && vi.getTimerCount() > 0) {
    await vi.advanceTimersToNextTimerAsync();
    await vi.advanceTimersByTimeAsync(0);
  }
  return outcome ?? 'still running';
}

describe('VideoExporter with frames in flight', () => {
  // Encodings and sources take their time on the fake clock, and the stop flag's poll runs on it.
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const pipeline = (depth: number) => () => ({ depth, workers: 3, startWorker: () => new InlineWorker() });
  // The frame drawing asks for its sources as the real one does.
  const drawing = (calls: Call[]) => async () => async (ctx: RenderContext) => {
    await fetchLayerFrames(ctx.time, ctx, async () => ({ width: 1, height: 1 }) as never);
    calls.push({ cmd: 'drawn', args: { time: ctx.time } });
  };
  const clips = () => [clip({ id: 't', type: 'text', name: 'Hi', start: 0, duration: 0.3 }), clip({ id: 'v', duration: 0.3 })];
  const pixelsOf = (url: string) => new Uint8Array(PNG.sync.read(Buffer.from(url.split(',')[1], 'base64')).data);

  it('sends the same frames in the same order as one frame at a time, and the sound after the last frame', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    InlineWorker.live = [];
    const runs = [];
    for (const depth of [1, 4]) {
      const t = setup({ clips: clips() }, {
        pipeline: pipeline(depth),
        mixdown: async (_c, _t, _f, _e, _s, beforeSend) => {
          await beforeSend?.();
          await t.deps.invoke('save_export_audio', { projectPath: '/p', wavBase64: '' });
          return 'sent';
        },
      });
      t.deps.loadDrawFrame = drawing(t.calls);
      // Each drawn frame reads back its own pixels: bottom row k, top row 100 + k.
      let drawn = 0;
      const surface = fakeSurface(t.log);
      surface.readInto = (px) => {
        const k = drawn++;
        px.set([...Array(8).fill(k), ...Array(8).fill(100 + k)]);
      };
      // The canvas encoder of depth 1, stood in for by another PNG writer.
      surface.encodePng = (px) => {
        const png = new PNG({ width: 2, height: 2 });
        png.data = Buffer.from(px);
        return 'data:image/png;base64,' + PNG.sync.write(png).toString('base64');
      };
      surface.read = () => {
        const px = new Uint8Array(16);
        surface.readInto(px);
        return px;
      };
      t.deps.surface = () => surface;
      expect(await exported(VideoExporter(t.options, t.deps))).toBe('done');
      runs.push(t);
    }
    const [one, deep] = runs;
    const sends = (t: typeof one) => t.calls.filter((c) => c.cmd === 'save_export_frame');
    expect(sends(deep).map((c) => c.args?.frameIndex)).toEqual(range(9));
    expect(sends(one).map((c) => c.args?.frameIndex)).toEqual(range(9));
    // Each frame's own upright pixels in a complete PNG, the same at both depths.
    sends(deep).forEach((c, i) => {
      expect(pixelsOf(String(c.args?.pngBase64))).toEqual(Uint8Array.from([...Array(8).fill(100 + i), ...Array(8).fill(i)]));
      expect(pixelsOf(String(c.args?.pngBase64))).toEqual(pixelsOf(String(sends(one)[i].args?.pngBase64)));
    });
    // Every source asked for once, before its frame is drawn.
    const grabs = deep.calls.filter((c) => c.cmd === 'get_video_frame');
    expect(grabs.map((c) => c.args?.timeMs)).toEqual(range(9).map((i) => Math.floor((i / 30) * 1000)));
    const order = (t: typeof one) => t.calls.map((c) => c.cmd).filter((c) => c !== 'get_video_frame' && c !== 'drawn');
    expect(order(deep)).toEqual(order(one));
    expect(order(deep).slice(-4)).toEqual(['save_export_frame', 'delete_file', 'save_export_audio', 'assemble_exported_video']);
    expect(deep.progress).toEqual(one.progress);
    expect(InlineWorker.live.length).toBeGreaterThan(1);
    expect(InlineWorker.live.every((w) => w.terminated)).toBe(true);
    expect(deep.log[deep.log.length - 1]).toBe('end');
  });

  it('an abort stops at once: no frame or sound sent afterwards, no assembly, workers ended', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    InlineWorker.live = [];
    const ctrl = new AbortController();
    let mixSent = false;
    const t = setup({ clips: clips(), signal: ctrl.signal }, {
      pipeline: pipeline(6),
      invoke: forwardingInvoke(async (cmd, args) => {
        if (ctrl.signal.aborted && cmd !== 'cancel_export' && cmd !== 'discard_export') t.calls.push({ cmd: `after abort: ${cmd}` });
        t.calls.push({ cmd, args: args as Record<string, unknown> });
        if (cmd === 'save_export_frame' && (args as { frameIndex: number }).frameIndex === 2) ctrl.abort();
        // Sources take a while: frames wait for them when the abort comes.
        if (cmd === 'get_video_frame') await new Promise((r) => setTimeout(r, 30));
        return null;
      }),
      mixdown: async (_c, _t, _f, _e, _s, beforeSend) => {
        await beforeSend?.();
        mixSent = true;
        return 'sent';
      },
    });
    t.deps.loadDrawFrame = drawing(t.calls);
    expect(await exported(VideoExporter(t.options, t.deps))).toBe('stopped');
    // sources were still on their way; once they and everything else have come, still nothing was sent
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    await vi.runAllTimersAsync();
    const cmds = t.calls.map((c) => c.cmd);
    expect(cmds.filter((c) => c.startsWith('after abort'))).toEqual([]);
    expect(t.calls.filter((c) => c.cmd === 'save_export_frame').map((c) => c.args?.frameIndex)).toEqual([0, 1, 2]);
    expect(cmds).not.toContain('assemble_exported_video');
    // What it made is removed once the frames under way have ended.
    expect(cmds[cmds.length - 1]).toBe('discard_export');
    expect(mixSent).toBe(false);
    expect(InlineWorker.live.every((w) => w.terminated)).toBe(true);
    expect(t.errors).toEqual([]);
    expect(t.log[t.log.length - 1]).toBe('end');
  });

  it('an abort lets the page paint first: a frame still waiting for its pictures is neither arranged, rendered nor read back', async () => {
    vi.useFakeTimers(); // no time passes: only what the abort runs at once, and its promise callbacks
    try {
      vi.spyOn(console, 'log').mockImplementation(() => {});
      const ctrl = new AbortController();
      const t = setup({ clips: clips(), signal: ctrl.signal }, {
        pipeline: pipeline(4),
        invoke: forwardingInvoke(async (cmd, args) => {
          t.calls.push({ cmd, args: args as Record<string, unknown> });
          // The video's pictures are still on their way when the user aborts.
          return cmd === 'get_video_frame' ? new Promise(() => {}) : null;
        }),
      });
      // The real frame drawing, arranging and rendering into a logged scene.
      t.deps.loadDrawFrame = async () => (ctx) =>
        drawFrame(ctx, {
          syncAudio: () => {},
          fetchFrames: (time, c) => fetchLayerFrames(time, c, async () => ({ width: 1, height: 1 }) as never),
          compose: () => t.log.push('compose'),
        });
      t.options.cameraRef.current = { tag: 'camera' } as unknown as PerspectiveCamera;
      const surface = fakeSurface(t.log);
      surface.readInto = () => t.log.push('readback');
      t.deps.surface = () => surface;
      const settle = async () => {
        for (let k = 0; k < 100; k++) await Promise.resolve();
      };
      const exported = VideoExporter(t.options, t.deps);
      await settle();
      expect(t.calls.some((c) => c.cmd === 'get_video_frame')).toBe(true);
      const before = t.log.length;

      const heavy = () => t.log.slice(before).filter((l) => ['compose', 'render', 'readback'].includes(l));
      ctrl.abort();
      await settle();
      expect(heavy()).toEqual([]);

      await vi.runAllTimersAsync();
      expect(await exported).toBe('stopped');
      expect(heavy()).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a failed frame ends the export with its error; nothing later is sent', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    InlineWorker.live = [];
    let mixSent = false;
    const t = setup({ clips: clips() }, {
      pipeline: pipeline(4),
      invoke: forwardingInvoke(async (cmd, args) => {
        t.calls.push({ cmd, args: args as Record<string, unknown> });
        if (cmd === 'save_export_frame' && (args as { frameIndex: number }).frameIndex === 3) throw 'Erro ao salvar frame 3: disk full';
        return null;
      }),
      mixdown: async (_c, _t, _f, _e, _s, beforeSend) => {
        await beforeSend?.();
        mixSent = true;
        return 'sent';
      },
    });
    t.deps.loadDrawFrame = drawing(t.calls);
    expect(await exported(VideoExporter(t.options, t.deps))).toBe('failed');
    // once every encoding still under way has ended, still nothing more was sent
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    await vi.runAllTimersAsync();
    expect(t.errors).toEqual(['Erro ao salvar frame 3: disk full']);
    expect(t.calls.filter((c) => c.cmd === 'save_export_frame').map((c) => c.args?.frameIndex)).toEqual([0, 1, 2, 3]);
    expect(t.progress).toEqual([0, 7, 15]);
    expect(mixSent).toBe(false);
    expect(InlineWorker.live.every((w) => w.terminated)).toBe(true);
    expect(t.log[t.log.length - 1]).toBe('end');
  });
});

const range = (n: number) => Array.from({ length: n }, (_, i) => i);
