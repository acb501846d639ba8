// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { editorStore, initialEditorState } from '../editor/store';
import type { Asset } from '../model/project';
import { MediaTab } from './MediaTab';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The paint the grid waits for is released by the test.
const paints: (() => void)[] = [];
vi.mock('../services/afterPaint', () => ({
  afterNextPaint: (fn: () => void) => {
    paints.push(fn);
    return () => paints.splice(paints.indexOf(fn) >>> 0, 1);
  },
}));

function assets(n: number): Asset[] {
  return Array.from({ length: n }, (_, i) => {
    const name = `clip_${String(i).padStart(3, '0')}.mp4`;
    return { name, path: `/p/videos/${name}`, type: 'video', duration: 12.5, thumbnailUrl: '' };
  });
}

let root: Root;
let host: HTMLElement;
let now = 0;
// The entrance delay of each card, by name, in the order they mounted.
let entrances: [string, number][] = [];

beforeEach(() => {
  editorStore.setState(initialEditorState());
  paints.length = 0;
  entrances = [];
  now = 1000;
  vi.spyOn(performance, 'now').mockImplementation(() => now);
  vi.spyOn(HTMLElement.prototype, 'animate').mockImplementation(function (this: HTMLElement, _k, options) {
    entrances.push([this.dataset.name ?? '', (options as KeyframeAnimationOptions).delay ?? 0]);
    return {} as Animation;
  });
});

// Every step is a synchronous act: a test that fails or times out leaves no
// act open behind it.
afterEach(() => {
  try {
    if (root) act(() => root.unmount());
  } finally {
    document.body.replaceChildren();
    vi.restoreAllMocks();
    editorStore.setState(initialEditorState());
  }
});

/** Mounts the Media tab in a fresh element of the page. */
function showTab(): void {
  host = document.body.appendChild(document.createElement('div'));
  root = createRoot(host);
  act(() => root.render(<MediaTab />));
}

const cards = () => Array.from(host.querySelectorAll<HTMLElement>('[data-testid=asset-card]')).map((c) => c.dataset.name);
const paint = () => act(() => paints.splice(0).forEach((fn) => fn()));

describe('the media grid at open', () => {
  it('draws the first cards with its first frame and the others once it is painted, in order', { timeout: 30_000 }, () => {
    const list = assets(40);
    editorStore.setState({ assets: list });
    showTab();
    expect(cards()).toEqual(list.slice(0, 12).map((a) => a.name));

    now += 80;
    paint();
    expect(cards()).toEqual(list.map((a) => a.name));
    // every card keeps its place in the entrance, 50 ms after the one before
    const starts = entrances.map(([name, delay]) => delay + (list.findIndex((a) => a.name === name) < 12 ? 0 : 80));
    expect(starts).toEqual(list.map((_, i) => i * 50));
  });

  it('gives a card added later its own entrance, and a search shows every match', { timeout: 30_000 }, () => {
    editorStore.setState({ assets: assets(20) });
    showTab();
    now += 80;
    paint();
    entrances = [];
    const more = assets(21);
    act(() => editorStore.setState({ assets: more }));
    expect(entrances).toEqual([[more[20].name, 20 * 50]]);

    act(() => editorStore.setState({ searchQuery: 'clip_0' }));
    expect(cards()).toHaveLength(21);
  });

  it('shows the empty grid text without a paint', () => {
    showTab();
    expect(host.querySelector('[data-testid=asset-grid]')?.textContent).toContain('No assets found_');
  });
});
