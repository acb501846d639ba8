import { describe, expect, it, vi } from 'vitest';
import { OPEN_PROJECT_KEY, RECOVERED_TOAST, recoverAfterRestart, rememberOpenProject } from './recovery';

function storageWith(entries: Record<string, string>) {
  const map = new Map(Object.entries(entries));
  return {
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
    removeItem: (k: string) => void map.delete(k),
    map,
  };
}

describe('recoverAfterRestart', () => {
  it.each([
    ['a plain start', '', { [OPEN_PROJECT_KEY]: '/ws/B' }, false, []],
    ['a plain start with another query', '?x=1', { [OPEN_PROJECT_KEY]: '/ws/B' }, false, []],
    ['a restart with a project open', '?recovered=1', { [OPEN_PROJECT_KEY]: '/ws/B' }, true, ['/ws/B']],
    ['a restart on the manager', '?recovered=1', {}, true, []],
  ])('%s', async (_label, search, stored, recovered, opened) => {
    const open = vi.fn(async () => {});
    const clearMark = vi.fn();
    const toasts: string[] = [];
    const r = await recoverAfterRestart({
      search,
      storage: storageWith(stored),
      clearMark,
      openProject: open,
      showNotify: (m) => toasts.push(m),
      log: () => {},
    });
    expect(r).toBe(recovered);
    expect(open.mock.calls.map((c) => (c as unknown[])[0])).toEqual(opened);
    expect(toasts).toEqual(recovered ? [RECOVERED_TOAST] : []);
    expect(clearMark).toHaveBeenCalledTimes(recovered ? 1 : 0);
  });

  it('a storage that cannot be read or written costs only the recovery', async () => {
    const broken = {
      getItem: () => { throw new Error('denied'); },
      setItem: () => { throw new Error('denied'); },
      removeItem: () => { throw new Error('denied'); },
    };
    expect(() => rememberOpenProject(broken, '/ws/B')).not.toThrow();
    const open = vi.fn(async () => {});
    await recoverAfterRestart({ search: '?recovered=1', storage: broken, clearMark: () => {}, openProject: open, showNotify: () => {}, log: () => {} });
    expect(open).not.toHaveBeenCalled();
  });

  it('rememberOpenProject keeps the path and forgets it on null', () => {
    const s = storageWith({});
    rememberOpenProject(s, '/ws/B');
    expect(s.map.get(OPEN_PROJECT_KEY)).toBe('/ws/B');
    rememberOpenProject(s, null);
    expect(s.map.has(OPEN_PROJECT_KEY)).toBe(false);
  });
});
