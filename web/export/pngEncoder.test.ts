import { PNG } from 'pngjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { base64, crc32, encodePng, pngDataUrl } from './pngEncoder';

/** Deterministic pseudo-random bytes (xorshift32). */
function noise(length: number, seed: number): Uint8Array {
  const out = new Uint8Array(length);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < length; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i] = x & 0xff;
  }
  return out;
}

function filled(width: number, height: number, rgba: [number, number, number, number]): Uint8Array {
  const out = new Uint8Array(width * height * 4);
  for (let i = 0; i < out.length; i++) out[i] = rgba[i % 4];
  return out;
}

/** Rows in the opposite order, as a GL read-back gives them. */
function upsideDown(pixels: Uint8Array, width: number, height: number): Uint8Array {
  const out = new Uint8Array(pixels.length);
  const stride = width * 4;
  for (let y = 0; y < height; y++) out.set(pixels.subarray(y * stride, (y + 1) * stride), (height - 1 - y) * stride);
  return out;
}

function decode(png: Uint8Array) {
  const img = PNG.sync.read(Buffer.from(png));
  return { width: img.width, height: img.height, pixels: new Uint8Array(img.data) };
}

const images: Array<[string, number, number, Uint8Array]> = [
  ['1x1 opaque', 1, 1, new Uint8Array([12, 34, 56, 255])],
  ['1x1 fully transparent with colour', 1, 1, new Uint8Array([200, 100, 50, 0])],
  ['odd width 3x2', 3, 2, noise(3 * 2 * 4, 7)],
  ['odd width 7x5', 7, 5, noise(7 * 5 * 4, 11)],
  ['odd width 1921x3', 1921, 3, noise(1921 * 3 * 4, 13)],
  ['tall 1x9', 1, 9, noise(9 * 4, 17)],
  ['alpha 255 everywhere', 5, 4, filled(5, 4, [255, 0, 128, 255])],
  ['alpha 0 everywhere', 5, 4, filled(5, 4, [9, 8, 7, 0])],
  ['320x240 noise', 320, 240, noise(320 * 240 * 4, 42)],
];

describe('encodePng', () => {
  it.each(images)('%s decodes to the exact pixels, top row first or bottom row first', async (_, w, h, pixels) => {
    const top = decode(await encodePng(pixels, w, h));
    expect([top.width, top.height]).toEqual([w, h]);
    expect(Buffer.from(top.pixels).equals(Buffer.from(pixels))).toBe(true);

    const flipped = decode(await encodePng(upsideDown(pixels, w, h), w, h, { bottomUp: true }));
    expect(Buffer.from(flipped.pixels).equals(Buffer.from(pixels))).toBe(true);
  });

  it('writes an 8-bit RGBA header without interlace and leaves the input untouched', async () => {
    const pixels = noise(6 * 3 * 4, 3);
    const before = pixels.slice();
    const png = await encodePng(pixels, 6, 3);
    const meta = PNG.sync.read(Buffer.from(png));
    expect(meta).toMatchObject({ width: 6, height: 3, depth: 8, colorType: 6, interlace: false });
    expect(pixels).toEqual(before);
  });

  describe('holding no frame bytes in objects only a collection frees', () => {
    afterEach(() => {
      vi.unstubAllGlobals();
    });

    // A Blob's or a Response's bytes live outside the script heap (a Blob's
    // also in the network process) until a collection: one per frame made
    // a long export's memory grow with its length.
    it.each(['Blob', 'Response'])('encodes without making a %s', async (name) => {
      vi.stubGlobal(name, function refused() {
        throw new Error(`${name} made`);
      });
      const pixels = noise(64 * 48 * 4, 5);
      expect(Buffer.from(decode(await encodePng(pixels, 64, 48)).pixels).equals(Buffer.from(pixels))).toBe(true);
    });
  });

  it.each([
    [0, 1, 0],
    [2, 2, 2 * 2 * 4 - 1],
    [1.5, 1, 6],
  ])('refuses %s x %s with %s bytes', async (w, h, n) => {
    await expect(encodePng(new Uint8Array(n), w, h)).rejects.toThrow(RangeError);
  });
});

describe('pngDataUrl and its parts', () => {
  it('gives a complete PNG data URL', async () => {
    const pixels = noise(33 * 17 * 4, 5);
    const url = await pngDataUrl(pixels, 33, 17);
    expect(url.startsWith('data:image/png;base64,')).toBe(true);
    const png = Buffer.from(url.slice('data:image/png;base64,'.length), 'base64');
    expect(Buffer.from(decode(png).pixels).equals(Buffer.from(pixels))).toBe(true);
  });

  it.each([0, 1, 2, 3, 4, 5, 1000, 1001, 1002])('base64 of %s bytes matches the standard form', (n) => {
    const bytes = noise(n, n + 1);
    expect(base64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });

  it('crc32 of the standard check string', () => {
    expect(crc32(new TextEncoder().encode('123456789'))).toBe(0xcbf43926);
    expect(crc32(new TextEncoder().encode('xx123456789yy'), 2, 11)).toBe(0xcbf43926);
  });
});
