// The export's frame loop: every frame of the timeline drawn with the
// monitor's compositor into an off-screen target, read back, turned upright,
// encoded as PNG and sent to the back end; then the sound mix and the
// assembly of the MP4. With a pipeline depth of 1 the frames go one at a
// time and are encoded by the 2D canvas; deeper, several frames are in
// flight: their sources are asked for ahead, they are drawn and sent in
// order, and encoded side by side by PNG workers (same pixels, same files),
// while the sound is mixed alongside and sent after the last frame.
import type { Group, PerspectiveCamera, Scene, WebGLRenderer } from 'three';
import { errorText } from '../bridge/errorText';
import type { DrawFrame } from '../compositor/drawFrame';
import { forwardOf, forwardingInvoke } from '../bridge/commands';
import type { Invoke } from '../bridge/commands';
import type { Holder, RenderContext } from '../compositor/types';
import type { Evaluate } from '../model/pictureLayout';
import type { ProjectSettings } from '../model/project';
import type { Clip } from '../model/types';
import type { MixOutcome } from './audioMixdown';
import {
  AUDIO_PROGRESS,
  DONE_PROGRESS,
  FRAMES_PROGRESS,
  BRIDGE_CALL_LIMIT,
  MIX_TOO_LONG,
  audibleClips,
  mixCallBytes,
  flipRowsVertically,
  frameCount,
  frameProgress,
  totalDuration,
} from '../model/exportRules';
import type { VolumeAt } from '../model/exportRules';
import { EncoderPool } from './encoderPool';
import type { EncoderWorker } from './encoderPool';
import { runFramePipeline } from './framePipeline';
import type { FrameSurface } from '../compositor/frameSurface';
import { renderContext } from '../compositor/renderContext';
import { FRAME_COMMANDS, SourcePrefetch } from './sourcePrefetch';

export const EMPTY_TIMELINE = 'Nenhum clip na timeline.';

export interface ExportOptions {
  targetPath: string;
  /** Whole frames per second. */
  fps: number;
  projectConfig: Pick<ProjectSettings, 'width' | 'height'> & Partial<ProjectSettings>;
  currentProjectPath: string;
  /** Export clips, top layer first. */
  clips: Clip[];
  sceneRef: Holder<Scene | null>;
  cameraRef: Holder<PerspectiveCamera | null>;
  groupsRef: Holder<Map<string, Group>>;
  getInterpolatedValueWithFades: Evaluate;
  settingsFolder?: string | null;
  onProgress: (percent: number) => void;
  onError: (message: string) => void;
  /** Asked before each frame, before the mix and before the assembly: true stops the export. */
  shouldStop?: () => boolean;
  /** Aborting it stops the export at once (a deep pipeline wakes up from its waits). */
  signal?: AbortSignal;
}

/** How an export ended; a failure has been reported through `onError`. */
export type ExportOutcome = 'done' | 'failed' | 'stopped';

/**
 * Stages whose times the benchmark reports. "fetch" is a frame source's
 * time from request to answer (pipeline only); "grab" the time a frame
 * drawing waited for its sources.
 */
export type ExportStage = 'fetch' | 'grab' | 'draw' | 'readback' | 'encode' | 'send' | 'mix' | 'assemble';

type StageRecorder = (stage: ExportStage, ms: number) => void;

export interface ExporterDeps {
  invoke: Invoke;
  loadDrawFrame: () => Promise<DrawFrame>;
  surface: () => FrameSurface;
  createCamera: (width: number, height: number) => PerspectiveCamera;
  /** A scene of the export's own, used when the monitor has none. */
  createScene: () => Scene;
  releaseGroup: (group: Group) => void;
  /**
   * Mixes and sends the sound. `beforeSend`, when given, is awaited before
   * the WAV goes out (the mix may run while frames are still being sent).
   */
  mixdown: (
    clips: Clip[],
    total: number,
    folder: string,
    evaluate: VolumeAt,
    shouldStop: () => boolean,
    beforeSend?: () => Promise<void>,
  ) => Promise<MixOutcome>;
  /** Frames in flight and PNG workers; absent or a depth of 1: one frame at a time. */
  pipeline?: () => PipelineDeps;
  record?: StageRecorder;
  now?: () => number;
}

interface PipelineDeps {
  depth: number;
  workers: number;
  startWorker: () => EncoderWorker;
}

/** One export's fixed parts: what every frame stage reads. */
interface FrameJob {
  width: number;
  height: number;
  fps: number;
  projectPath: string;
  surface: FrameSurface;
  draw: DrawFrame;
  context: RenderContext;
  /**
   * The renderer the frames are drawn with, taken away (null) when the
   * export stops: a frame drawing still under way then leaves its layers
   * unarranged and its scene unrendered, as the frame drawing does for a
   * monitor whose renderer went.
   */
  target: Holder<WebGLRenderer | null>;
  scene: Scene;
  camera: PerspectiveCamera;
  invoke: Invoke;
  record: StageRecorder;
  now: () => number;
}

/**
 * Draws frame i into the target: the compositor through `drawFrame`, then
 * the scene once more. Records the wait for the layer pictures as "grab"
 * and the rest as "draw". False, with nothing rendered, when the export
 * stopped while the frame waited for its pictures.
 */
async function drawExportFrame(job: FrameJob, i: number, sources: Invoke = job.invoke): Promise<boolean> {
  const t0 = job.now();
  let grabbed = t0;
  const invoke = forwardingInvoke(async (cmd, args) => {
    const answer = await forwardOf(sources)(cmd, args);
    if (FRAME_COMMANDS.has(cmd)) grabbed = Math.max(grabbed, job.now());
    return answer;
  });
  job.surface.target();
  await job.draw({ ...job.context, invoke, time: i / job.fps });
  if (job.target.current === null) return false;
  job.surface.render(job.scene, job.camera);
  const t1 = job.now();
  job.record('grab', grabbed - t0);
  job.record('draw', t1 - grabbed);
  return true;
}

/** The drawn frame's pixels, top row first. */
function readExportFrame(job: FrameJob): Uint8ClampedArray {
  const t0 = job.now();
  const pixels = flipRowsVertically(job.surface.read(), job.width, job.height);
  job.record('readback', job.now() - t0);
  return pixels;
}

/** The frame as a PNG data URL. */
function encodeExportFrame(job: FrameJob, pixels: Uint8ClampedArray): string {
  const t0 = job.now();
  const url = job.surface.encodePng(pixels);
  job.record('encode', job.now() - t0);
  return url;
}

/** Hands frame i to the back end. */
async function sendExportFrame(job: FrameJob, i: number, pngDataUrl: string): Promise<void> {
  const t0 = job.now();
  await job.invoke('save_export_frame', { projectPath: job.projectPath, frameIndex: i, pngBase64: pngDataUrl });
  job.record('send', job.now() - t0);
}

/** Why a mix running alongside the frames was not sent. */
class FramesStopped extends Error {
  constructor() {
    super('The frames were not all sent');
  }
}

/**
 * Frames 0 … N − 1 through the pipeline. Resolves "done" or "stopped";
 * rejects with the first failure. When it returns, no drawing, sending,
 * source request or worker of it is left running.
 */
async function pipelinedFrames(
  job: FrameJob,
  N: number,
  shape: PipelineDeps,
  clips: readonly Clip[],
  halt: AbortController,
  stop: () => boolean,
  onProgress: (percent: number) => void,
): Promise<'done' | 'stopped'> {
  const sources = new SourcePrefetch(job.invoke, clips, job.projectPath, job.fps, (ms) => job.record('fetch', ms), job.now);
  const pool = new EncoderPool(shape.workers, shape.startWorker);
  const spare: Array<Uint8Array<ArrayBuffer>> = [];
  const release = () => {
    sources.stop();
    pool.terminate();
  };
  halt.signal.addEventListener('abort', release);
  try {
    return await runFramePipeline(
      N,
      shape.depth,
      {
        prefetch: (i) => sources.prefetch(i),
        draw: async (i) => {
          const drawn = await drawExportFrame(job, i, sources.invokeFor(i));
          sources.release(i);
          // Stopped: the pipeline ends as stopped, without reading the frame back.
          if (!drawn) throw new FramesStopped();
          const t0 = job.now();
          const pixels = spare.pop() ?? new Uint8Array(job.width * job.height * 4);
          job.surface.readInto(pixels);
          job.record('readback', job.now() - t0);
          return pixels;
        },
        encode: async (_i, pixels) => {
          const t0 = job.now();
          const frame = await pool.encode(pixels, job.width, job.height, true);
          job.record('encode', job.now() - t0);
          spare.push(frame.pixels);
          return frame.url;
        },
        send: (i, url) => sendExportFrame(job, i, url),
        sent: (i) => onProgress(frameProgress(i, N)),
      },
      halt.signal,
      stop,
    );
  } finally {
    halt.signal.removeEventListener('abort', release);
    release();
  }
}

/** Name of frame file i in the project's export_frames folder. */
export function frameFileName(i: number): string {
  return String(i).padStart(6, '0') + '.png';
}

/**
 * The assembly reads the numbered frames up to the first missing number, and
 * takes a mix file when one is there: frames or a mix left by an earlier
 * export that did not finish (failed or aborted) would end up in this one.
 * The frame right after this export's last one and, when this export has no
 * sound, the mix file are removed first; a missing file is fine.
 */
async function dropStaleFrame(invoke: Invoke, folder: string, n: number): Promise<void> {
  await invoke('delete_file', { path: `${folder}/export_frames/${frameFileName(n)}` }).catch(() => {});
}

async function dropStaleMix(invoke: Invoke, folder: string): Promise<void> {
  await invoke('delete_file', { path: `${folder}/export_audio_mix.wav` }).catch(() => {});
}

/**
 * The export's fixed parts. With `ownGroups` the frames are drawn into a
 * scene of the export's own, whose layer groups go into that map.
 */
function frameJob(
  options: ExportOptions,
  deps: ExporterDeps,
  parts: { draw: DrawFrame; surface: FrameSurface; ownGroups: Map<string, Group> | null; record: StageRecorder; now: () => number },
): FrameJob {
  const { width, height } = options.projectConfig;
  const { draw, surface, ownGroups, record, now } = parts;
  const camera = options.cameraRef.current ?? deps.createCamera(width, height);
  const sceneRef = ownGroups ? { current: deps.createScene() } : options.sceneRef;
  const groupsRef = ownGroups ? { current: ownGroups } : options.groupsRef;
  const folder = options.currentProjectPath;
  const target: Holder<WebGLRenderer | null> = { current: surface.renderer };
  return {
    width,
    height,
    fps: options.fps,
    projectPath: folder,
    surface,
    draw,
    target,
    scene: sceneRef.current as Scene,
    camera,
    invoke: deps.invoke,
    record,
    now,
    // Each frame gives its own time and source calls.
    context: renderContext({
      time: 0,
      projectConfig: options.projectConfig,
      currentProjectPath: folder,
      sceneRef,
      rendererRef: target,
      cameraRef: { current: camera },
      topClips: { current: options.clips },
      groupsRef,
      getInterpolatedValueWithFades: options.getInterpolatedValueWithFades,
      invoke: deps.invoke,
      settingsFolder: options.settingsFolder,
    }),
  };
}

/** Frames 0 … N − 1 one at a time, each encoded by the 2D canvas. */
async function serialFrames(
  job: FrameJob,
  N: number,
  stop: () => boolean,
  onProgress: (percent: number) => void,
): Promise<'done' | 'stopped'> {
  for (let i = 0; i < N; i++) {
    if (stop()) return 'stopped';
    if (!(await drawExportFrame(job, i))) return 'stopped';
    const png = encodeExportFrame(job, readExportFrame(job));
    if (stop()) return 'stopped';
    await sendExportFrame(job, i, png);
    onProgress(frameProgress(i, N));
  }
  return 'done';
}

/**
 * Renders, mixes and assembles. Resolves with how it ended; never rejects:
 * a failure is reported once through `onError`. An export that ends without
 * its target (failed or stopped) has the back end remove what it made (the
 * frames, the mix, the silent video) before it resolves: nothing of it is
 * sent any more by then.
 */
export async function VideoExporter(options: ExportOptions, deps: ExporterDeps): Promise<ExportOutcome> {
  const made = { anything: false };
  const outcome = await renderAndAssemble(options, deps, made);
  if (outcome !== 'done' && made.anything) {
    await deps.invoke('discard_export', { projectPath: options.currentProjectPath }).catch((err: unknown) => {
      console.error('[Export] Could not remove the files of the export:', errorText(err));
    });
  }
  return outcome;
}

/** The export's steps; `made.anything` is set once it may have left files in the project folder. */
async function renderAndAssemble(options: ExportOptions, deps: ExporterDeps, made: { anything: boolean }): Promise<ExportOutcome> {
  const { width: W, height: H } = options.projectConfig;
  const fps = options.fps;
  const folder = options.currentProjectPath;
  const stop = options.shouldStop ?? (() => false);
  const record = deps.record ?? (() => {});
  const now = deps.now ?? (() => performance.now());
  const T = totalDuration(options.clips);
  if (T <= 0) {
    options.onError(EMPTY_TIMELINE);
    return 'failed';
  }
  console.log('[Export] duração total:', T);
  const audible = audibleClips(options.clips);
  if (audible.length > 0 && mixCallBytes(T) > BRIDGE_CALL_LIMIT) {
    options.onError(MIX_TOO_LONG);
    return 'failed';
  }

  let surface: FrameSurface | null = null;
  let ownGroups: Map<string, Group> | null = null;
  let halt: AbortController | null = null;
  /** Lets a mix running alongside send its WAV; rejected when the frames did not all go. */
  let framesSent: Deferred | null = null;
  let detach = () => {};
  try {
    // A target that cannot be written is told before any frame is rendered.
    await deps.invoke('check_export_target', { targetPath: options.targetPath });
    made.anything = true;
    const N = frameCount(T, fps);
    const draw = await deps.loadDrawFrame();
    surface = deps.surface();
    surface.begin(W, H);
    // Without the monitor's scene the export draws into one of its own.
    if (!options.sceneRef.current) ownGroups = new Map();
    const job = frameJob(options, deps, { draw, surface, ownGroups, record, now });
    // An abort takes the renderer away at once: the frame drawing under way
    // then renders nothing, and the page paints without waiting for it.
    const dropTarget = () => {
      job.target.current = null;
    };
    detach = () => options.signal?.removeEventListener('abort', dropTarget);
    options.signal?.addEventListener('abort', dropTarget);
    if (options.signal?.aborted) dropTarget();

    const shape = deps.pipeline?.();
    let mixing: Promise<MixOutcome> | null = null;
    if (!shape || shape.depth <= 1) {
      if ((await serialFrames(job, N, stop, options.onProgress)) === 'stopped') return 'stopped';
    } else {
      // The sound is mixed while the frames are made; it is sent once they all are.
      const sent = deferred();
      framesSent = sent;
      mixing = deps.mixdown(
        audible,
        T,
        folder,
        options.getInterpolatedValueWithFades as VolumeAt,
        stop,
        () => sent.promise,
      );
      mixing.catch(() => {});
      const h = (halt = new AbortController());
      h.signal.addEventListener('abort', dropTarget);
      const onAbort = () => h.abort();
      options.signal?.addEventListener('abort', onAbort);
      if (options.signal?.aborted) h.abort();
      // A stop asked only through the flag still wakes the pipeline soon.
      const poll = setInterval(() => {
        if (stop()) h.abort();
      }, 50);
      try {
        if ((await pipelinedFrames(job, N, shape, options.clips, h, stop, options.onProgress)) === 'stopped') return 'stopped';
      } finally {
        clearInterval(poll);
        options.signal?.removeEventListener('abort', onAbort);
      }
    }
    if (stop()) return 'stopped';
    await dropStaleFrame(deps.invoke, folder, N);
    options.onProgress(FRAMES_PROGRESS);

    // With a mix running alongside, what is timed is the wait for it after the frames.
    let t0 = now();
    let mixed: MixOutcome;
    if (mixing) {
      framesSent?.resolve();
      mixed = await mixing;
    } else {
      mixed = await deps.mixdown(
        audible,
        T,
        folder,
        options.getInterpolatedValueWithFades as VolumeAt,
        stop,
      );
    }
    record('mix', now() - t0);
    if (mixed === 'stopped' || stop()) return 'stopped';
    if (mixed === 'skipped') await dropStaleMix(deps.invoke, folder);
    options.onProgress(AUDIO_PROGRESS);

    t0 = now();
    await deps.invoke('assemble_exported_video', {
      projectPath: folder,
      targetPath: options.targetPath,
      fps,
      duration: T,
      width: W,
      height: H,
    });
    record('assemble', now() - t0);
    options.onProgress(DONE_PROGRESS);
    return 'done';
  } catch (err) {
    options.onError(errorText(err));
    return 'failed';
  } finally {
    detach();
    halt?.abort();
    framesSent?.reject(new FramesStopped());
    surface?.end();
    if (ownGroups) {
      for (const g of ownGroups.values()) deps.releaseGroup(g);
    }
  }
}

interface Deferred {
  promise: Promise<void>;
  resolve: () => void;
  reject: (err: Error) => void;
}

function deferred(): Deferred {
  let resolve!: () => void;
  let reject!: (err: Error) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  promise.catch(() => {});
  return { promise, resolve, reject };
}
