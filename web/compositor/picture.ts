// Decoding of the pictures the back end answers as data URLs.
import { SRGBColorSpace, Texture } from 'three';
import type { Picture } from './types';

export type DecodedPicture = Picture & TexImageSource;
export type Decode = (dataUrl: string) => Promise<DecodedPicture | null>;

/** The picture of a data URL, or null when it cannot be decoded. */
export async function decodePicture(dataUrl: string): Promise<DecodedPicture | null> {
  const img = new Image();
  img.src = dataUrl;
  try {
    await img.decode();
  } catch {
    return null;
  }
  return img.naturalWidth > 0 && img.naturalHeight > 0 ? img : null;
}

/** A new sRGB texture of a picture, uploaded at the next render. */
export function pictureTexture(img: TexImageSource): Texture {
  const texture = new Texture(img);
  texture.colorSpace = SRGBColorSpace;
  texture.needsUpdate = true;
  return texture;
}
