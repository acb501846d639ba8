// Timeline thumbnails at the size a clip block shows them. The back end
// writes each thumbnail at the video's own size (a 1080p still decodes to
// 8 MB), while a block shows it a few dozen pixels high, and every trim
// makes a new still of the window's last frame. Each still is decoded once,
// drawn down to `THUMB_PICTURE_HEIGHT` pixels and kept as a small JPEG data
// URL, shared by every block that shows it; the big decoded picture goes at
// once. A still that cannot be made small keeps its own URL.
import { LruCache } from '../model/lruCache';
import { onDocumentLoaded } from '../editor/store';

/** The height a thumbnail is drawn down to: a block's picture at three device pixels per pixel. */
export const THUMB_PICTURE_HEIGHT = 160;
/** How many small stills are kept for blocks that ask for them again. */
const KEPT_PICTURES = 256;

/** Makes the picture at `url` at most `height` pixels high; answers its new URL. */
export type Shrink = (url: string, height: number) => Promise<string>;

/** Small stills by the URL of their full-size file, made once each. */
export class SmallThumbs {
  private readonly byUrl = new LruCache<string, Promise<string>>(KEPT_PICTURES);

  constructor(private readonly shrink: Shrink) {}

  /** The small still of `url` (null stays null); its own URL when it cannot be made small. */
  readonly of = (url: string | null): Promise<string | null> => {
    if (url === null) return Promise.resolve(null);
    let small = this.byUrl.get(url);
    if (!small) {
      small = this.shrink(url, THUMB_PICTURE_HEIGHT).catch(() => url);
      this.byUrl.set(url, small);
    }
    return small;
  };

  /** Forgets every still (a document was loaded: its thumbnails start afresh). */
  clear(): void {
    this.byUrl.clear();
  }
}

/** The picture at `url` drawn down to `height` pixels as a JPEG data URL; the URL itself when it is no higher. */
async function shrinkPicture(url: string, height: number): Promise<string> {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  const bitmap = await createImageBitmap(await res.blob());
  try {
    if (bitmap.height <= height) return url;
    const canvas = document.createElement('canvas');
    canvas.height = height;
    canvas.width = Math.max(1, Math.round((bitmap.width * height) / bitmap.height));
    const ctx = canvas.getContext('2d');
    if (!ctx) return url;
    ctx.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
    const small = canvas.toDataURL('image/jpeg', 0.85);
    canvas.width = 0;
    canvas.height = 0;
    return small;
  } finally {
    bitmap.close();
  }
}

const pageThumbs = new SmallThumbs(shrinkPicture);
onDocumentLoaded(() => pageThumbs.clear());

/** The timeline's picture of the thumbnail at `url`. */
export const timelineThumbPicture = pageThumbs.of;
