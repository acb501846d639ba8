// Auto-save of the open project: every change of its content restarts a
// 500 ms timer, after which the whole project is written as a new snapshot.
// A pending save can be flushed at once (leaving the editor, opening another
// project, closing the window), and saving can be held back after a project
// opened from an unreadable snapshot until the user changes something.
import { serializeProjectData } from './projectDocument';
import type { SaveContent } from './projectDocument';

export const AUTOSAVE_DELAY_MS = 500;

// Where and whether a save may go: the values current at the trigger.
export interface SaveTarget {
  loaded: boolean;
  projectPath: string | null;
}

export interface AutoSaverDeps {
  // Writes one snapshot (save_project_data).
  save(projectPath: string, data: string, timestamp: number): Promise<unknown>;
  now(): number;
  logError(message: string, err: unknown): void;
}

// The parts of the content a user edits; while saving is held, a trigger
// whose values are all the same as at the hold does not save.
type HoldBaseline = Pick<SaveContent, 'clips' | 'tracks' | 'projectName'>;

interface Pending {
  content: SaveContent;
  target: SaveTarget;
  timer: ReturnType<typeof setTimeout>;
}

export class AutoSaver {
  private pending: Pending | null = null;
  private inFlight = new Set<Promise<void>>();
  private baseline: HoldBaseline | null = null;

  constructor(
    private readonly deps: AutoSaverDeps,
    private readonly delayMs = AUTOSAVE_DELAY_MS,
  ) {}

  // A change of the content: the save still pending is dropped and a new one
  // is scheduled for delayMs later.
  trigger(content: SaveContent, target: SaveTarget): void {
    this.cancel();
    if (this.baseline) {
      const b = this.baseline;
      if (b.clips === content.clips && b.tracks === content.tracks && b.projectName === content.projectName) return;
      this.baseline = null;
    }
    const timer = setTimeout(() => {
      const p = this.pending;
      if (p?.timer !== timer) return;
      this.pending = null;
      // The target as it is now: a rename may have moved it since.
      void this.write(p.content, p.target);
    }, this.delayMs);
    this.pending = { content, target, timer };
  }

  // Drops the pending save without writing it.
  cancel(): void {
    if (this.pending) clearTimeout(this.pending.timer);
    this.pending = null;
  }

  // Writes the pending save now (if any) and waits for every save still
  // running, so nothing is lost when the editor is left or the window closes.
  async flush(): Promise<void> {
    const p = this.pending;
    if (p) {
      this.cancel();
      void this.write(p.content, p.target);
    }
    await Promise.all(Array.from(this.inFlight));
  }

  // The open project's folder moved (a rename): a save still pending goes
  // to the new path, on its own timer. Nothing is scheduled when none is
  // pending.
  retarget(projectPath: string | null): void {
    if (!this.pending || this.pending.target.projectPath === projectPath) return;
    this.pending = { ...this.pending, target: { ...this.pending.target, projectPath } };
  }

  hasPending(): boolean {
    return this.pending !== null;
  }

  // Holds saving back until the clips, the tracks or the name differ from
  // these values; also drops a save that is pending now.
  hold(baseline: HoldBaseline): void {
    this.cancel();
    this.baseline = { clips: baseline.clips, tracks: baseline.tracks, projectName: baseline.projectName };
  }

  release(): void {
    this.baseline = null;
  }

  isHeld(): boolean {
    return this.baseline !== null;
  }

  private write(content: SaveContent, target: SaveTarget): Promise<void> {
    if (!target.loaded || !target.projectPath) return Promise.resolve();
    const data = serializeProjectData(content, this.deps.now());
    const run = Promise.resolve()
      .then(() => this.deps.save(target.projectPath as string, data, this.deps.now()))
      .then(
        () => undefined,
        (err) => this.deps.logError('Auto-save failed:', err),
      );
    this.inFlight.add(run);
    void run.finally(() => this.inFlight.delete(run));
    return run;
  }
}
