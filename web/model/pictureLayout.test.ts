import { describe, expect, it } from 'vitest';
import { getInterpolatedValueWithFades } from './keyframes';
import type { Clip } from './types';
import {
  baseSize,
  blendingOf,
  cameraDistance,
  cameraPlacement,
  layerPlacement,
  rotationShift,
  textRaster,
} from './pictureLayout';
import { clip } from './testClips';

const evaluate = getInterpolatedValueWithFades as (t: number, c: Clip, p: string) => unknown;
const key = <V,>(value: V, time = 0) => [{ id: 'k', time, value }];

describe('size rule', () => {
  it.each([
    ['a 16:9 clip fills a 16:9 frame', clip({ dimensions: { x: 1280, y: 720 } }), null, { w: 1920, h: 1080 }],
    ['a square image keeps its size', clip({ name: 'a.png', dimensions: { x: 1080, y: 1080 } }), null, { w: 1080, h: 1080 }],
    ['the picture size stands in for missing dimensions', clip({ dimensions: null }), { width: 640, height: 480 }, { w: 640, h: 480 }],
    ['zero dimensions count as missing', clip({ dimensions: { x: 0, y: 0 } }), { width: 640, height: 480 }, { w: 640, h: 480 }],
    ['no size at all fills the frame', clip({ dimensions: null }), null, { w: 1920, h: 1080 }],
    // 1920 / 1080 = 1.77778: 1.7677 is 0.01008 away (kept), 1.7679 is 0.00988 away (fills).
    ['aspect just outside 0.01 keeps its size', clip({ dimensions: { x: 1767.7, y: 1000 } }), null, { w: 1767.7, h: 1000 }],
    ['aspect just inside 0.01 fills', clip({ dimensions: { x: 1767.9, y: 1000 } }), null, { w: 1920, h: 1080 }],
    ['text without bg_dimetions: W × H/4', clip({ type: 'text', name: 'hi' }), null, { w: 1920, h: 270 }],
    // Too thin to see at their own size: drawn at the frame's.
    ['a 1 × 1 video fills', clip({ dimensions: { x: 1, y: 1 } }), null, { w: 1920, h: 1080 }],
    ['a 4097 × 2 video fills', clip({ dimensions: { x: 4097, y: 2 } }), null, { w: 1920, h: 1080 }],
    ['a 3-pixel-wide picture fills', clip({ dimensions: null }), { width: 3, height: 500 }, { w: 1920, h: 1080 }],
    ['a 4 × 4 picture keeps its size', clip({ name: 'a.png', dimensions: { x: 4, y: 4 } }), null, { w: 4, h: 4 }],
    ['text never fills, even at the frame aspect', clip({ type: 'text', name: 'hi', bg_dimetions: { x: 1280, y: 720 } }), null, { w: 1280, h: 720 }],
    ['text never fills, however thin', clip({ type: 'text', name: 'hi', bg_dimetions: { x: 1280, y: 2 } }), null, { w: 1280, h: 2 }],
  ])('%s', (_what, c, img, want) => {
    expect(baseSize(c, img, 1920, 1080)).toEqual(want);
  });

  it.each([
    [1, 1080],
    [1.5, 1620],
    [0, 1080], // zero zoom counts as 1
  ])('a 1080 × 1080 image at zoom %s is drawn %s wide, centred', (z, size) => {
    const c = clip({ name: 'a.png', dimensions: { x: 1080, y: 1080 }, keyframes: { zoom: key(z) } });
    const p = layerPlacement(c, null, 0, 1, 1920, 1080, evaluate);
    expect(p.scale).toEqual({ w: size, h: size });
    expect(p.position).toEqual({ x: 960, y: -540, z: 0 });
  });
});

describe('placement', () => {
  it('position (100, 50) puts the centre 100 px right and 50 px down', () => {
    const c = clip({ keyframes: { position: key({ x: 100, y: 50 }) } });
    const p = layerPlacement(c, null, 0, 1, 1920, 1080, evaluate);
    expect(p.position.x).toBe(1060);
    expect(p.position.y).toBe(-590);
  });

  it('layer i sits at depth 0.1 × i', () => {
    expect(layerPlacement(clip(), null, 3, 1, 1920, 1080, evaluate).position.z).toBeCloseTo(0.3);
  });

  it.each([
    [30, 384],
    [-30, -384],
    [0, 0],
  ])('rot3d %s with dimensions x 1920 shifts by %s', (rot3d, shift) => {
    const c = clip({ dimensions: { x: 1920, y: 1080 }, keyframes: { rotation3d: key({ rot: 0, rot3d }) } });
    const p = layerPlacement(c, null, 0, 1, 1920, 1080, evaluate);
    expect(p.position.x).toBe(960 + shift);
    expect(p.rotationY).toBeCloseTo((rot3d * Math.PI) / 180);
  });

  it('without dimensions the shift is a fifth of the drawn width', () => {
    expect(rotationShift(10, clip({ dimensions: null }), 1000)).toBe(200);
  });

  it('a positive rot turns the layer clockwise (negative about z)', () => {
    const c = clip({ keyframes: { rotation3d: key({ rot: 90, rot3d: 0 }) } });
    expect(layerPlacement(c, null, 0, 1, 1920, 1080, evaluate).rotationZ).toBeCloseTo(-Math.PI / 2);
  });

  it('opacity takes the fades', () => {
    const c = clip({ fadein: 2 });
    expect(layerPlacement(c, null, 0, 0.5, 1920, 1080, evaluate).opacity).toBeCloseTo(0.25);
  });
});

describe('camera', () => {
  it('stands where the plane z = 0 fills the view', () => {
    expect(cameraDistance(1080)).toBeCloseTo(1303.68, 2);
    expect(cameraPlacement(1920, 1080)).toEqual({
      position: { x: 960, y: -540, z: cameraDistance(1080) },
      target: { x: 960, y: -540, z: 0 },
      aspect: 1920 / 1080,
    });
  });
});

describe('blend modes', () => {
  it.each([
    [undefined, 'normal'],
    ['Screen', 'screen'],
    ['add', 'add'],
    ['MULTIPLY', 'multiply'],
    ['overlay', 'normal'],
    ['dissolve', 'normal'],
  ])('%s draws as %s', (mode, want) => {
    expect(blendingOf({ blendmode: mode as Clip['blendmode'] })).toBe(want);
  });
});

describe('text raster', () => {
  it.each([
    ['one line', 'Hi', 256],
    ['two lines', 'a\nb', 256],
    ['three lines', 'a\nb\nc', 257], // 3 × 67.2 + 56 = 257.6, whole pixels kept
    ['four lines', 'a\nb\nc\nd', 324], // 324.8
  ])('%s at size 14 gives a canvas %s high', (_w, name, height) => {
    const r = textRaster(clip({ type: 'text', name, font_size: 14 }));
    expect(r.fontSize).toBe(56);
    expect(r.width).toBe(1024);
    expect(r.height).toBe(height);
  });

  it('centres the block of lines vertically', () => {
    const r = textRaster(clip({ type: 'text', name: 'a\nb', font_size: 10, bg_dimetions: { x: 800, y: 200 } }));
    // f 40, L 48: block 96 high starting at (200 - 96) / 2 = 52.
    expect(r.lineY).toEqual([52 + 24, 52 + 72]);
    expect(r.centerX).toBe(400);
  });

  it('defaults: size 14, white, transparent background, no glow', () => {
    const r = textRaster(clip({ type: 'text', name: 'x', font: 'Inter' }));
    expect(r).toMatchObject({ fontSize: 56, color: 'white', background: null, glow: null, font: '56px "Inter"' });
  });

  it('glow only when the shine has an intensity', () => {
    const on = textRaster(clip({ type: 'text', name: 'x', font_shine: { size: 4, intensity: 1, color: null } }));
    const off = textRaster(clip({ type: 'text', name: 'x', font_shine: { size: 4, intensity: 0, color: 'red' } }));
    expect(on.glow).toEqual({ color: 'white', blur: 4 });
    expect(off.glow).toBeNull();
  });

  it('a coloured background is filled', () => {
    expect(textRaster(clip({ type: 'text', name: 'x', font_bgcolor: '#112233' })).background).toBe('#112233');
  });
});
