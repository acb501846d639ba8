// @vitest-environment happy-dom
// The rubber band against the blocks as the timeline draws them: the boxes
// are read from the rendered elements' own sizes and offsets, not from the
// rule that picks the clips.
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { editorStore, initialEditorState } from '../editor/store';
import { Timeline } from './Timeline';
import { clipFactory } from '../model/testClips';
import type { Track } from '../model/types';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const clip = clipFactory({ type: 'video', duration: 4 });
const TRACKS: Track[] = [
  { id: 0, type: 'video' },
  { id: 1, type: 'video' },
  { id: 2, type: 'audio' },
];
const CLIPS = [
  clip({ id: 'a', trackId: 0, start: 0 }),
  clip({ id: 'b', trackId: 0, start: 10 }),
  clip({ id: 'c', trackId: 1, start: 5 }),
  clip({ id: 'd', trackId: 2, start: 2, type: 'audio' }),
];

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

let root: Root;
let host: HTMLElement;
const restore: (() => void)[] = [];

// happy-dom lays nothing out: the scroll container is given a box of 1,208 x 600 px.
function stubBoxSize(): void {
  for (const [key, value] of [['clientWidth', 1208], ['clientHeight', 600]] as const) {
    const d = Object.getOwnPropertyDescriptor(HTMLElement.prototype, key);
    Object.defineProperty(HTMLElement.prototype, key, { configurable: true, get: () => value });
    restore.push(() => (d ? Object.defineProperty(HTMLElement.prototype, key, d) : undefined));
  }
}

const px = (v: string): number => (v === '' ? 0 : parseFloat(v));
// A 1-px border from the `border` class (the lane's); absolute children sit inside it.
const borderOf = (el: Element): number => (el.classList.contains('border') ? 1 : 0);

function scroller(): HTMLElement {
  return host.querySelector<HTMLElement>('[data-testid=timeline-scroll]')!;
}

/**
 * The box of a clip's block in the scroll container's box, laid out as a
 * browser lays out the drawn elements: the container's padding, the column
 * of ruler and rows with its gap, the row's header and gap, the lane's
 * border and the block's own offsets, less the scroll.
 */
function drawnBox(placed: HTMLElement): Box {
  const lane = placed.parentElement!;
  const row = lane.closest<HTMLElement>('[data-testid=track-row]')!;
  const column = row.parentElement!;
  const container = scroller();
  let rowTop = 0;
  for (const el of Array.from(column.children) as HTMLElement[]) {
    if (el === row) break;
    rowTop += px(el.style.height) + px(column.style.gap);
  }
  const header = row.firstElementChild as HTMLElement;
  const laneLeft = px(header.style.width) + px(row.style.gap);
  const inner = borderOf(lane);
  const left = px(container.style.padding) + laneLeft + inner + px(placed.style.left) - container.scrollLeft;
  const top = px(container.style.padding) + rowTop + inner + px(placed.style.top) - container.scrollTop;
  const height = px(lane.style.height) - 2 * inner - px(placed.style.top) - px(placed.style.bottom);
  return { left, top, right: left + px(placed.style.width), bottom: top + height };
}

function drawnBoxes(): Map<string, Box> {
  const blocks = Array.from(host.querySelectorAll<HTMLElement>('[data-testid=clip-block]'));
  return new Map(blocks.map((b) => [b.dataset.clipId!, drawnBox(b)]));
}

function mouse(type: string, x: number, y: number): void {
  scroller().dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y }));
}

/** Draws a band from one corner to the other and lets go; the clips it selected. */
function band(a: { x: number; y: number }, b: { x: number; y: number }): string[] {
  act(() => mouse('mousedown', a.x, a.y));
  act(() => {
    mouse('mousemove', b.x, b.y);
    mouse('mouseup', b.x, b.y);
  });
  return [...editorStore.getState().selectedClipIds].sort();
}

// Small bands just inside each corner of a box, and just outside each side.
const INSIDE = 2;
const OUTSIDE = 3;
function insideCorners(b: Box): [{ x: number; y: number }, { x: number; y: number }][] {
  return [
    [{ x: b.left + INSIDE, y: b.top + INSIDE }, { x: b.left + INSIDE + 1, y: b.top + INSIDE + 1 }],
    [{ x: b.right - INSIDE, y: b.bottom - INSIDE }, { x: b.right - INSIDE - 1, y: b.bottom - INSIDE - 1 }],
  ];
}
function outsideSides(b: Box): [{ x: number; y: number }, { x: number; y: number }][] {
  const midX = (b.left + b.right) / 2;
  const midY = (b.top + b.bottom) / 2;
  return [
    [{ x: midX, y: b.top - OUTSIDE - 1 }, { x: midX + 1, y: b.top - OUTSIDE }],
    [{ x: midX, y: b.bottom + OUTSIDE }, { x: midX + 1, y: b.bottom + OUTSIDE + 1 }],
    [{ x: b.left - OUTSIDE - 1, y: midY }, { x: b.left - OUTSIDE, y: midY + 1 }],
    [{ x: b.right + OUTSIDE, y: midY }, { x: b.right + OUTSIDE + 1, y: midY + 1 }],
  ];
}

// Every step is a synchronous act: a test that fails or times out leaves no
// act open, and the next one starts on its own timeline and store.
beforeEach(() => {
  editorStore.setState({ ...initialEditorState(), tracks: TRACKS, clips: CLIPS });
  stubBoxSize();
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root.render(<Timeline height={700} />));
});

afterEach(() => {
  try {
    act(() => root.unmount());
  } finally {
    host.remove();
    while (restore.length) restore.pop()!();
    editorStore.setState(initialEditorState());
  }
});

describe.each([
  ['unscrolled', 0, 0],
  ['scrolled right and down', 37, 41],
])('the rubber band over the drawn blocks, %s', (_, scrollLeft, scrollTop) => {
  beforeEach(() => {
    act(() => {
      scroller().scrollLeft = scrollLeft;
      scroller().scrollTop = scrollTop;
      scroller().dispatchEvent(new Event('scroll'));
    });
  });

  it('selects a block from just inside any of its corners, and nothing from just outside its sides', () => {
    const boxes = drawnBoxes();
    expect([...boxes.keys()].sort()).toEqual(['a', 'b', 'c', 'd']);
    // A block of each row (a video row at the top, one below it, the sound
    // row), at three starts: b differs from a in its start alone.
    for (const id of ['a', 'c', 'd']) {
      const box = boxes.get(id)!;
      for (const [a, b] of insideCorners(box)) expect(band(a, b)).toEqual([id]);
      for (const [a, b] of outsideSides(box)) expect(band(a, b)).toEqual([]);
    }
  });

  it.each([
    ['the two blocks of the first row', ['a', 'b']],
    ['blocks on three rows', ['a', 'c', 'd']],
    ['one block of the middle row', ['c']],
  ])('a band just around %s selects exactly them', (_, ids) => {
    const boxes = drawnBoxes();
    const picked = ids.map((id) => boxes.get(id)!);
    // The band spanning the picked blocks, 2 px inside their outer edges.
    const from = { x: Math.min(...picked.map((p) => p.left)) + INSIDE, y: Math.min(...picked.map((p) => p.top)) + INSIDE };
    const to = { x: Math.max(...picked.map((p) => p.right)) - INSIDE, y: Math.max(...picked.map((p) => p.bottom)) - INSIDE };
    expect(band(from, to)).toEqual(ids);
  });
});
