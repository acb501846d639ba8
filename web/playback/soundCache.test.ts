import { describe, expect, it } from 'vitest';
import { DecodedSounds, forgetSound } from './soundCache';

function cache() {
  const loads: string[] = [];
  const sounds = new DecodedSounds(async (url) => {
    loads.push(url);
    return { url } as unknown as AudioBuffer;
  });
  return { sounds, loads };
}

describe('decoded sounds', () => {
  it('decodes a URL once while it is kept', async () => {
    const { sounds, loads } = cache();
    await sounds.get('asset://a.mp3');
    await sounds.get('asset://a.mp3');
    expect(loads).toEqual(['asset://a.mp3']);
  });

  it('a replaced file is decoded afresh, under a new URL, in every cache', async () => {
    const one = cache();
    const two = cache();
    await one.sounds.get('asset://same.mp3');
    await two.sounds.get('asset://same.mp3');
    await one.sounds.get('asset://other.mp3');
    forgetSound('asset://same.mp3');
    await one.sounds.get('asset://same.mp3');
    await two.sounds.get('asset://same.mp3');
    await one.sounds.get('asset://other.mp3');
    expect(one.loads).toEqual(['asset://same.mp3', 'asset://other.mp3', 'asset://same.mp3?v=1']);
    expect(two.loads).toEqual(['asset://same.mp3', 'asset://same.mp3?v=1']);
  });
});
