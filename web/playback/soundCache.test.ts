import { describe, expect, it } from 'vitest';
import { DECODED_SOUND_BYTES, DecodedSounds, decodedBytes, forgetSound } from './soundCache';

function cache() {
  const loads: string[] = [];
  const sounds = new DecodedSounds(async (url) => {
    loads.push(url);
    return { url, length: 1, numberOfChannels: 1 } as unknown as AudioBuffer;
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

describe('the bound on decoded bytes', () => {
  // Each sound is mono with as many samples as its name says: 4 bytes a sample.
  function bounded(limit: number) {
    const loads: string[] = [];
    const sounds = new DecodedSounds(async (url) => {
      loads.push(url);
      return { length: Number(url.split('/').pop()), numberOfChannels: 1 } as AudioBuffer;
    }, limit);
    return { sounds, loads };
  }

  it.each([
    { name: 'keeps sounds up to the limit', limit: 100, asks: ['10', '15'], loads: ['10', '15'], bytes: 100 },
    { name: 'drops the sound used longest ago past the limit', limit: 100, asks: ['10', '10', '15', '5', '10'], loads: ['10', '15', '5', '10'], bytes: 60 },
    { name: 'a sound used again stays', limit: 100, asks: ['10', '5', '10', '15', '10', '5'], loads: ['10', '5', '15', '5'], bytes: 60 },
    { name: 'a sound larger than the limit is kept alone', limit: 100, asks: ['10', '40', '40', '10'], loads: ['10', '40', '10'], bytes: 40 },
  ])('$name', async ({ limit, asks, loads, bytes }) => {
    const r = bounded(limit);
    for (const url of asks) await r.sounds.get(`asset://${url}`);
    expect(r.loads.map((u) => u.slice('asset://'.length))).toEqual(loads);
    expect(r.sounds.bytes).toBe(bytes);
  });

  it('the default bound is 256 MiB of samples', () => {
    expect(DECODED_SOUND_BYTES).toBe(256 * 1024 * 1024);
    expect(decodedBytes({ length: 48_000, numberOfChannels: 2 })).toBe(384_000);
  });
});
