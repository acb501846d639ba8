// The media library's actions against the real editor store and history,
// with the back end stood in by a media folder in memory.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { commit, editorStore, initialEditorState, loadDocument } from '../editor/store';
import type { Asset } from '../model/project';
import { installTimelineActions } from './timelineActions';
import { redo, undo } from '../editor/history';
import type { Clip } from '../model/types';

const disk = vi.hoisted(() => new Set<string>());
vi.mock('../bridge/core', () => ({
  convertFileSrc: (p: string) => 'asset://localhost/' + encodeURIComponent(p),
  errorText: (e: unknown) => String(e),
  invoke: async (cmd: string, args: Record<string, string>) => {
    if (cmd === 'rename_file') {
      if (!disk.has(args.oldPath)) throw 'No such file or directory (os error 2)';
      disk.delete(args.oldPath);
      disk.add(args.newPath);
      return null;
    }
    if (cmd === 'get_duration') return { duration: 2 };
    return null;
  },
}));
vi.stubGlobal('requestAnimationFrame', (fn: () => void) => setTimeout(fn, 0));

const { handleRenameAsset } = await import('./library');

installTimelineActions();

const voice: Asset = { name: 'voice.wav', path: '/p/videos/voice.wav', type: 'audio', duration: 2, thumbnailUrl: '' };
const clip = { id: 'c', name: 'voice.wav', type: 'audio', start: 0, duration: 2, originalduration: 2, maxduration: 2, beginmoment: 0, color: 'bg-blue-600', trackId: 0 } as Clip;

const names = () => {
  const s = editorStore.getState();
  return { assets: s.assets.map((a) => a.name), clips: s.clips.map((c) => c.name) };
};

beforeEach(() => {
  disk.clear();
  disk.add('/p/videos/voice.wav');
  editorStore.setState(initialEditorState());
  loadDocument({ assets: [voice], clips: [clip], tracks: [{ id: 0, type: 'audio' }] },
    { showProjectManager: false, isProjectLoaded: true, currentProjectPath: '/p' });
});

// Real timers again even after a test that faked them failed half-way.
afterEach(() => {
  vi.useRealTimers();
});

describe('undoing a rename', () => {
  it('renames the file back on disk, and redo renames it again', async () => {
    await handleRenameAsset('voice.wav', 'voice2.wav');
    expect([...disk]).toEqual(['/p/videos/voice2.wav']);
    expect(editorStore.getState().undoStack).toHaveLength(1);
    await undo();
    expect([...disk]).toEqual(['/p/videos/voice.wav']);
    expect(names()).toEqual({ assets: ['voice.wav'], clips: ['voice.wav'] });
    await redo();
    expect([...disk]).toEqual(['/p/videos/voice2.wav']);
    expect(names()).toEqual({ assets: ['voice2.wav'], clips: ['voice2.wav'] });
    expect(editorStore.getState().toast).toEqual({ message: 'Redo', type: 'success' });
  });

  it('a failing rename back leaves the lists and the history as they are', async () => {
    await handleRenameAsset('voice.wav', 'voice2.wav');
    disk.clear();
    const before = editorStore.getState();
    await undo();
    const after = editorStore.getState();
    expect(names()).toEqual({ assets: ['voice2.wav'], clips: ['voice2.wav'] });
    expect(after.undoStack).toBe(before.undoStack);
    expect(after.redoStack).toBe(before.redoStack);
    expect(after.toast).toEqual({ message: 'Error renaming file', type: 'error' });
  });

  it('a refused rename makes no undo step', async () => {
    vi.useFakeTimers();
    disk.clear();
    await handleRenameAsset('voice.wav', 'voice2.wav');
    expect(names()).toEqual({ assets: ['voice.wav'], clips: ['voice.wav'] });
    vi.advanceTimersByTime(1000);
    expect(editorStore.getState().undoStack).toEqual([]);
    vi.useRealTimers();
  });
});

describe('background work', () => {
  it('reading the list anew and its probe answers make no undo step', () => {
    vi.useFakeTimers();
    const probed: Asset = { name: 'a.mp4', path: '/p/videos/a.mp4', type: 'video', duration: 4, thumbnailUrl: 'asset://t.png', dimensions: { x: 2, y: 1 } };
    loadDocument({ assets: [voice, probed] });
    // The folder answers in another order, with the values before any probe; then the probes answer.
    commit(() => ({ assets: [{ ...probed, duration: 10, thumbnailUrl: '', dimensions: undefined }, { ...voice, duration: 10 }] }));
    vi.advanceTimersByTime(100);
    commit(() => ({ assets: [probed, voice] }));
    vi.advanceTimersByTime(1000);
    expect(editorStore.getState().undoStack).toEqual([]);
    vi.useRealTimers();
  });
});
