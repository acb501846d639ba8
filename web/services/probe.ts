// Probing media files for their length, picture size, extracted sound and
// thumbnail, and the thumbnail URL of any media file of the project.
import { forwardOf, forwardingInvoke } from '../bridge/commands';
import type { Invoke } from '../bridge/commands';
import type { Asset, AssetDimensions } from '../model/project';
import { unreadableMedia, withVersion } from '../model/assets';
import { mediaPath } from '../model/projectPaths';

/** What the probes need from the outside world. */
export interface ProbeDeps {
  invoke: Invoke;
  convertFileSrc(path: string): string;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
  /**
   * How many times the media file at this path has been replaced in this
   * session (0 when never, or when not told).
   */
  version?(mediaPath: string): number;
}

/**
 * How many times each media file (by path) was replaced by another file of
 * the same name in this session: the pictures made from it carry the count,
 * so that the engine never shows one it holds from the old file.
 */
class MediaVersions {
  private counts = new Map<string, number>();

  bump(path: string): void {
    this.counts.set(path, this.of(path) + 1);
  }

  of = (path: string): number => this.counts.get(path) ?? 0;
}

export const mediaVersions = new MediaVersions();

/** The page URL of a picture made from (or being) the media file at `mediaPath`. */
function pictureUrl(deps: ProbeDeps, file: string, mediaPath: string): string {
  return withVersion(deps.convertFileSrc(file), (deps.version ?? mediaVersions.of)(mediaPath));
}

/**
 * Thrown instead of a command call inside a probe whose answer is no longer
 * wanted; the probe ends there, without console lines.
 */
class ProbeDropped extends Error {
  constructor() {
    super('probe dropped');
  }
}

function rethrowDropped(err: unknown): void {
  if (err instanceof ProbeDropped) throw err;
}

export interface ProbeResult {
  duration: number;
  dimensions?: AssetDimensions;
  thumbnailUrl: string;
  /** The file could not be read as media (`unreadableMedia`). */
  unreadable?: true;
}

export type ThumbnailPlan =
  | { kind: 'none' }
  | { kind: 'file'; path: string }
  | { kind: 'generate'; timeSeconds: number };

/**
 * How the thumbnail of a file is had: the given kind, duration and path win
 * over those of the asset of that name; audio (or no kind) has none, an image
 * is its own picture, a video is grabbed at `time`, or at 0 when the time is
 * at or past a known duration.
 */
export function thumbnailPlan(
  assets: readonly Asset[],
  projectPath: string,
  fileName: string,
  time: number,
  kind?: string | null,
  duration?: number | null,
  path?: string | null,
): ThumbnailPlan {
  const asset = assets.find((a) => a.name === fileName);
  const k = kind || asset?.type;
  const d = duration ?? asset?.duration;
  const p = path || asset?.path || mediaPath(projectPath, fileName);
  if (!k || k === 'audio') return { kind: 'none' };
  if (k === 'image') return { kind: 'file', path: p };
  const t = d !== undefined && d !== null && d > 0 && time >= d ? 0 : time;
  return { kind: 'generate', timeSeconds: t };
}

/** The URL of a file's thumbnail, or null (audio, unknown kind, or a failed grab). */
export async function thumbnailUrlFor(
  deps: ProbeDeps,
  assets: readonly Asset[],
  projectPath: string,
  fileName: string,
  time: number,
  kind?: string | null,
  duration?: number | null,
  path?: string | null,
): Promise<string | null> {
  const plan = thumbnailPlan(assets, projectPath, fileName, time, kind, duration, path);
  if (plan.kind === 'none') return null;
  if (plan.kind === 'file') return pictureUrl(deps, plan.path, plan.path);
  try {
    const png = await deps.invoke('generate_thumbnail', { projectPath, fileName, timeSeconds: plan.timeSeconds });
    return pictureUrl(deps, png, mediaPath(projectPath, fileName));
  } catch (err) {
    rethrowDropped(err);
    deps.error('Error generating thumbnail:', err);
    return null;
  }
}

/** What a probe says of each of its steps that fails (nothing for a step not named). */
interface ProbeReports {
  duration?: (err: unknown) => void;
  audio?: (err: unknown) => void;
  dimensions?: (err: unknown) => void;
}

/**
 * The probe of one file: its length (10 s for a picture or when it cannot be
 * read), the sound of a video extracted, its picture size, and its
 * thumbnail by `thumbnail`. A failed step keeps its default and is reported.
 */
async function probeSteps(
  deps: ProbeDeps,
  projectPath: string,
  asset: Pick<Asset, 'name' | 'path' | 'type'>,
  reports: ProbeReports,
  thumbnail: (duration: number) => Promise<string>,
): Promise<ProbeResult> {
  const { name, path, type } = asset;
  const attempt = async <T>(call: () => Promise<T>, report?: (err: unknown) => void): Promise<T | undefined> => {
    try {
      return await call();
    } catch (err) {
      rethrowDropped(err);
      report?.(err);
      return undefined;
    }
  };
  let duration = 10;
  let durationRead = false;
  if (type !== 'image') {
    const read = await attempt(() => deps.invoke('get_duration', { path }), reports.duration);
    if (read !== undefined) {
      duration = read.duration;
      durationRead = true;
    }
  }
  if (type === 'video') await attempt(() => deps.invoke('extract_audio', { projectPath, fileName: name }), reports.audio);
  const dimensions =
    type === 'video' || type === 'image'
      ? await attempt(() => deps.invoke('get_asset_dimensions', { path }), reports.dimensions)
      : undefined;
  let thumbnailUrl = '';
  if (type === 'image') thumbnailUrl = pictureUrl(deps, path, path);
  else if (type === 'video') thumbnailUrl = await thumbnail(duration);
  const result: ProbeResult = { duration, dimensions, thumbnailUrl };
  if (unreadableMedia(type, { duration: durationRead, dimensions: dimensions !== undefined })) result.unreadable = true;
  return result;
}

/** Probes one file of the media list as the list reader does. */
export function probeListedAsset(
  deps: ProbeDeps,
  assets: readonly Asset[],
  projectPath: string,
  asset: Pick<Asset, 'name' | 'path' | 'type'>,
): Promise<ProbeResult> {
  const { name, path } = asset;
  return probeSteps(
    deps,
    projectPath,
    asset,
    {
      duration: (err) => deps.warn('Could not read meta for ' + name, err),
      audio: (err) => deps.error('Audio extraction failed:', err),
      dimensions: (err) => deps.error('Dimension read failed:', err),
    },
    async (duration) => (await thumbnailUrlFor(deps, assets, projectPath, name, 2, 'video', duration, path)) ?? '',
  );
}

/** Probes a file just copied in by the import dialog: only a failed thumbnail is reported. */
export function probeImportedAsset(
  deps: ProbeDeps,
  projectPath: string,
  asset: Pick<Asset, 'name' | 'path' | 'type'>,
): Promise<ProbeResult> {
  return probeSteps(deps, projectPath, asset, {}, async () => {
    try {
      const png = await deps.invoke('generate_thumbnail', { projectPath, fileName: asset.name, timeSeconds: 2 });
      return pictureUrl(deps, png, asset.path);
    } catch (err) {
      deps.error('Thumbnail generation failed:', err);
      return '';
    }
  });
}

/** The entry with a probe's values (dimensions absent when none were read). */
function withProbeResult(asset: Asset, r: ProbeResult): Asset {
  const next: Asset = { ...asset, duration: r.duration, thumbnailUrl: r.thumbnailUrl };
  if (r.dimensions) next.dimensions = r.dimensions;
  else delete next.dimensions;
  if (r.unreadable) next.unreadable = true;
  else delete next.unreadable;
  return next;
}

/** Whether an entry still holds the values it has before any probe (an unreadable file's probe leaves its mark). */
function looksUnprobed(a: Asset): boolean {
  return a.duration === 10 && a.thumbnailUrl === '' && a.dimensions === undefined && a.unreadable !== true;
}

/**
 * The media paths whose probe is under way (counted, since two probes of
 * one path may overlap), for the cards: a card without a picture spins only
 * while its file is being probed.
 */
class BusyPaths {
  private counts = new Map<string, number>();
  private listeners = new Set<() => void>();

  begin(path: string): void {
    this.counts.set(path, (this.counts.get(path) ?? 0) + 1);
    if (this.counts.get(path) === 1) this.changed();
  }

  end(path: string): void {
    const n = this.counts.get(path) ?? 0;
    if (n <= 1) {
      if (this.counts.delete(path)) this.changed();
    } else this.counts.set(path, n - 1);
  }

  has = (path: string): boolean => this.counts.has(path);

  /** Calls `fn` whenever a path starts or stops being busy; answers the unsubscribe function. */
  subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    return () => {
      this.listeners.delete(fn);
    };
  };

  private changed(): void {
    for (const fn of Array.from(this.listeners)) fn();
  }
}

/** Whether two probe results hold the same values. */
function sameResult(a: ProbeResult, b: ProbeResult): boolean {
  return (
    a.duration === b.duration &&
    a.thumbnailUrl === b.thumbnailUrl &&
    a.dimensions?.x === b.dimensions?.x &&
    a.dimensions?.y === b.dimensions?.y &&
    a.unreadable === b.unreadable
  );
}

/** What the prober reads from and writes to the editor state. */
export interface ProberState {
  /** The project open in the editor; null while none is (also while the manager shows). */
  currentProjectPath(): string | null;
  assets(): readonly Asset[];
  /** Gives the entries of these paths these probe values (see `withResults`). */
  replace(updates: ReadonlyMap<string, ProbeResult>, claim: (a: Asset) => void): void;
}

/** A probed entry's values. */
function resultOf(a: Asset): ProbeResult {
  const r: ProbeResult = { duration: a.duration, dimensions: a.dimensions, thumbnailUrl: a.thumbnailUrl };
  if (a.unreadable === true) r.unreadable = true;
  return r;
}

/** How many probe commands the page has in flight at most. */
const PROBE_CALLS_IN_FLIGHT = 8;

interface ProbeJob {
  key: string;
  gen: number;
  opening: number;
  projectPath: string;
  assets: readonly Asset[];
  asset: Asset;
}

/**
 * Probes every entry of the media list that appears unprobed. An entry whose
 * file was probed before (in this session, or as the entry a snapshot held)
 * shows those values at once while its probe runs again.
 *
 * Files wait in a queue and at most `limit` are probed at once; a file's
 * probe sends one command at a time, so at most `limit` commands are in
 * flight. A probe not sent yet, or the rest of one under way, is dropped
 * when its project is no longer the open one or a newer listing of that
 * file asked for another probe.
 *
 * An answer is dropped when the project open at its start is no longer the
 * open one, or when a newer listing of that file started another probe.
 * Answers that arrive together are put in place by one change.
 */
export class AssetProber {
  private seen = new WeakSet<Asset>();
  private known = new Map<string, ProbeResult>();
  private generation = new Map<string, number>();
  private pending = new Map<string, ProbeResult>();
  private cancelFlush: (() => void) | null = null;
  private waiting: ProbeJob[] = [];
  private running = 0;
  // Counts the changes of the open project (another one, or none), so that
  // closing and reopening the same project also ends the older probes.
  private opening = 0;
  private openPath: string | null = null;
  // Paths whose file changed under the same name: probed again even when listed as probed.
  private stale = new Set<string>();
  // Probes ended whose answers wait for the next flush; their paths stay busy until then.
  private ending: string[] = [];
  private idleWaiters: (() => void)[] = [];
  /** The paths being probed. */
  readonly busy = new BusyPaths();

  constructor(
    private deps: ProbeDeps,
    private state: ProberState,
    // Runs the gathering of answers later; gives the function that cancels it.
    private schedule: (fn: () => void) => () => void = (fn) => {
      const t = setTimeout(fn, 16);
      return () => clearTimeout(t);
    },
    private limit: number = PROBE_CALLS_IN_FLIGHT,
    // Where newly listed files start their probes: the page lets the change
    // that listed them be drawn first.
    private startLater: (fn: () => void) => void = (fn) => fn(),
  ) {}

  /** Marks an entry as taken care of elsewhere (the import dialog probes its own). */
  claim = (asset: Asset): void => {
    this.seen.add(asset);
    if (!looksUnprobed(asset)) this.known.set(asset.path, resultOf(asset));
  };

  /**
   * The file at `path` was replaced: what was known of it is forgotten, and
   * its entry is probed again at the next scan even if it looks probed.
   */
  invalidate(path: string): void {
    this.forget(path);
    this.stale.add(path);
  }

  /** Forgets what was known of the file at `path` (its entry is probed by someone else). */
  forget(path: string): void {
    this.known.delete(path);
    this.pending.delete(path);
  }

  /** Queues the probes the list asks for; returns how many were asked for. */
  scan(): number {
    const projectPath = this.state.currentProjectPath();
    if (projectPath !== this.openPath) {
      this.openPath = projectPath;
      this.opening++;
    }
    const assets = this.state.assets();
    let started = 0;
    let carried = false;
    for (const asset of assets) {
      const key = asset.path;
      const stale = projectPath !== null && this.stale.delete(key);
      if (!stale && this.seen.has(asset)) {
        // An entry brought back with the values it had before its probe
        // (an undo) gets what is known of its file.
        carried = this.carryKnown(asset) || carried;
        continue;
      }
      this.seen.add(asset);
      if (!stale && !looksUnprobed(asset)) {
        this.known.set(key, resultOf(asset));
        continue;
      }
      if (!projectPath) continue;
      const gen = (this.generation.get(key) ?? 0) + 1;
      this.generation.set(key, gen);
      carried = this.carryKnown(asset) || carried;
      started++;
      this.busy.begin(key);
      this.waiting.push({ key, gen, opening: this.opening, projectPath, assets, asset });
    }
    this.waiting = this.waiting.filter((job) => this.keepWaiting(job));
    if (started > 0) this.startLater(() => this.pump());
    // Known values go in right after the change that listed the files
    // (before the page draws it), not from inside that change.
    if (carried) queueMicrotask(() => this.flush());
    this.checkIdle();
    return started;
  }

  /** Queues what is known of an unprobed-looking entry's file; whether anything was queued. */
  private carryKnown(asset: Asset): boolean {
    const before = this.known.get(asset.path);
    if (!before || !looksUnprobed(asset) || sameResult(before, resultOf(asset))) return false;
    this.pending.set(asset.path, before);
    return true;
  }

  /** Resolves once no probe waits, runs or has an answer not yet in place. */
  idle(): Promise<void> {
    return new Promise((resolve) => {
      this.idleWaiters.push(resolve);
      this.checkIdle();
    });
  }

  private checkIdle(): void {
    if (this.running > 0 || this.waiting.length > 0 || this.cancelFlush !== null || this.pending.size > 0) return;
    const waiters = this.idleWaiters;
    this.idleWaiters = [];
    for (const w of waiters) w();
  }

  private keepWaiting(job: ProbeJob): boolean {
    if (this.wanted(job)) return true;
    this.busy.end(job.key);
    return false;
  }

  /** How many files wait for their probe to start. */
  get queued(): number {
    return this.waiting.length;
  }

  private wanted(job: ProbeJob): boolean {
    return (
      job.opening === this.opening &&
      this.state.currentProjectPath() === job.projectPath &&
      this.generation.get(job.key) === job.gen
    );
  }

  private pump(): void {
    while (this.running < this.limit && this.waiting.length > 0) {
      const job = this.waiting.shift()!;
      if (!this.keepWaiting(job)) continue;
      this.running++;
      void this.run(job).finally(() => {
        this.running--;
        this.settle(job.key);
        this.pump();
        this.checkIdle();
      });
    }
  }

  /** A probe of `path` ended: the path stays busy until its answer, if any, is in place. */
  private settle(path: string): void {
    if (this.cancelFlush !== null) this.ending.push(path);
    else this.busy.end(path);
  }

  private async run(job: ProbeJob): Promise<void> {
    const { key, projectPath } = job;
    const deps: ProbeDeps = {
      ...this.deps,
      invoke: forwardingInvoke((cmd, args) =>
        this.wanted(job) ? forwardOf(this.deps.invoke)(cmd, args) : Promise.reject(new ProbeDropped()),
      ),
    };
    let r: ProbeResult;
    try {
      r = await probeListedAsset(deps, job.assets, projectPath, job.asset);
    } catch (err) {
      if (err instanceof ProbeDropped) return;
      throw err;
    }
    // The project opened since, or a newer listing of the file: not this answer.
    if (!this.wanted(job)) return;
    this.known.set(key, r);
    this.queue(key, r);
  }

  private queue(path: string, r: ProbeResult): void {
    this.pending.set(path, r);
    if (this.cancelFlush === null) this.cancelFlush = this.schedule(() => this.flush());
  }

  /** Puts the values gathered so far in place. */
  flush(): void {
    this.cancelFlush?.();
    this.cancelFlush = null;
    const ended = this.ending;
    this.ending = [];
    if (this.pending.size > 0) {
      const updates = this.pending;
      this.pending = new Map();
      this.state.replace(updates, this.claim);
    }
    for (const path of ended) this.busy.end(path);
    this.checkIdle();
  }
}

/**
 * The list with the entries of the given paths given their probe values
 * (each new entry handed to `claim`); the same list when none is in it.
 */
export function withResults(
  assets: Asset[],
  updates: ReadonlyMap<string, ProbeResult>,
  claim: (a: Asset) => void = () => {},
): Asset[] {
  if (!assets.some((a) => updates.has(a.path))) return assets;
  return assets.map((a) => {
    const r = updates.get(a.path);
    if (!r) return a;
    const next = withProbeResult(a, r);
    claim(next);
    return next;
  });
}

/** The list with the entry of `name` given a probe's values; the same list when no entry has that name. */
export function applyProbeByName(assets: Asset[], name: string, r: ProbeResult): Asset[] {
  if (!assets.some((a) => a.name === name)) return assets;
  return assets.map((a) => (a.name === name ? withProbeResult(a, r) : a));
}
