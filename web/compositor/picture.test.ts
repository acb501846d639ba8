import { afterEach, describe, expect, it, vi } from 'vitest';
import { LinearFilter, LinearMipmapLinearFilter, Texture } from 'three';
import { decodePicture, mipmapWhenShrunk, needsMipmaps, pictureTexture, withoutMipmaps } from './picture';

class FakeBitmap {
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}
}

/** Decodes with a stand-in bitmap maker; answers what it was given. */
function stubDecoder(size = { width: 4, height: 2 }) {
  const seen: { bytes: number[]; type: string; options: ImageBitmapOptions | undefined }[] = [];
  vi.stubGlobal('ImageBitmap', FakeBitmap);
  vi.stubGlobal('createImageBitmap', async (blob: Blob, options?: ImageBitmapOptions) => {
    seen.push({ bytes: Array.from(new Uint8Array(await blob.arrayBuffer())), type: blob.type, options });
    if (blob.size === 0) throw new Error('empty');
    return new FakeBitmap(size.width, size.height);
  });
  return seen;
}

afterEach(() => vi.unstubAllGlobals());

/** Gives typed arrays an engine base64 decoder (as the web engine has) for one test; answers the texts it decoded. */
function stubEngineBase64(): string[] {
  const texts: string[] = [];
  const fromBase64 = (text: string) => {
    texts.push(text);
    if (!/^[A-Za-z0-9+/]*=*$/.test(text)) throw new SyntaxError('not base64');
    return new Uint8Array(Buffer.from(text, 'base64'));
  };
  Object.defineProperty(Uint8Array, 'fromBase64', { value: fromBase64, configurable: true });
  return texts;
}

afterEach(() => {
  delete (Uint8Array as { fromBase64?: unknown }).fromBase64;
});

describe('decodePicture', () => {
  // A JPEG is opaque: its premultiplied bitmap has the very same pixels (and uploads faster).
  it.each([
    ['a PNG, without an engine base64 decoder', 'image/png', false, 'none'],
    ["a PNG, with the engine's base64 decoder, which it uses", 'image/png', true, 'none'],
    ["a JPEG, with the engine's base64 decoder", 'image/jpeg', true, 'premultiply'],
    ['a JPEG named image/jpg', 'image/jpg', false, 'premultiply'],
  ])('decodes the bytes of a base64 data URL into a bitmap with its rows in texture order: %s', async (_what, type, engine, premultiplyAlpha) => {
    const texts = engine ? stubEngineBase64() : [];
    const seen = stubDecoder();
    const bytes = [0xff, 0xd8, 0x00, 0x7f, 0x80, 0xfe];
    const text = Buffer.from(bytes).toString('base64');
    const picture = await decodePicture(`data:${type};base64,${text}`);
    expect(picture).toBeInstanceOf(FakeBitmap);
    expect(seen).toEqual([{ bytes, type, options: { imageOrientation: 'flipY', premultiplyAlpha, colorSpaceConversion: 'none' } }]);
    expect(texts).toEqual(engine ? [text] : []);
  });

  it("answers null for text the engine's base64 decoder refuses", async () => {
    stubEngineBase64();
    stubDecoder();
    expect(await decodePicture('data:image/png;base64,@@@')).toBeNull();
  });

  it.each([
    ['text that is not base64', 'data:image/png;base64,@@@', { width: 4, height: 2 }],
    ['no bytes', 'data:image/png;base64,', { width: 4, height: 2 }],
    ['a picture without pixels', 'data:image/png;base64,AAAA', { width: 0, height: 0 }],
  ])('answers null for %s', async (_what, url, size) => {
    stubDecoder(size);
    expect(await decodePicture(url)).toBeNull();
  });
});

describe('pictureTexture', () => {
  it('turns an image element upside down on upload, not a bitmap (decoded that way already)', () => {
    vi.stubGlobal('ImageBitmap', FakeBitmap);
    expect(pictureTexture(new FakeBitmap(2, 2) as unknown as ImageBitmap).flipY).toBe(false);
    expect(pictureTexture({ width: 2, height: 2 } as unknown as HTMLImageElement).flipY).toBe(true);
  });
});

describe('needsMipmaps', () => {
  const hd = { width: 1920, height: 1080 };
  it.each([
    ['drawn 1:1', hd, { w: 1920, h: 1080 }, 0, false],
    ['enlarged', { width: 640, height: 360 }, { w: 1920, h: 1080 }, 0, false],
    ['drawn at half its size', hd, { w: 960, h: 540 }, 0, false],
    ['drawn at a third of its size', hd, { w: 640, h: 360 }, 0, true],
    ['a 4K picture drawn at a quarter of its width', { width: 3840, height: 2160 }, { w: 960, h: 540 }, 0, true],
    ['squeezed in height only', hd, { w: 1920, h: 400 }, 0, true],
    ['turned 30° about its vertical axis', hd, { w: 1920, h: 1080 }, Math.PI / 6, false],
    ['turned 70° about its vertical axis, seen edge-on', hd, { w: 1920, h: 1080 }, (70 * Math.PI) / 180, true],
  ])('%s: %s', (_what, picture, drawn, turnY, want) => {
    expect(needsMipmaps(picture, drawn, turnY)).toBe(want);
  });
});

describe('mipmapWhenShrunk', () => {
  it('a texture drawn near 1:1 is made without mipmaps; shrunk, it gets them and is uploaded again, once', () => {
    const texture = withoutMipmaps(new Texture({ width: 2, height: 2 } as unknown as HTMLImageElement));
    expect([texture.generateMipmaps, texture.minFilter]).toEqual([false, LinearFilter]);
    mipmapWhenShrunk(texture, false);
    const uploaded = texture.version;
    expect([texture.generateMipmaps, uploaded]).toEqual([false, 0]);
    mipmapWhenShrunk(texture, true);
    expect([texture.generateMipmaps, texture.minFilter, texture.version]).toEqual([true, LinearMipmapLinearFilter, 1]);
    mipmapWhenShrunk(texture, true);
    mipmapWhenShrunk(texture, false);
    expect([texture.generateMipmaps, texture.version]).toEqual([true, 1]);
  });
});
