import { describe, expect, it } from 'vitest';
import { clientToProject, draggedPosition, frameBoxSize, hitTest, outlineRect } from './monitorGeometry';

describe('pointer to project pixels', () => {
  it('the centre of a 1920 × 1080 project shown 896 wide maps to (960, 540)', () => {
    expect(clientToProject({ x: 100 + 448, y: 50 + 252 }, { left: 100, top: 50, width: 896, height: 504 }, 1920, 1080)).toEqual({
      x: 960,
      y: 540,
    });
  });

  it.each([
    [{ x: 100, y: 50 }, { x: 0, y: 0 }],
    [{ x: 996, y: 554 }, { x: 1920, y: 1080 }],
  ])('corner %o maps to %o', (p, want) => {
    expect(clientToProject(p, { left: 100, top: 50, width: 896, height: 504 }, 1920, 1080)).toEqual(want);
  });
});

describe('hit test', () => {
  const layers = [
    { id: 'small', offset: { x: 400, y: 0 }, width: 200, height: 200 },
    { id: 'full', offset: { x: 0, y: 0 }, width: 1920, height: 1080 },
  ];
  it.each([
    [{ x: 1360, y: 540 }, 'small'], // the small layer's centre: it is on top
    [{ x: 1461, y: 540 }, 'full'], // just right of it
    [{ x: 10, y: 10 }, 'full'],
    [{ x: 1930, y: 540 }, null], // outside every layer
  ])('%o hits %s', (p, id) => {
    expect(hitTest(p, layers, 1920, 1080)).toBe(id);
  });
});

describe('transform drag', () => {
  it('adds the pointer movement unscaled', () => {
    // 100 screen px right on a monitor at half size: 100 project px.
    expect(draggedPosition({ x: 10, y: 20 }, { x: 500, y: 300 }, { x: 600, y: 290 })).toEqual({ x: 110, y: 10 });
  });
});

describe('outline', () => {
  it.each([
    [{ x: 100, y: 50 }, 1, { x: 640, y: 360 }, { x: 100, y: 50, width: 640, height: 360 }],
    [{ x: 100, y: 50 }, 2, null, { x: 200, y: 100, width: 3840, height: 2160 }],
    [{ x: 0, y: 0 }, 0, null, { x: 0, y: 0, width: 1920, height: 1080 }], // zoom 0 counts as 1
  ])('offset %o zoom %s dims %o', (offset, z, dims, want) => {
    expect(outlineRect(offset, z, { dimensions: dims }, 1920, 1080)).toEqual(want);
  });
});

describe('frame box', () => {
  it.each([
    ['landscape up to 896 wide', 1200, 700, 1920, 1080, 896, 504],
    ['landscape in a narrow panel', 640, 700, 1920, 1080, 640, 360],
    ['portrait as high as the panel', 1200, 700, 1080, 1920, 393.75, 700],
    ['square as wide as the panel, up to 896', 1200, 1000, 1080, 1080, 896, 896],
  ])('%s', (_w, pw, ph, W, H, bw, bh) => {
    expect(frameBoxSize({ width: pw, height: ph }, W, H)).toEqual({ width: bw, height: bh });
  });
});
