// @vitest-environment happy-dom
import { act, useLayoutEffect } from 'react';
import { createRoot } from 'react-dom/client';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { editorStore, initialEditorState } from '../editor/store';
import { Timeline, ZOOM_SETTLE_MS } from './Timeline';
import { clipFactory } from '../model/testClips';
import type { Clip, Track } from '../model/types';
import { withVersion } from '../model/assets';
import { mediaVersions } from '../services/probe';
import { playbackClock } from '../playback/clock';
import { dispatch } from '../editor/actions';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const clip = clipFactory({ type: 'video', duration: 5 });
const TRACKS = 8;
const ROWS_SHOWN = 4;

// 100,000 clips of 5 s, one every 6 s on each of 8 tracks.
function hugeProject(): { clips: Clip[]; tracks: Track[] } {
  const tracks: Track[] = Array.from({ length: TRACKS }, (_, id) => ({ id, type: 'video' }));
  const clips: Clip[] = [];
  for (let i = 0; i < 100_000; i++) {
    clips.push(clip({ id: `c${i}`, name: `s${i}.mp4`, trackId: i % TRACKS, start: Math.floor(i / TRACKS) * 6 }));
  }
  return { clips, tracks };
}

// Every step of these tests is synchronous (each `act` flushes its renders and
// effects before it returns) and time passes only on the fake clock: a test
// that fails or times out ends with no act still open and nothing left
// running, so the next test starts on its own timeline, store and clock.
let root: Root;
let host: HTMLElement;
const restore: (() => void)[] = [];

// The scroll container shows 1,208 x 300 px (4 rows of lanes).
function stubBoxSize(): void {
  for (const [key, value] of [['clientWidth', 1208], ['clientHeight', 46 + 70 * ROWS_SHOWN - 6]] as const) {
    const d = Object.getOwnPropertyDescriptor(HTMLElement.prototype, key);
    Object.defineProperty(HTMLElement.prototype, key, { configurable: true, get: () => value });
    restore.push(() => (d ? Object.defineProperty(HTMLElement.prototype, key, d) : undefined));
  }
}

function drawn(): { id: string; track: number; start: number }[] {
  const clips = new Map(editorStore.getState().clips.map((c) => [c.id, c]));
  return Array.from(host.querySelectorAll<HTMLElement>('[data-testid=clip-block]')).map((b) => {
    const c = clips.get(b.dataset.clipId ?? '')!;
    return { id: c.id, track: c.trackId, start: c.start };
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  editorStore.setState(initialEditorState());
  playbackClock.seek(0);
  stubBoxSize();
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(() => {
  try {
    act(() => root.unmount());
  } finally {
    host.remove();
    while (restore.length) restore.pop()!();
    vi.useRealTimers();
    playbackClock.seek(0);
    editorStore.setState(initialEditorState());
  }
});

describe('a timeline of 100,000 clips', () => {
  it('draws only the blocks in and near the view, and follows the scroll', { timeout: 60_000 }, () => {
    // straight into the store: the view is what is measured here, not the load
    editorStore.setState(hugeProject());
    act(() => root.render(<Timeline height={400} />));
    // zoom 10: the view shows 100 s of 4 rows; a quarter of the box more on either side
    let blocks = drawn();
    expect(blocks.length).toBeGreaterThan(0);
    expect(blocks.length).toBeLessThan(400);
    expect(Math.max(...blocks.map((b) => b.start))).toBeLessThan(200);
    expect(blocks.some((b) => b.start === 0 && b.track === 0)).toBe(true);
    expect(Math.max(...blocks.map((b) => b.track))).toBeLessThan(TRACKS);

    const scroller = host.querySelector<HTMLElement>('[data-testid=timeline-scroll]')!;
    act(() => {
      scroller.scrollLeft = 60_000; // 6,000 s
      scroller.dispatchEvent(new Event('scroll'));
    });
    blocks = drawn();
    expect(blocks.length).toBeLessThan(400);
    expect(blocks.some((b) => b.start === 6000)).toBe(true);
    expect(Math.min(...blocks.map((b) => b.start))).toBeGreaterThan(5800);
    // the lanes stay as wide as the last clip's end
    const lane = host.querySelector<HTMLElement>('[data-testid=lane]')!;
    expect(parseFloat(lane.style.width)).toBeGreaterThanOrEqual(((100_000 / TRACKS - 1) * 6 + 5) * 10);
  });
});

describe('the first render', () => {
  it('makes the blocks of about the rows its height shows, before its box is measured', () => {
    // 20 tracks of 2 clips; 300 px show about 4 rows (70 px each)
    const tracks: Track[] = Array.from({ length: 20 }, (_, id) => ({ id, type: 'video' }));
    const clips = Array.from({ length: 40 }, (_, i) => clip({ id: `c${i}`, name: `s${i}.mp4`, trackId: i % 20, start: Math.floor(i / 20) * 6 }));
    editorStore.setState({ clips, tracks });
    let first: number[] | null = null;
    // Runs in the commit that first puts the blocks in, before the timeline measures its box.
    function FirstCommit() {
      useLayoutEffect(() => {
        first ??= drawn().map((b) => b.track);
      }, []);
      return null;
    }
    expect(window.innerHeight).toBeGreaterThan(600);
    act(() =>
      root.render(
        <>
          <Timeline height={300} />
          <FirstCommit />
        </>,
      ),
    );
    expect(first!.length).toBeGreaterThan(0);
    expect(Math.max(...first!)).toBeLessThan(7);
  });
});

describe('a zoom step', () => {
  const lastRow = () => Math.max(...drawn().map((b) => b.track));
  const lastStart = () => Math.max(...drawn().map((b) => b.start));

  // 400 clips of 5 s, one every 12 s on each of 8 tracks, the time cursor at `cursor` s.
  function showProject(cursor: number): void {
    const tracks: Track[] = Array.from({ length: TRACKS }, (_, id) => ({ id, type: 'video' }));
    const clips = Array.from({ length: 400 }, (_, i) => clip({ id: `c${i}`, name: `s${i}.mp4`, trackId: i % TRACKS, start: Math.floor(i / TRACKS) * 12 }));
    playbackClock.seek(cursor);
    editorStore.setState({ clips, tracks });
    act(() => root.render(<Timeline height={400} />));
  }
  const zoomStep = (step: number) =>
    act(() => {
      dispatch('changeZoom', { step });
    });

  it('draws the view alone at once, and its margins once the zoom rests', () => {
    showProject(0);
    // zoom 10: a row and a quarter of the box more than the 4 rows and 100 s shown
    expect(lastRow()).toBeGreaterThanOrEqual(ROWS_SHOWN);

    zoomStep(10);
    // zoom 20: the 4 rows and the 50 s shown
    expect(lastRow()).toBe(ROWS_SHOWN - 1);
    expect(lastStart()).toBe(48);

    // until the zoom rests, the view alone; then its margins too
    act(() => vi.advanceTimersByTime(ZOOM_SETTLE_MS - 1));
    expect(lastRow()).toBe(ROWS_SHOWN - 1);
    expect(lastStart()).toBe(48);
    act(() => vi.advanceTimersByTime(1));
    expect(lastRow()).toBeGreaterThanOrEqual(ROWS_SHOWN);
    expect(lastStart()).toBeGreaterThan(50);

    // steps out and in again before the zoom rests: back at the zoom it rested at, still the view alone
    for (const [step, start] of [[-10, 96], [10, 48]]) {
      zoomStep(step);
      expect(lastRow()).toBe(ROWS_SHOWN - 1);
      expect(lastStart()).toBe(start);
    }
  });

  it('draws the view alone through the scroll that follows the time cursor, and its margins at a scroll of the user', () => {
    showProject(100);
    const scroller = host.querySelector<HTMLElement>('[data-testid=timeline-scroll]')!;
    const scrolled = () => act(() => scroller.dispatchEvent(new Event('scroll')));

    zoomStep(10);
    expect(scroller.scrollLeft).toBe(2000);
    scrolled();
    expect(lastRow()).toBe(ROWS_SHOWN - 1);

    scroller.scrollTop = 20;
    scrolled();
    expect(lastRow()).toBeGreaterThanOrEqual(ROWS_SHOWN);
  });
});

describe('the block of a picture clip', () => {
  it('shows the new picture once its file was replaced', () => {
    const project = '/p/Proj';
    const picture = { name: 'still.png', path: `${project}/videos/still.png`, duration: 5, type: 'image', thumbnailUrl: '' };
    editorStore.setState({
      clips: [clip({ id: 'a', name: 'still.png', type: undefined, trackId: 0, start: 0 })],
      tracks: [{ id: 0, type: 'video' }],
      assets: [picture],
      currentProjectPath: project,
    });
    act(() => root.render(<Timeline height={400} />));
    const src = () => host.querySelector<HTMLImageElement>('[data-testid=clip-image]')!.getAttribute('src');
    const first = src();
    expect(first).not.toContain('v=');

    // the replacement bumps the file's version; its probe then brings a new asset record
    mediaVersions.bump(picture.path);
    act(() => editorStore.setState({ assets: [{ ...picture }] }));
    expect(src()).toBe(withVersion(first!, mediaVersions.of(picture.path)));
    expect(src()).not.toBe(first);
  });
});

describe('the drags of the timeline', () => {
  const mouse = (target: EventTarget, type: string, [clientX, clientY]: readonly number[]) =>
    act(() => {
      target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX, clientY }));
    });

  // Each drag follows the pointer anywhere in the window until the release, and no further.
  it.each([
    // the knob: 207 px = the headers' 192 px and the playhead's 15 px, at zoom 10
    { testId: 'playhead-knob', read: () => playbackClock.now(), move: [507, 0], later: [707, 0], want: 30 },
    { testId: 'timeline-resize', read: () => editorStore.getState().timelineHeight, move: [0, window.innerHeight - 400], later: [0, window.innerHeight - 500], want: 400 },
  ])('$testId', ({ testId, read, move, later, want }) => {
    editorStore.setState({ clips: [clip({ id: 'a', trackId: 0, start: 0 })], tracks: [{ id: 0, type: 'video' }] });
    act(() => root.render(<Timeline height={400} />));
    mouse(host.querySelector(`[data-testid=${testId}]`)!, 'mousedown', [0, 0]);
    mouse(window, 'mousemove', move);
    expect(read()).toBeCloseTo(want);
    mouse(window, 'mouseup', move);
    mouse(window, 'mousemove', later);
    expect(read()).toBeCloseTo(want);
    expect(document.body.style.cursor).not.toBe('row-resize');
  });
});

describe('the glide of a moved block', () => {
  it('starts from where a glide still running draws the block, not from its last resting place', () => {
    // Every glide is recorded and runs until it is cancelled; a running one draws the block at `drawnLeft`.
    const started: { from: Keyframe; glide: { playState: string } }[] = [];
    let drawnLeft = '';
    const animate = vi.spyOn(HTMLElement.prototype, 'animate').mockImplementation(function (this: HTMLElement, frames) {
      const glide = { playState: 'running', effect: { target: this }, finish: () => (glide.playState = 'finished'), onfinish: null };
      started.push({ from: (frames as Keyframe[])[0], glide });
      return glide as unknown as Animation;
    });
    const style = vi.spyOn(window, 'getComputedStyle').mockImplementation(() => ({ left: drawnLeft, top: '4px' }) as CSSStyleDeclaration);
    restore.push(() => animate.mockRestore(), () => style.mockRestore());
    editorStore.setState({ clips: [clip({ id: 'a', trackId: 0, start: 0 })], tracks: [{ id: 0, type: 'video' }] });
    act(() => root.render(<Timeline height={400} />));
    const moveTo = (start: number) => act(() => editorStore.setState({ clips: [clip({ id: 'a', trackId: 0, start })] }));

    // to 2 s at zoom 10: from 0 px towards 20 px
    moveTo(2);
    expect(started.map((s) => s.from.left)).toEqual(['0px']);
    // back to 0 s while that glide has drawn it at 12 px: from 12 px, and the first glide ends
    drawnLeft = '12px';
    moveTo(0);
    expect(started.map((s) => s.from.left)).toEqual(['0px', '12px']);
    expect(started[0].glide.playState).toBe('finished');
    // once that one has ended too, the next glide starts from the resting place again
    started[1].glide.playState = 'finished';
    moveTo(2);
    expect(started[2].from.left).toBe('0px');
  });
});

describe('the fade handles', () => {
  it('are made on the blocks of the row under the pointer only, while it is there', () => {
    editorStore.setState({
      clips: [clip({ id: 'a', trackId: 0, start: 0 }), clip({ id: 'b', trackId: 0, start: 10 }), clip({ id: 'c', trackId: 1, start: 0 })],
      tracks: [{ id: 0, type: 'video' }, { id: 1, type: 'video' }],
    });
    act(() => root.render(<Timeline height={400} />));
    const withHandles = () =>
      Array.from(host.querySelectorAll<HTMLElement>('[data-testid=clip-block]'))
        .filter((b) => b.querySelector('[data-testid=fade-in-handle]') && b.querySelector('[data-testid=fade-out-handle]'))
        .map((b) => b.dataset.clipId)
        .sort();
    const lane = (track: number) => host.querySelector<HTMLElement>(`[data-testid=lane][data-track-id="${track}"]`)!;
    expect(withHandles()).toEqual([]);

    act(() => lane(0).dispatchEvent(new MouseEvent('mousemove', { bubbles: true })));
    expect(withHandles()).toEqual(['a', 'b']);
    // from the first row straight into the second
    act(() => {
      lane(0).dispatchEvent(new MouseEvent('mouseout', { bubbles: true, relatedTarget: lane(1) }));
      lane(1).dispatchEvent(new MouseEvent('mouseover', { bubbles: true, relatedTarget: lane(0) }));
      lane(1).dispatchEvent(new MouseEvent('mousemove', { bubbles: true }));
    });
    expect(withHandles()).toEqual(['c']);
    act(() => lane(1).dispatchEvent(new MouseEvent('mouseout', { bubbles: true, relatedTarget: document.body })));
    expect(withHandles()).toEqual([]);
  });
});

describe('the fade shading of a block', () => {
  // zoom 10: a fade of 1 s is 10 px wide
  it.each([
    { fadein: 1, fadeout: 2, sizes: '10px 100%, 20px 100%', corners: 'left top, right top' },
    { fadein: 0.5, fadeout: 0, sizes: '5px 100%', corners: 'left top' },
    { fadein: 0, fadeout: 3, sizes: '30px 100%', corners: 'right top' },
    { fadein: 0, fadeout: 0, sizes: null, corners: null },
  ])('fades $fadein s and $fadeout s: triangles $sizes', ({ fadein, fadeout, sizes, corners }) => {
    editorStore.setState({ clips: [clip({ id: 'a', trackId: 0, start: 0, fadein, fadeout })], tracks: [{ id: 0, type: 'video' }] });
    act(() => root.render(<Timeline height={400} />));
    const shading = host.querySelectorAll<HTMLElement>('[data-testid=clip-block] [data-testid=fade-shading]');
    expect(shading.length).toBe(sizes === null ? 0 : 1);
    if (sizes === null) return;
    const { style } = shading[0];
    expect([style.backgroundSize, style.backgroundPosition, style.backgroundRepeat]).toEqual([sizes, corners, 'no-repeat']);
    expect(style.backgroundImage.split('linear-gradient').length - 1).toBe(corners!.split(',').length);
  });
});
