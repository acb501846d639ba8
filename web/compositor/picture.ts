// Decoding of the pictures the back end answers as data URLs.
import { LinearFilter, LinearMipmapLinearFilter, SRGBColorSpace, Texture } from 'three';
import type { Picture } from './types';

export type DecodedPicture = Picture & TexImageSource;
export type Decode = (dataUrl: string) => Promise<DecodedPicture | null>;

const BASE64_HEAD = /^data:([^;,]*);base64,/i;

/** Typed arrays with the engine's own base64 decoder, where it has one. */
type WithBase64 = { fromBase64?: (text: string) => Uint8Array<ArrayBuffer> };

/** The bytes of base64 text, straight into an array where the engine can; throws on text that is not base64. */
function base64Bytes(text: string): Uint8Array<ArrayBuffer> {
  const native = (Uint8Array as WithBase64).fromBase64?.(text);
  if (native) return native;
  const chars = atob(text);
  const bytes = new Uint8Array(chars.length);
  for (let i = 0; i < chars.length; i++) bytes[i] = chars.charCodeAt(i);
  return bytes;
}

/** The bytes of a data URL: base64 is decoded here, at once; any other form is read by a fetch. */
async function dataUrlBlob(dataUrl: string): Promise<Blob> {
  const head = BASE64_HEAD.exec(dataUrl);
  if (!head) return (await fetch(dataUrl)).blob();
  return new Blob([base64Bytes(dataUrl.slice(head[0].length))], { type: head[1] });
}

/**
 * Pictures are decoded straight into bitmaps, rows already bottom first as
 * textures take them, with their own colours and unpremultiplied alpha: the
 * texels are those an image element uploaded upside down would give, without
 * the decode and the row flip that such an upload makes on the page's thread.
 */
const BITMAP_OPTIONS: ImageBitmapOptions = { imageOrientation: 'flipY', premultiplyAlpha: 'none', colorSpaceConversion: 'none' };

/**
 * A JPEG has no alpha: every pixel is opaque, premultiplied or not, and the
 * engine uploads a premultiplied bitmap without a pass over its pixels.
 */
const OPAQUE_TYPE = /^image\/jpe?g$/i;
const OPAQUE_BITMAP_OPTIONS: ImageBitmapOptions = { ...BITMAP_OPTIONS, premultiplyAlpha: 'premultiply' };

/** The picture of a data URL, or null when it cannot be decoded. */
export async function decodePicture(dataUrl: string): Promise<DecodedPicture | null> {
  try {
    const blob = await dataUrlBlob(dataUrl);
    const bitmap = await createImageBitmap(blob, OPAQUE_TYPE.test(blob.type) ? OPAQUE_BITMAP_OPTIONS : BITMAP_OPTIONS);
    return bitmap.width > 0 && bitmap.height > 0 ? bitmap : null;
  } catch {
    return null;
  }
}

/** A new sRGB texture of a picture, uploaded at the next render (a bitmap's rows are in texture order already). */
export function pictureTexture(img: TexImageSource): Texture {
  const texture = new Texture(img);
  texture.colorSpace = SRGBColorSpace;
  if (typeof ImageBitmap !== 'undefined' && img instanceof ImageBitmap) texture.flipY = false;
  texture.needsUpdate = true;
  return texture;
}

/**
 * Shrunk below this share of its own size, a picture is drawn from mipmaps;
 * nearer to 1:1, or enlarged, linear filtering of the picture itself shows
 * the same and spares making the mipmaps at every upload.
 */
const MIPMAPS_BELOW = 0.5;

/**
 * Whether a picture drawn at `drawn` project pixels, turned `turnY` radians
 * about its vertical axis (which narrows it by the cosine), is shrunk enough
 * to need mipmaps.
 */
export function needsMipmaps(picture: Picture, drawn: { w: number; h: number }, turnY: number): boolean {
  const across = (drawn.w * Math.abs(Math.cos(turnY))) / picture.width;
  const down = drawn.h / picture.height;
  return Math.min(across, down) < MIPMAPS_BELOW;
}

/** Sets a new texture to be drawn with linear filtering and no mipmaps. */
export function withoutMipmaps(texture: Texture): Texture {
  texture.generateMipmaps = false;
  texture.minFilter = LinearFilter;
  return texture;
}

/**
 * Gives a texture mipmaps once it is drawn shrunk (it is uploaded again with
 * them, once); a texture that has them keeps them.
 */
export function mipmapWhenShrunk(texture: Texture, shrunk: boolean): void {
  if (!shrunk || texture.generateMipmaps) return;
  texture.generateMipmaps = true;
  texture.minFilter = LinearMipmapLinearFilter;
  texture.needsUpdate = true;
}
