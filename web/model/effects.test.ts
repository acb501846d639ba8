import { describe, expect, it } from 'vitest';
import type { ClipEffect } from './types';
import {
  blurCopy,
  cameraShake,
  dustPlacement,
  dustShape,
  effectClipTimeMs,
  firstEffect,
  glitchFlash,
  glitchRgb,
  grainPixels,
  intensityOf,
} from './effects';

const fx = (name: string, p: Partial<ClipEffect> = {}): ClipEffect => ({
  id: name,
  name,
  category: 'video',
  instanceId: name,
  ...p,
});

/** A random source that answers the given numbers in turn, then 0.5. */
function seq(...xs: number[]) {
  let i = 0;
  return () => (i < xs.length ? xs[i++] : 0.5);
}

describe('effect parameters', () => {
  it('only the first effect of an id counts', () => {
    const c = { effects: [fx('blur', { intensity: 10 }), fx('blur', { intensity: 90 })] };
    expect(firstEffect(c, 'blur')?.intensity).toBe(10);
    expect(intensityOf(c, 'blur')).toBe(10);
  });

  it('a parameter never set counts as 0', () => {
    expect(intensityOf({ effects: [fx('blur')] }, 'blur')).toBe(0);
    expect(intensityOf({}, 'blur')).toBe(0);
  });
});

describe('camera shake', () => {
  it('frequency 1, hIntensity 10 at 0.25 s in a 1920 frame: 192 px right, 0 up', () => {
    const s = cameraShake({ effects: [fx('camera_shake', { hIntensity: 10, vIntensity: 33, frequency: 1 })] }, 1920, 1080, 0.25);
    expect(s.dx).toBeCloseTo(192);
    expect(s.dy).toBeCloseTo(0);
  });

  it('an effect never edited leaves the layer still', () => {
    expect(cameraShake({ effects: [fx('camera_shake')] }, 1920, 1080, 0.7)).toEqual({ dx: 0, dy: 0 });
  });
});

describe('blur trail', () => {
  it.each([
    [0, 0, 0.3],
    [63, 500, 0.01],
    [21, (21 / 63) * 500, 0.3 * (1 - 21 / 63)],
  ])('copy %s at intensity 100: x %s, opacity %s', (k, x, opacity) => {
    const c = blurCopy(k, 100);
    expect(c.x).toBeCloseTo(x);
    expect(c.opacity).toBeCloseTo(opacity);
  });
});

describe('grain and dust', () => {
  it('grain pixels are opaque greys of the random numbers', () => {
    const px = grainPixels(seq(0, 0.999, 0.5));
    expect([...px.slice(0, 12)]).toEqual([0, 0, 0, 255, 254, 254, 254, 255, 127, 127, 127, 255]);
    expect(px.length).toBe(256 * 256 * 4);
  });

  it.each([
    [0.9, 'hair'],
    [0.3, 'speck'],
    [0.1, 'scratch'],
  ])('shape draw %s gives a %s', (r, kind) => {
    expect(dustShape(seq(r)).kind).toBe(kind);
  });

  it('a particle shows with probability intensity / 160, placed over 1.4 × the plane', () => {
    expect(dustPlacement(80, 100, 100, seq(0.5)).visible).toBe(false); // 0.5 is not < 0.5
    const d = dustPlacement(80, 1000, 500, seq(0.49, 1, 0, 0.5, 0.4));
    expect(d).toEqual({ visible: true, x: 700, y: -350, rotation: Math.PI, scale: 0.3 + 2.5 * 0.4 });
  });
});

describe('glitch', () => {
  it('flash: shown with probability intensity / 100', () => {
    expect(glitchFlash(50, seq(0.6)).visible).toBe(false);
    expect(glitchFlash(50, seq(0.4, 1, 0, 0.5))).toEqual({ visible: true, x: 50, y: -10, opacity: 0.4 });
  });

  it('rgb: red by chance, blue by the sine, blocks moved in 8 passes', () => {
    // n 50: m 200, p 0.5. Red shown (0.1 < 0.5) at x (1 - 0.5) × 200.
    const draws = [0.1, 1, 0.5, 0, /* blocks */ 0.1, 0.5, 1, /* pass 1 */ 0.9, 1, 0.9, /* passes 2..8 */ 0, 0, 0, 0, 0, 0, 0];
    const g = glitchRgb(50, 0, seq(...draws));
    expect(g.red).toEqual({ visible: true, x: 100, y: 0, opacity: 0.4 });
    expect(g.blue.visible).toBe(false); // sin(0) = 0 is not > 0.5
    expect(g.blocks.visible).toBe(true);
    expect(g.blocks.red).toEqual({ x: 375, opacity: 0.9 });
    expect(g.blocks.blue).toEqual({ x: -75, opacity: 1 });
  });
});

describe('effect clip time', () => {
  it('film_grain_dust at 3.2567 s asks for 3,256 ms', () => {
    expect(effectClipTimeMs(3.2567)).toBe(3256);
  });
});
