// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Group, Mesh, MeshBasicMaterial, PlaneGeometry } from 'three';
import type { WebGLRenderer } from 'three';

// A fresh module per test: the canvas is kept for the module's life.
async function freshScene() {
  vi.resetModules();
  const scene = await import('./previewScene');
  const sizes: [number, number][] = [];
  const make = vi.fn(() => ({ setSize: (w: number, h: number) => sizes.push([w, h]) }) as unknown as WebGLRenderer);
  return { ...scene, make, sizes };
}

/** A layer group as the compositor leaves it; answers whether its geometry was released. */
function layer(groups: Map<string, Group>, id: string): () => boolean {
  const geometry = new PlaneGeometry(1, 1);
  let released = false;
  geometry.addEventListener('dispose', () => (released = true));
  const group = new Group();
  group.add(new Mesh(geometry, new MeshBasicMaterial()));
  groups.set(id, group);
  return () => released;
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('the monitor canvas', () => {
  it('is made once and moves into each monitor shown; a hidden monitor releases its layers and buffers', async () => {
    const s = await freshScene();
    const first = document.createElement('div');
    const canvas = s.showMonitor(first, 1920, 1080, s.make);
    expect(canvas.parentNode).toBe(first);
    const renderer = s.rendererRef.current;
    const released = layer(s.groupsRef.current, 'a');

    s.hideMonitor(first);
    expect(first.children.length).toBe(0);
    expect(s.rendererRef.current).toBeNull();
    expect(s.groupsRef.current.size).toBe(0);
    expect(released()).toBe(true);

    const second = document.createElement('div');
    expect(s.showMonitor(second, 1280, 720, s.make)).toBe(canvas);
    expect(canvas.parentNode).toBe(second);
    expect(s.rendererRef.current).toBe(renderer);
    expect(s.make).toHaveBeenCalledTimes(1);
    expect(s.sizes).toEqual([[1920, 1080], [1, 1], [1280, 720]]);
  });

  it('stays in the new monitor when the old one is hidden after it was shown', async () => {
    const s = await freshScene();
    const old = document.createElement('div');
    const canvas = s.showMonitor(old, 1920, 1080, s.make);
    const next = document.createElement('div');
    s.showMonitor(next, 1920, 1080, s.make);
    s.hideMonitor(old);
    expect(canvas.parentNode).toBe(next);
    expect(s.rendererRef.current).not.toBeNull();
  });
});
