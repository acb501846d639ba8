// Auto-save of the open project: every change of its content restarts a
// 500 ms timer, after which the whole project is written as a new snapshot.
// A pending save can be flushed at once (leaving the editor, opening another
// project, closing the window), and saving can be held back after a project
// opened from an unreadable snapshot until the user changes something.
// While saves fail (a full disk, a folder gone), a lasting warning says so;
// the next change saves again, and the first save that works clears it.
import { errorText } from '../bridge/errorText';
import { serializeProjectDataInSlices } from '../model/projectDocument';
import type { SaveContent } from '../model/projectDocument';

const AUTOSAVE_DELAY_MS = 500;

// The lasting warning shown while saves fail, with the back end's reason.
function saveFailureWarning(err: unknown): string {
  return `Auto-save failed: ${errorText(err)}. Your latest changes are not saved; the next change tries again.`;
}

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
  // Told the warning to show after a failed save, and null once a save works.
  onFailure?(warning: string | null): void;
}

// Lets the page answer between two slices of a huge document's text.
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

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
  // Saves are numbered as they start; only a save started after the one last
  // reported may change the warning, so a slow failure cannot cover a later
  // success (or the reverse).
  private started = 0;
  private reported = 0;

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
    const seq = ++this.started;
    const path = target.projectPath;
    // Building the text is part of the save: a document too large to write
    // out is a failed save like any other.
    // Both times are read as the save starts, so snapshots are named in the
    // order of their content even when a huge one takes longer to write out.
    const lastModified = this.deps.now();
    const timestamp = this.deps.now();
    const run = serializeProjectDataInSlices(content, lastModified, nextTask)
      .then((data) => this.deps.save(path, data, timestamp))
      .then(
        () => this.report(seq, null),
        (err) => {
          this.deps.logError('Auto-save failed:', err);
          this.report(seq, saveFailureWarning(err));
        },
      );
    this.inFlight.add(run);
    void run.finally(() => this.inFlight.delete(run));
    return run;
  }

  private report(seq: number, warning: string | null): void {
    if (seq < this.reported) return;
    this.reported = seq;
    this.deps.onFailure?.(warning);
  }
}
