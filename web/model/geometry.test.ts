import { describe, expect, it } from 'vitest';
import {
  blockBox,
  boxesOverlap,
  drawnBox,
  glideOffset,
  inDrawnWindow,
  isBelowLanes,
  keptLaneWidth,
  laneTopY,
  rowAtY,
  timeAtX,
  viewBox,
  windowOfBox,
  xOfTime,
} from './geometry';
import type { DrawnBox, Viewport } from './geometry';

const view = (zoom: number, scrollLeft = 0, scrollTop = 0) => ({ zoom, scrollLeft, scrollTop });

describe('time under a pointer', () => {
  // The lanes' time 0 lies 208 px into the container: 8 px padding, the
  // 192-px header column and its 8-px gap.
  it.each([
    ['zoom 10, the lanes\' left edge', 208, view(10), 0],
    ['zoom 10, 100 px in', 308, view(10), 10],
    ['zoom 10, scrolled by 250 px', 208, view(10, 250), 25],
    ['zoom 1, over the 129-s mark', 337, view(1), 129],
    ['zoom 1, scrolled by 100 px', 237, view(1, 100), 129],
    ['zoom 200, 200 px in', 408, view(200), 1],
    ['zoom 200, scrolled by 4000 px', 208, view(200, 4000), 20],
    ['over the header column', 108, view(10), -10],
  ])('%s', (_, x, v, t) => {
    expect(timeAtX(x, v)).toBeCloseTo(t, 9);
    expect(xOfTime(t, v)).toBeCloseTo(x, 9);
  });
});

describe('row under a pointer', () => {
  // Lane 0 spans y 46..110, lane 1 116..180; each row owns half of a gap.
  it.each([
    ['the padding above the ruler', 0, view(10), -1],
    ['the ruler', 20, view(10), -1],
    ['just above the first lane\'s half gap', 42, view(10), -1],
    ['the first lane\'s half gap', 43, view(10), 0],
    ['the upper half of lane 0', 60, view(10), 0],
    ['the lower half of lane 0', 100, view(10), 0],
    ['the lower half of the gap after lane 0', 112, view(10), 0],
    ['the upper half of the gap before lane 1', 113, view(10), 1],
    ['lane 1', 150, view(10), 1],
    ['below the last lane', 183, view(10), 2],
    ['far below the last lane', 900, view(10), 2],
    ['scrolled down by 70 px: lane 1 under lane 0\'s place', 60, view(10, 0, 70), 1],
    ['scrolled down by 50 px: the ruler gone', 0, view(10, 0, 50), 0],
  ])('%s', (_, y, v, row) => {
    expect(rowAtY(y, v, 2)).toBe(row);
    expect(isBelowLanes(y, v, 2)).toBe(row >= 2);
  });

  it('with no rows, everything below the ruler is below the lanes', () => {
    expect(isBelowLanes(42, view(10), 0)).toBe(false);
    expect(isBelowLanes(43, view(10), 0)).toBe(true);
  });

  it('lane tops follow the rows and the scroll', () => {
    expect([0, 1, 2].map((r) => laneTopY(r, view(1)))).toEqual([46, 116, 186]);
    expect(laneTopY(1, view(1, 0, 16))).toBe(100);
  });
});

describe('blocks', () => {
  it.each([
    ['zoom 10', 2, 3, 1, view(10), { left: 228, right: 258, top: 122, bottom: 174 }],
    ['zoom 1, scrolled', 129, 10, 0, view(1, 100, 20), { left: 237, right: 247, top: 32, bottom: 84 }],
    ['zoom 200', 0.5, 0.25, 0, view(200), { left: 308, right: 358, top: 52, bottom: 104 }],
  ])('%s', (_, start, duration, row, v, box) => {
    expect(blockBox(start, duration, row, v)).toEqual(box);
  });

  it('touching edges do not overlap', () => {
    const a = { left: 0, right: 10, top: 0, bottom: 10 };
    expect(boxesOverlap(a, { left: 10, right: 20, top: 0, bottom: 10 })).toBe(false);
    expect(boxesOverlap(a, { left: 9, right: 20, top: 9, bottom: 10 })).toBe(true);
  });
});

describe('the drawn window', () => {
  const viewports: Viewport[] = [];
  for (const zoom of [1, 10, 200]) {
    for (const scrollLeft of [0, 137, 999, 5000]) {
      for (const scrollTop of [0, 45, 300]) viewports.push({ zoom, scrollLeft, scrollTop, width: 1200, height: 220 });
    }
  }
  const drawnWindow = (v: Viewport) => windowOfBox(drawnBox(v), v.zoom);

  // The two windows the timeline draws: the drawn box of its viewport, and the view alone right after a zoom step.
  it.each([
    ['the drawn box', drawnBox],
    ['the view alone', viewBox],
  ] as const)('of %s holds every block that shows in the container', (_, boxOf: (v: Viewport) => DrawnBox) => {
    // On a row, the starts of the blocks that show are a span, and so are
    // those of the blocks drawn: the one lies in the other when its ends do.
    // So the blocks tried are those whose edges pass the view's edges, at
    // every half pixel, with a few pixels to spare on either side.
    const duration = 0.5;
    const missed: string[] = [];
    for (const v of viewports) {
      const win = windowOfBox(boxOf(v), v.zoom);
      const shown = { left: 0, right: v.width, top: 0, bottom: v.height };
      const starts: number[] = [];
      for (const edge of [0, v.width]) {
        for (let x = edge - duration * v.zoom - 4; x <= edge + 4; x += 0.5) starts.push(timeAtX(x, v));
      }
      for (let row = 0; row < 12; row++) {
        for (const start of starts) {
          const shows = boxesOverlap(blockBox(start, duration, row, v), shown);
          if (shows && !inDrawnWindow(win, start, duration, row) && missed.length < 10) missed.push(JSON.stringify({ v, start, row }));
        }
      }
    }
    expect(missed).toEqual([]);
  });

  it('leaves out blocks more than a box away', () => {
    const v = { zoom: 10, scrollLeft: 5000, scrollTop: 0, width: 1000, height: 200 };
    const win = drawnWindow(v);
    expect(inDrawnWindow(win, 0, 100, 0)).toBe(false); // ends at 1000 px, the view starts at 5000
    expect(inDrawnWindow(win, 800, 5, 0)).toBe(false);
    expect(inDrawnWindow(win, 500, 5, 20)).toBe(false);
    expect(inDrawnWindow(win, 500, 5, 0)).toBe(true);
  });

  it('stays the same for a small scroll', () => {
    const v = { zoom: 10, scrollLeft: 1010, scrollTop: 0, width: 1000, height: 200 };
    expect(drawnBox({ ...v, scrollLeft: 1130 })).toEqual(drawnBox(v));
  });
});

describe('the width of the lanes', () => {
  it.each([
    ['at first, what the content needs', 10_000, null, 10_000],
    ['the same need keeps it', 15_000, 15_000, 15_000],
    ['a need that grows doubles it', 15_000, 10_000, 20_000],
    ['a need that grows past twice is met', 150_000, 20_000, 150_000],
    ['a smaller need keeps it (a zoom step back out)', 10_000, 20_000, 20_000],
    ['a need just above a quarter keeps it', 10_001, 40_000, 40_000],
    ['a need of a quarter or less narrows it to the need', 10_000, 40_000, 10_000],
    ['a need far below narrows it to the need', 10_000, 150_000, 10_000],
  ])('%s', (_, needed, shown, want) => {
    expect(keptLaneWidth(needed, shown)).toBe(want);
  });

  it('changes once over zoom steps back and forth', () => {
    // needs of a 750-s timeline at zooms 10, 20, 10, 20, ... (at least 10,000 px)
    const widths: number[] = [];
    let shown: number | null = null;
    for (let i = 0; i < 8; i++) {
      shown = keptLaneWidth(i % 2 === 0 ? 10_000 : 15_000, shown);
      widths.push(shown);
    }
    expect(widths).toEqual([10_000, 20_000, 20_000, 20_000, 20_000, 20_000, 20_000, 20_000]);
  });
});

describe('the view alone', () => {
  const v = { scrollLeft: 1000, scrollTop: 70, width: 1208, height: 300 };
  it('is the box the viewport shows', () => {
    expect(viewBox(v)).toEqual({ x0: 1000, x1: 2208, y0: 70, y1: 370 });
  });

  it('lies inside the drawn part of the same viewport', () => {
    for (const scrollLeft of [0, 301, 1000, 5555]) {
      const view = { ...v, scrollLeft, zoom: 10 };
      const tight = windowOfBox(viewBox(view), 10);
      const wide = windowOfBox(drawnBox(view), 10);
      expect(tight.fromTime).toBeGreaterThanOrEqual(wide.fromTime);
      expect(tight.toTime).toBeLessThanOrEqual(wide.toTime);
      expect(tight.fromRow).toBeGreaterThanOrEqual(wide.fromRow);
      expect(tight.toRow).toBeLessThanOrEqual(wide.toRow);
    }
  });
});

describe('the glide of a moved block', () => {
  const at = (start: number, row: number, zoom = 10) => ({ start, row, zoom });
  it.each([
    ['a first drawing', undefined, at(3, 1), null],
    ['the same place', at(3, 1), at(3, 1), null],
    ['a zoom step', at(3, 1), at(3, 1, 20), null],
    ['a move along the row', at(7.2, 0), at(0, 0), { dx: 72, dy: 0 }],
    ['a move two rows up and back in time', at(1, 0), at(2, 2), { dx: -10, dy: -140 }],
  ])('after %s', (_, prev, next, want) => {
    expect(glideOffset(prev, next)).toEqual(want);
  });

  it('spans the distance between the drawn boxes', () => {
    const content = view(25);
    const [from, to] = [blockBox(4, 1, 3, content), blockBox(9, 1, 1, content)];
    expect(glideOffset(at(4, 3, 25), at(9, 1, 25))).toEqual({ dx: from.left - to.left, dy: from.top - to.top });
  });
});
