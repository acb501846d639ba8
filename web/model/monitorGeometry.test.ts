import { describe, expect, it } from 'vitest';
import { TRANSPORT_BUTTONS_WIDTH, TRANSPORT_HEIGHT, clientToProject, draggedPosition, hitTest, monitorFit, outlineRect } from './monitorGeometry';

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

describe('monitor fit', () => {
  const round = (f: ReturnType<typeof monitorFit>) => ({
    pad: [f.padX, f.padY],
    gap: f.gap,
    box: [Math.round(f.box.width * 100) / 100, Math.round(f.box.height * 100) / 100],
  });
  it.each([
    // what, panel width × height, project W × H, padding [x, y], gap, box [w, h]
    ['landscape up to 896 wide', 1200, 700, 1920, 1080, [32, 32], 24, [896, 504]],
    ['landscape in a narrow panel', 640, 700, 1920, 1080, [32, 32], 24, [576, 324]],
    ['portrait as high as the space left', 1200, 700, 1080, 1920, [32, 32], 24, [312.75, 556]],
    ['square up to 896 wide', 1200, 1100, 1080, 1080, [32, 32], 24, [896, 896]],
    ['square limited by the height', 1200, 1000, 1080, 1080, [32, 32], 24, [856, 856]],
    ['timeline at 550 of 1000 px: the height limits the width', 1344, 402, 1920, 1080, [32, 32], 24, [458.67, 258]],
    ['1280 × 720 window', 704, 372, 1920, 1080, [32, 32], 24, [405.33, 228]],
    ['the row alone fits: padding gives way, no picture', 224, 73, 1920, 1080, [28, 8.5], 0, [0, 0]],
    ['narrower than the row: no padding', 150, 40, 1920, 1080, [0, 0], 0, [0, 0]],
  ])('%s', (_w, pw, ph, W, H, pad, gap, box) => {
    expect(round(monitorFit({ width: pw, height: ph }, W, H))).toEqual({ pad, gap, box });
  });

  it('keeps the box and the transport row inside the panel at every size', () => {
    // Checked in plain code, one expectation for the whole table: the failures are listed.
    const failures: string[] = [];
    for (let pw = 100; pw <= 1600; pw += 37) {
      for (let ph = 56; ph <= 1000; ph += 23) {
        for (const [W, H] of [[1920, 1080], [1080, 1920], [1080, 1080]]) {
          const f = monitorFit({ width: pw, height: ph }, W, H);
          const wrong = [
            f.box.height + f.gap + TRANSPORT_HEIGHT + 2 * f.padY > ph + 1e-9 && 'too high',
            f.box.width + 2 * f.padX > pw + 1e-9 && 'too wide',
            f.box.width > 0 && !(Math.abs(f.box.width / f.box.height - W / H) < 5e-10) && 'shape',
            // The three buttons, with the space between them, fit the panel whenever they can.
            pw >= TRANSPORT_BUTTONS_WIDTH && TRANSPORT_BUTTONS_WIDTH + 2 * f.spacing + 2 * f.padX > pw + 1e-9 && 'buttons',
          ].filter(Boolean);
          if (wrong.length && failures.length < 10) failures.push(`${pw} x ${ph}, ${W} x ${H}: ${wrong.join(', ')}`);
        }
      }
    }
    expect(failures).toEqual([]);
  });

  it.each([
    // panel width, space between the buttons
    [1200, 32],
    [168, 32], // just room for the full row
    [150, 23],
    [120, 8], // the program monitor's least width beside the other panels
    [104, 0],
  ])('a %i px panel puts its transport buttons %i px apart', (pw, spacing) => {
    expect(monitorFit({ width: pw, height: 400 }, 1920, 1080).spacing).toBe(spacing);
  });
});
