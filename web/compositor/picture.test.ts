import { afterEach, describe, expect, it, vi } from 'vitest';
import { decodePicture, pictureTexture } from './picture';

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

describe('decodePicture', () => {
  it('decodes the bytes of a base64 data URL into a bitmap with its rows in texture order', async () => {
    const seen = stubDecoder();
    const bytes = [0xff, 0xd8, 0x00, 0x7f, 0x80, 0xfe];
    const url = `data:image/jpeg;base64,${Buffer.from(bytes).toString('base64')}`;
    const picture = await decodePicture(url);
    expect(picture).toBeInstanceOf(FakeBitmap);
    expect(seen).toEqual([
      { bytes, type: 'image/jpeg', options: { imageOrientation: 'flipY', premultiplyAlpha: 'none', colorSpaceConversion: 'none' } },
    ]);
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
