// What picture each visual layer of an instant needs, and fetching them all
// from the back end in parallel.
import { getSourceElapsed } from '../playback/clipAudio';
import type { Clip } from '../model/types';
import { decodePicture } from './picture';
import type { Decode, DecodedPicture } from './picture';
import { LruCache } from '../model/lruCache';
import type { Invoke } from '../bridge/commands';
import type { LayerFrame, RenderContext } from './types';

const AUDIO_NAME = /\.(mp3|wav|ogg|aac|m4a|flac)$/i;
const IMAGE_NAME = /\.(jpg|jpeg|png|webp)$/i;

export type LayerRequest =
  | { kind: 'none' }
  | { kind: 'text' }
  | { kind: 'image'; path: string }
  | { kind: 'video'; path: string; timeMs: number };

/**
 * Source milliseconds of a clip at timeline time `time`, rounded down to the
 * millisecond, so that the draws of nearby instants share one grab. A grab
 * shows the frame on display at the time it is given, a frame that starts
 * within a millisecond after it included: rounded down, an instant on a
 * frame's timestamp (2/30 s = 66.67 ms asked as 66 ms) still takes that frame.
 */
export function sourceTimeMs(clip: Clip, time: number): number {
  return grabTimeMs(getSourceElapsed(time - clip.start, clip) + (clip.beginmoment || 0));
}

/** The `timeMs` of a grab of the source picture at `seconds` (see above). */
export function grabTimeMs(seconds: number): number {
  return Math.floor(seconds * 1000);
}

/**
 * The request that gives a clip's picture at `time`. A text clip is always
 * drawn as text, whatever its text reads; for any other clip the name
 * decides (sound files give no layer, image names are read as images) and
 * anything else is a video frame.
 */
export function layerRequest(clip: Clip, time: number, projectFolder: string | null): LayerRequest {
  if (clip.type === 'text') return { kind: 'text' };
  const name = clip.name ?? '';
  if (AUDIO_NAME.test(name)) return { kind: 'none' };
  const path = `${projectFolder}/videos/${name}`;
  if (IMAGE_NAME.test(name)) return { kind: 'image', path };
  return { kind: 'video', path, timeMs: sourceTimeMs(clip, time) };
}

/** The clips of `topClips` drawn at `time`, bottom layer first (a clip's end is not drawn). */
export function clipsDrawnAt(topClips: readonly Clip[], time: number): Clip[] {
  const out: Clip[] = [];
  for (let i = topClips.length - 1; i >= 0; i--) {
    const c = topClips[i];
    if (c.start <= time && time < c.start + c.duration) out.push(c);
  }
  return out;
}

const UNDECODABLE = Symbol('undecodable');

/** A grabbed picture, or why there is none (the grab's error, or UNDECODABLE). */
type Grab = DecodedPicture | { missing: unknown };
/** Pictures by request, shared by the layers (and the draws) that ask for the same one. */
export type PictureCache = LruCache<string, Promise<Grab>>;

/** How many pictures the monitor keeps between draws. */
const PICTURE_CACHE_SIZE = 4;

export function newPictureCache(limit = PICTURE_CACHE_SIZE): PictureCache {
  return new LruCache(limit);
}

function requestKey(req: LayerRequest & { path: string }): string {
  return req.kind === 'video' ? `video|${req.path}|${req.timeMs}` : `image|${req.path}`;
}

async function grab(req: LayerRequest & { path: string }, invoke: Invoke, decode: Decode): Promise<Grab> {
  let url: unknown;
  try {
    url =
      req.kind === 'video'
        ? await invoke('get_video_frame', { path: req.path, timeMs: req.timeMs })
        : await invoke('get_image_data', { path: req.path });
  } catch (err) {
    return { missing: String(err) };
  }
  return (await decode(String(url))) ?? { missing: UNDECODABLE };
}

/** The picture of a request, through the cache; a missing picture is asked for again next time. */
function cachedGrab(req: LayerRequest & { path: string }, invoke: Invoke, decode: Decode, cache: PictureCache): Promise<Grab> {
  const key = requestKey(req);
  let p = cache.get(key);
  if (!p) {
    const made = grab(req, invoke, decode);
    made.then((g) => {
      if ('missing' in g && cache.get(key) === made) cache.delete(key);
    });
    cache.set(key, made);
    p = made;
  }
  return p;
}

async function fetchOne(clip: Clip, time: number, folder: string | null, invoke: Invoke, decode: Decode, cache: PictureCache): Promise<LayerFrame | null> {
  const req = layerRequest(clip, time, folder);
  if (req.kind === 'none') return null;
  if (req.kind === 'text') return { id: clip.id, img: null, clip };
  const got = await cachedGrab(req, invoke, decode, cache);
  if ('missing' in got) {
    const head = `Layer left out: clip ${clip.id} ("${clip.name}")`;
    if (got.missing === UNDECODABLE) console.warn(`${head}: the picture could not be decoded`);
    else console.warn(`${head}:`, got.missing);
    return null;
  }
  return { id: clip.id, img: got, clip };
}

/**
 * The layer frames of an instant, bottom layer first, whatever order the
 * requests finish in. A layer whose picture cannot be had is left out, with
 * a warning naming the clip. Layers asking for the same picture share one
 * grab (and one decoded picture); `cache` carries pictures from one call to
 * the next (by default nothing is kept past the call).
 */
export async function fetchLayerFrames(
  time: number,
  context: Pick<RenderContext, 'topClips' | 'currentProjectPath' | 'invoke'>,
  decode: Decode = decodePicture,
  cache: PictureCache = newPictureCache(Number.POSITIVE_INFINITY),
): Promise<LayerFrame[]> {
  const top = context.topClips.current;
  if (!top) return [];
  const results = await Promise.all(
    clipsDrawnAt(top, time).map((c) => fetchOne(c, time, context.currentProjectPath, context.invoke, decode, cache)),
  );
  return results.filter((f): f is LayerFrame => f !== null);
}
