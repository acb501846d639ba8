import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AutoSaver } from './autosave';
import type { SaveContent } from '../model/projectDocument';

interface SaveCall {
  projectPath: string;
  doc: Record<string, unknown>;
  timestamp: number;
}

function setup(opts: { failWith?: string } = {}) {
  const calls: SaveCall[] = [];
  const errors: unknown[][] = [];
  const saver = new AutoSaver({
    save: (projectPath, data, timestamp) => {
      calls.push({ projectPath, doc: JSON.parse(data), timestamp });
      return opts.failWith ? Promise.reject(opts.failWith) : Promise.resolve(null);
    },
    now: () => Date.now(),
    logError: (...args) => errors.push(args),
  });
  return { saver, calls, errors };
}

function content(clips: unknown[], extra: Partial<SaveContent> = {}): SaveContent {
  return { projectName: 'P', assets: [], clips: clips as SaveContent['clips'], tracks: [], ...extra };
}

const OPEN = { loaded: true, projectPath: '/ws/P' };

describe('AutoSaver', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_700_000_000_000);
  });
  afterEach(() => vi.useRealTimers());

  it('saves a burst of changes once, 500 ms after the last one, with the last values', async () => {
    const { saver, calls } = setup();
    for (let i = 1; i <= 5; i++) {
      saver.trigger(content([{ id: String(i) }]), OPEN);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(399);
    expect(calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(1);
    expect(calls[0].projectPath).toBe('/ws/P');
    expect(calls[0].doc.clips).toEqual([{ id: '5' }]);
    expect(Object.keys(calls[0].doc)).toEqual(['projectName', 'assets', 'clips', 'tracks', 'lastModified']);
    expect(calls[0].timestamp).toBe(Date.now());
  });

  it.each([
    ['no project loaded', { loaded: false, projectPath: '/ws/P' }],
    ['no project path', { loaded: true, projectPath: null }],
    ['empty project path', { loaded: true, projectPath: '' }],
  ])('writes nothing with %s', async (_label, target) => {
    const { saver, calls } = setup();
    saver.trigger(content([]), target);
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls).toHaveLength(0);
  });

  it('flush writes the pending change at once to the path of its trigger', async () => {
    const { saver, calls } = setup();
    saver.trigger(content([{ id: 'edit' }]), OPEN);
    await vi.advanceTimersByTimeAsync(200);
    await saver.flush();
    expect(calls).toHaveLength(1);
    expect(calls[0].projectPath).toBe('/ws/P');
    expect(calls[0].doc.clips).toEqual([{ id: 'edit' }]);
    // Leaving the editor afterwards is a trigger that finds no project loaded.
    saver.trigger(content([{ id: 'edit' }]), { loaded: false, projectPath: '/ws/P' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls).toHaveLength(1);
    expect(saver.hasPending()).toBe(false);
  });

  it('flush without a pending change writes nothing but waits for a save still running', async () => {
    let finish: () => void = () => {};
    const calls: string[] = [];
    const saver = new AutoSaver({
      save: (path) => {
        calls.push(path);
        return new Promise<void>((resolve) => (finish = resolve));
      },
      now: () => Date.now(),
      logError: () => {},
    });
    saver.trigger(content([]), OPEN);
    await vi.advanceTimersByTimeAsync(500);
    expect(calls).toEqual(['/ws/P']);
    let flushed = false;
    const f = saver.flush().then(() => (flushed = true));
    await vi.advanceTimersByTimeAsync(10);
    expect(flushed).toBe(false);
    finish();
    await f;
    expect(flushed).toBe(true);
    expect(calls).toHaveLength(1);
  });

  it('a failed save is logged as "Auto-save failed:" and not retried', async () => {
    const { saver, calls, errors } = setup({ failWith: 'No such file or directory (os error 2)' });
    saver.trigger(content([]), OPEN);
    await vi.advanceTimersByTimeAsync(500);
    await saver.flush();
    expect(errors).toEqual([['Auto-save failed:', 'No such file or directory (os error 2)']]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls).toHaveLength(1);
  });

  it('a change of the tracks alone is a trigger like any other', async () => {
    const { saver, calls } = setup();
    const clips: never[] = [];
    saver.trigger({ projectName: 'P', assets: [], clips, tracks: [] }, OPEN);
    await vi.advanceTimersByTimeAsync(500);
    saver.trigger({ projectName: 'P', assets: [], clips, tracks: [{ id: 0, type: 'video', lock: true }] }, OPEN);
    await vi.advanceTimersByTimeAsync(500);
    expect(calls).toHaveLength(2);
    expect(calls[1].doc.tracks).toEqual([{ id: 0, type: 'video', lock: true }]);
  });

  describe('the warning while saves fail', () => {
    const FULL = 'No space left on device (os error 28)';

    // A saver whose saves fail while `disk.full` is set, each answering
    // after `disk.delays[n]` ms (0 when not given).
    function failingSetup() {
      const disk = { full: true, delays: [] as number[] };
      const warnings: (string | null)[] = [];
      let n = 0;
      const saver = new AutoSaver({
        save: () => {
          const full = disk.full;
          const delay = disk.delays[n++] ?? 0;
          const answer = () => (full ? Promise.reject(FULL) : Promise.resolve(null));
          return delay ? new Promise((r) => setTimeout(r, delay)).then(answer) : answer();
        },
        now: () => Date.now(),
        logError: () => {},
        onFailure: (w) => warnings.push(w),
      });
      return { saver, disk, warnings };
    }

    it('shows the reason after a failed save, keeps it while saves fail and clears it once one works', async () => {
      const { saver, disk, warnings } = failingSetup();
      saver.trigger(content([{ id: 'a' }]), OPEN);
      await vi.advanceTimersByTimeAsync(500);
      expect(warnings).toEqual([
        'Auto-save failed: No space left on device (os error 28). Your latest changes are not saved; the next change tries again.',
      ]);
      saver.trigger(content([{ id: 'b' }]), OPEN);
      await vi.advanceTimersByTimeAsync(500);
      expect(warnings.at(-1)).toMatch(/^Auto-save failed: No space left on device/);
      disk.full = false;
      saver.trigger(content([{ id: 'c' }]), OPEN);
      await vi.advanceTimersByTimeAsync(500);
      expect(warnings.at(-1)).toBeNull();
    });

    it('a slow failure answering after a later save worked does not bring the warning back', async () => {
      const { saver, disk, warnings } = failingSetup();
      disk.delays = [1000, 0];
      saver.trigger(content([{ id: 'a' }]), OPEN);
      await vi.advanceTimersByTimeAsync(500);
      disk.full = false;
      saver.trigger(content([{ id: 'b' }]), OPEN);
      await vi.advanceTimersByTimeAsync(2000);
      expect(warnings).toEqual([null]);
    });
  });

  describe('a rename while a save is pending', () => {
    it('sends the pending save to the new path on its own timer', async () => {
      const { saver, calls } = setup();
      saver.trigger(content([{ id: 'a' }]), OPEN);
      await vi.advanceTimersByTimeAsync(300);
      saver.retarget('/ws/Renamed');
      await vi.advanceTimersByTimeAsync(199);
      expect(calls).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(1);
      expect(calls.map((c) => c.projectPath)).toEqual(['/ws/Renamed']);
      expect(calls[0].doc.clips).toEqual([{ id: 'a' }]);
    });

    it('a flush after the rename writes to the new path', async () => {
      const { saver, calls } = setup();
      saver.trigger(content([{ id: 'a' }]), OPEN);
      saver.retarget('/ws/Renamed');
      await saver.flush();
      expect(calls.map((c) => c.projectPath)).toEqual(['/ws/Renamed']);
    });

    it.each([
      ['nothing pending', () => {}],
      ['the pending save already written', async (s: AutoSaver) => {
        s.trigger(content([]), OPEN);
        await vi.advanceTimersByTimeAsync(500);
      }],
    ])('schedules no save with %s', async (_label, before) => {
      const { saver, calls } = setup();
      await before(saver);
      const written = calls.length;
      saver.retarget('/ws/Renamed');
      expect(saver.hasPending()).toBe(false);
      await vi.advanceTimersByTimeAsync(2000);
      expect(calls).toHaveLength(written);
    });

    it('a pending save that finds no project loaded still writes nothing', async () => {
      const { saver, calls } = setup();
      saver.trigger(content([]), { loaded: false, projectPath: '/ws/P' });
      saver.retarget('/ws/Renamed');
      await vi.advanceTimersByTimeAsync(500);
      expect(calls).toHaveLength(0);
    });
  });

  describe('hold after an unreadable snapshot', () => {
    it('writes nothing until the clips, the tracks or the name change', async () => {
      const { saver, calls } = setup();
      const clips: never[] = [];
      const tracks: never[] = [];
      saver.hold({ clips, tracks, projectName: 'P' });
      // Loading settles and the media list is read: no user change yet.
      saver.trigger({ projectName: 'P', assets: [], clips, tracks }, OPEN);
      saver.trigger({ projectName: 'P', assets: [{ name: 'a.mp4' } as never], clips, tracks }, OPEN);
      await vi.advanceTimersByTimeAsync(2000);
      expect(calls).toHaveLength(0);
      expect(saver.isHeld()).toBe(true);
      // The user edits: the hold ends and the change is saved.
      saver.trigger({ projectName: 'P', assets: [], clips: [{ id: 'x' } as never], tracks }, OPEN);
      expect(saver.isHeld()).toBe(false);
      await vi.advanceTimersByTimeAsync(500);
      expect(calls).toHaveLength(1);
    });

    it.each([
      ['tracks', { tracks: [{ id: 1, type: 'audio' }] }],
      ['name', { projectName: 'Renamed' }],
    ])('a change of the %s alone lifts it', async (_label, change) => {
      const { saver, calls } = setup();
      const base = { projectName: 'P', assets: [], clips: [], tracks: [] } as SaveContent;
      saver.hold(base);
      saver.trigger({ ...base, ...(change as Partial<SaveContent>) }, OPEN);
      await vi.advanceTimersByTimeAsync(500);
      expect(calls).toHaveLength(1);
    });

    it('drops a save that was pending when it began', async () => {
      const { saver, calls } = setup();
      saver.trigger(content([]), OPEN);
      saver.hold({ clips: [], tracks: [], projectName: 'P' });
      await vi.advanceTimersByTimeAsync(1000);
      expect(calls).toHaveLength(0);
    });
  });
});
