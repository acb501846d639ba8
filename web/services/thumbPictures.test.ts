import { describe, expect, it, vi } from 'vitest';
import { SmallThumbs, THUMB_PICTURE_HEIGHT } from './thumbPictures';

function world(fails: string[] = []) {
  const shrink = vi.fn(async (url: string, height: number) => {
    if (fails.includes(url)) throw new Error('undecodable');
    return `small:${height}:${url}`;
  });
  return { shrink, thumbs: new SmallThumbs(shrink) };
}

describe('SmallThumbs', () => {
  it.each([
    ['a still is drawn down to the block picture height', 'asset://a.png', `small:${THUMB_PICTURE_HEIGHT}:asset://a.png`],
    ['a still that cannot be made small keeps its own URL', 'asset://bad.png', 'asset://bad.png'],
    ['no thumbnail stays none', null, null],
  ])('%s', async (_, url, shown) => {
    const w = world(['asset://bad.png']);
    expect(await w.thumbs.of(url)).toBe(shown);
  });

  it('makes each still once for every block that shows it, and afresh after a document is loaded', async () => {
    const w = world();
    await Promise.all([w.thumbs.of('asset://a.png'), w.thumbs.of('asset://a.png'), w.thumbs.of('asset://b.png')]);
    await w.thumbs.of('asset://a.png');
    expect(w.shrink.mock.calls.map(([url]) => url)).toEqual(['asset://a.png', 'asset://b.png']);
    w.thumbs.clear();
    await w.thumbs.of('asset://a.png');
    expect(w.shrink).toHaveBeenCalledTimes(3);
  });
});
