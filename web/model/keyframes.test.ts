import { describe, expect, it } from 'vitest';
import {
  applyFades,
  applySpeedRetiming,
  getGapToNextClip,
  getInterpolatedValueWithFades,
  integrateSpeed,
  invertSpeedIntegral,
  laneToSpeed,
  laneToVolume,
  laneToZoom,
  retimeKeyframes,
  speedPointsOf,
  speedToLane,
  updateKeyframes,
  volumeToLane,
  zoomToLane,
} from './keyframes';
import type { Clip, ClipKeyframes, Keyframe, SpeedPoint } from './types';
import { clipFactory } from './testClips';

const clip = clipFactory({ maxduration: 60 });

function key<V>(time: number, value: V, id = `k${time}`): Keyframe<V> {
  return { id, time, value };
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('applyFades', () => {
  it.each([
    // fades, property, value, local time, expected
    [{ fadein: 2 }, 'opacity', 1, 1, 0.5],
    [{ fadein: 2 }, 'opacity', 1, 2, 1],
    [{ fadein: 2 }, 'opacity', 0.8, 0, 0],
    [{ fadein: 2 }, 'opacity', 1, -1, 0], // before the clip: clamped
    [{ fadeout: 4 }, 'opacity', 1, 8, 0.5],
    [{ fadeout: 4 }, 'opacity', 1, 10, 0],
    [{ fadeout: 4 }, 'opacity', 1, 12, 0], // after the clip: clamped
    [{ fadeout: 4 }, 'opacity', 1, 6, 1],
    [{ fadein: 6, fadeout: 6 }, 'opacity', 1, 5, 5 / 6], // overlap: fade-in wins
    [{ fadein: 6, fadeout: 6 }, 'opacity', 1, 7, 0.5], // past the fade-in: fade-out
    [{ fadein: 0, fadeout: 0 }, 'opacity', 0.7, 0, 0.7],
    [{ fadein: 2 }, 'volume', 0, 1, 0], // video fades leave the volume alone
    [{ fadeinAudio: 2 }, 'volume', 0, 0, -100],
    [{ fadeinAudio: 2 }, 'volume', 6, 1, 6 + 20 * Math.log10(0.5)],
    [{ fadeinAudio: 2 }, 'volume', -90, 0.2, -100], // -90 - 20 dB floored
    [{ fadeinAudio: 2 }, 'volume', -30, 2, -30],
    [{ fadeoutAudio: 2 }, 'volume', 0, 9, 20 * Math.log10(0.5)],
    [{ fadeinAudio: 2 }, 'opacity', 1, 1, 1], // audio fades leave opacity alone
    [{ fadein: 2 }, 'zoom', 3, 0, 3],
    [{ fadein: 2, fadeinAudio: 2 }, 'speed', 2, 0, 2],
  ] as const)('%j %s %s at %s gives %s', (fades, property, value, t, expected) => {
    const c = clip(fades as Partial<Clip>);
    expect(applyFades(value, t, c, property)).toBeCloseTo(expected, 10);
  });

  it('fades in volume by -6.0206 dB at half way', () => {
    expect(applyFades(0, 1, clip({ fadeinAudio: 2 }), 'volume')).toBeCloseTo(-6.0206, 4);
  });

  it('passes object values through', () => {
    const v = { x: 1, y: 2 };
    expect(applyFades(v, 0, clip({ fadein: 2 }), 'position')).toBe(v);
  });
});

describe('getInterpolatedValueWithFades', () => {
  it.each([
    ['volume', 0],
    ['zoom', 1],
    ['speed', 1],
    ['opacity', 1],
    ['position', { x: 0, y: 0 }],
    ['rotation3d', { rot: 0, rot3d: 0 }],
    ['unknown', 0],
  ])('without keys %s is %j', (property, expected) => {
    expect(getInterpolatedValueWithFades(3, clip(), property)).toEqual(expected);
    expect(getInterpolatedValueWithFades(3, clip({ keyframes: { zoom: [] } }), property)).toEqual(
      expected,
    );
  });

  const volume = clip({ start: 10, keyframes: { volume: [key(0, 0), key(4, -12)] } });
  it.each([
    [12, -6], // 2 s into the clip
    [19, -12], // held after the last key
    [9, 0], // held before the first key (before the clip)
    [10, 0],
    [14, -12],
    [11, -3],
  ])('volume keys 0 dB at 0 s and -12 dB at 4 s: at %s s gives %s', (time, expected) => {
    expect(getInterpolatedValueWithFades(time, volume, 'volume')).toBeCloseTo(expected, 10);
  });

  it('sorts a copy of unsorted keys and leaves the stored list alone', () => {
    const list = [key(4, 3), key(0, 1), key(2, 5)];
    const c = clip({ keyframes: { zoom: list } });
    expect(getInterpolatedValueWithFades(1, c, 'zoom')).toBeCloseTo(3, 10);
    expect(getInterpolatedValueWithFades(3, c, 'zoom')).toBeCloseTo(4, 10);
    expect(list.map((k) => k.time)).toEqual([4, 0, 2]);
  });

  it('orders a key list grown in place after it was first evaluated', () => {
    const list = [key(0, 0), key(4, 8)];
    const c = clip({ keyframes: { zoom: list } });
    expect(getInterpolatedValueWithFades(2, c, 'zoom')).toBeCloseTo(4, 10);
    list.push(key(1, 10));
    expect(getInterpolatedValueWithFades(0.5, c, 'zoom')).toBeCloseTo(5, 10);
    expect(getInterpolatedValueWithFades(2, c, 'zoom')).toBeCloseTo(10 - 2 / 3, 10);
  });

  it('interpolates position and rotation3d member by member', () => {
    const c = clip({
      keyframes: {
        position: [key(0, { x: 0, y: 100 }), key(2, { x: 50, y: -100 })],
        rotation3d: [key(0, { rot: 90 } as never), key(4, { rot3d: 40 } as never)],
      },
    });
    expect(getInterpolatedValueWithFades(1, c, 'position')).toEqual({ x: 25, y: 0 });
    // a missing member counts as 0
    expect(getInterpolatedValueWithFades(1, c, 'rotation3d')).toEqual({ rot: 67.5, rot3d: 10 });
  });

  it('uses the first pair that encloses the time, with equal times giving fraction 0', () => {
    const c = clip({ keyframes: { zoom: [key(0, 1), key(2, 3, 'a'), key(2, 7, 'b'), key(4, 9)] } });
    expect(getInterpolatedValueWithFades(1, c, 'zoom')).toBeCloseTo(2, 10);
    expect(getInterpolatedValueWithFades(2, c, 'zoom')).toBe(3);
    expect(getInterpolatedValueWithFades(3, c, 'zoom')).toBeCloseTo(8, 10);
  });

  it('turns stored values into numbers between keys', () => {
    const c = clip({ keyframes: { opacity: [key(0, '0' as never), key(2, '1' as never)] } });
    expect(getInterpolatedValueWithFades(1, c, 'opacity')).toBe(0.5);
  });

  it('applies the fades after interpolation', () => {
    const c = clip({ fadein: 2, keyframes: { opacity: [key(0, 0.5), key(4, 1)] } });
    // value 0.625 at 1 s, fade factor 0.5
    expect(getInterpolatedValueWithFades(1, c, 'opacity')).toBeCloseTo(0.3125, 10);
    const v = clip({ fadeinAudio: 2, keyframes: { volume: [key(0, 5)] } });
    expect(getInterpolatedValueWithFades(1, v, 'volume')).toBeCloseTo(5 + 20 * Math.log10(0.5), 10);
    expect(getInterpolatedValueWithFades(0, v, 'volume')).toBe(-100);
  });

  it.each([
    ['a time that is not a number, one key', NaN, [key(2, 5)], 5],
    ['a time that is not a number, two keys', NaN, [key(0, 5), key(4, 9)], 5],
    ['a single key without a time', 3, [{ id: 'k', value: 5 }], 5],
    ['a single key with a time that is not a number', 3, [{ id: 'k', time: NaN, value: 5 }], 5],
  ])('%s holds a key value instead of failing', (_label, time, keys, expected) => {
    const c = clip({ keyframes: { zoom: keys as Keyframe<number>[] } });
    expect(getInterpolatedValueWithFades(time, c, 'zoom')).toBe(expected);
  });

  it.each([
    ['position', 'before the first key', -1, { x: 1, y: 2 }],
    ['position', 'after the last key', 9, { x: 3, y: 4 }],
    ['rotation3d', 'before the first key', -1, { rot: 10, rot3d: 20 }],
    ['rotation3d', 'after the last key', 9, { rot: 30, rot3d: 40 }],
  ])('a held %s value %s is a copy of the stored key', (property, _where, time, expected) => {
    const values =
      property === 'position'
        ? [{ x: 1, y: 2 }, { x: 3, y: 4 }]
        : [{ rot: 10, rot3d: 20 }, { rot: 30, rot3d: 40 }];
    const keys = [key(0, values[0]), key(4, values[1])];
    const c = clip({ keyframes: { [property]: keys } as ClipKeyframes });
    const got = getInterpolatedValueWithFades(time, c, property) as unknown as Record<string, number>;
    expect(got).toEqual(expected);
    expect(values).not.toContain(got);
    for (const k of Object.keys(got)) got[k] = 99;
    expect(keys.map((k) => k.value)).toEqual(values.map((v) => ({ ...v })));
    expect(getInterpolatedValueWithFades(time, c, property)).toEqual(expected);
  });

  it('a held value with a single object key is a copy too', () => {
    const stored = { x: 7, y: 8 };
    const c = clip({ keyframes: { position: [key(1, stored)] } });
    const got = getInterpolatedValueWithFades(5, c, 'position');
    expect(got).toEqual(stored);
    expect(got).not.toBe(stored);
  });
});

describe('integrateSpeed and invertSpeedIntegral', () => {
  const ramp: SpeedPoint[] = [
    { time: 0, value: 1 },
    { time: 2, value: 3 },
  ];
  const single: SpeedPoint[] = [{ time: 5, value: 2 }];

  it.each([
    ['no keys', undefined, 3.5, 3.5],
    ['empty keys', [], -2, -2],
    ['ramp at 2 s', ramp, 2, 4],
    ['ramp at 3 s (constant after the last key)', ramp, 3, 7],
    ['ramp at 1 s', ramp, 1, 1.5],
    ['ramp at 0', ramp, 0, 0],
    ['ramp before 0', ramp, -1, 0],
    ['single key is constant everywhere', single, 1, 2],
    ['single key past its time', single, 7, 14],
    ['unsorted keys', [ramp[1], ramp[0]], 3, 7],
    [
      'equal key times add nothing between them',
      [
        { time: 0, value: 1 },
        { time: 2, value: 1 },
        { time: 2, value: 3 },
        { time: 4, value: 3 },
      ],
      4,
      2 + 6,
    ],
    [
      'all keys at one time',
      [
        { time: 1, value: 2 },
        { time: 1, value: 4 },
      ],
      3,
      2 + 8,
    ],
    [
      'keys below 0 integrate from their own time',
      [
        { time: -2, value: 1 },
        { time: 2, value: 1 },
      ],
      0,
      2,
    ],
  ] as const)('integrateSpeed, %s', (_name, keys, t, expected) => {
    const r = integrateSpeed(t, keys as readonly SpeedPoint[] | undefined);
    expect(Number.isFinite(r)).toBe(true);
    expect(r).toBeCloseTo(expected, 10);
  });

  it.each([
    ['no keys', undefined, 7, 7],
    ['ramp', ramp, 7, 3],
    ['ramp inside the ramp', ramp, 1.5, 1],
    ['constant 0.5', [{ time: 0, value: 0.5 }], 10, 20],
    ['constant 2', [{ time: 0, value: 2 }], 10, 5],
    ['zero', ramp, 0, 0],
  ] as const)('invertSpeedIntegral %s of %s is %s', (_n, keys, s, expected) => {
    const t = invertSpeedIntegral(s, keys as readonly SpeedPoint[] | undefined);
    expect(Math.abs(t - expected)).toBeLessThan(1e-4);
    if (keys) expect(Math.abs(integrateSpeed(t, keys) - s)).toBeLessThan(1e-4);
  });

  it('returns the middle of the bounds after 64 steps when it never comes close', () => {
    // speed 0.01 for 10 s of source needs 1000 s, beyond the bound of 200 s
    const t = invertSpeedIntegral(10, [{ time: 0, value: 0.01 }]);
    expect(t).toBeCloseTo(200, 6);
  });

  it('takes the numeric speed keys of a clip sorted by time', () => {
    const c = clip({ keyframes: { speed: [key(2, '3' as never), key(0, 1)] } });
    expect(speedPointsOf(c)).toEqual([
      { time: 0, value: 1 },
      { time: 2, value: 3 },
    ]);
    expect(speedPointsOf(clip())).toEqual([]);
  });

  it('gives the same numeric curve for the same stored speed list', () => {
    const speed = [key(0, 1), key(2, 3)];
    const a = speedPointsOf(clip({ keyframes: { speed } }));
    expect(speedPointsOf(clip({ id: 'other', keyframes: { speed } }))).toBe(a);
    const replaced = speedPointsOf(clip({ keyframes: { speed: [key(0, 1), key(2, 5)] } }));
    expect(replaced[1].value).toBe(5);
  });
});

describe('retiming', () => {
  const half: SpeedPoint[] = [{ time: 0, value: 0.5 }];

  it('moves the other keys to their timeline times and keeps their source times', () => {
    const kf: ClipKeyframes = {
      opacity: [key(1, 0.5)],
      volume: [{ id: 'v', time: 9, value: 0, originalTime: 2 }],
      position: [key(3, { x: 1, y: 2 })],
      rotation3d: [key(4, { rot: 1, rot3d: 2 })],
      zoom: [],
      speed: [key(0, 0.5)],
    };
    const out = retimeKeyframes(kf, half);
    expect(out).not.toBe(kf);
    expect(out.opacity![0]).toMatchObject({ originalTime: 1, value: 0.5, id: 'k1' });
    expect(out.opacity![0].time).toBeCloseTo(2, 3);
    expect(out.volume![0].originalTime).toBe(2);
    expect(out.volume![0].time).toBeCloseTo(4, 3);
    expect(out.position![0].time).toBeCloseTo(6, 3);
    expect(out.rotation3d![0].time).toBeCloseTo(8, 3);
    expect(out.zoom).toBe(kf.zoom);
    expect(out.speed).toBe(kf.speed);
    // nothing stored in the input
    expect(kf.opacity![0]).toEqual(key(1, 0.5));
  });

  it('measures the gap to the next clip on the same track', () => {
    const a = clip({ id: 'a', start: 5 });
    const clips = [
      a,
      clip({ id: 'b', start: 30 }),
      clip({ id: 'c', start: 12 }),
      clip({ id: 'd', start: 7, trackId: 1 }),
      clip({ id: 'e', start: 2 }),
    ];
    expect(getGapToNextClip(a, clips)).toBe(7);
    expect(getGapToNextClip(clip({ id: 'b', start: 30 }), clips)).toBe(7200);
  });

  it.each([
    ['no next clip: slowed to twice the length', [], 20],
    ['next clip at 14 s bounds the length', [clip({ id: 'n', start: 14 })], 14],
    ['next clip at 30 s is far enough', [clip({ id: 'n', start: 30 })], 20],
    ['a clip on another track does not bound it', [clip({ id: 'n', start: 14, trackId: 3 })], 20],
  ])('applySpeedRetiming: %s', (_n, others, expected) => {
    const c = clip({
      originalduration: 10,
      keyframes: { speed: [key(0, 0.5)], opacity: [key(2, 1)] },
    });
    const clips = [c, ...others];
    const out = applySpeedRetiming(clips, c);
    expect(out).not.toBe(clips);
    expect(out[0].duration).toBeCloseTo(expected, 3);
    expect(out[0].keyframes!.opacity![0].time).toBeCloseTo(4, 3);
    expect(out.slice(1)).toEqual(others);
    expect(c.duration).toBe(10); // the original is untouched
  });

  it('shrinks a sped-up clip', () => {
    const c = clip({ originalduration: 10, keyframes: { speed: [key(0, 2)] } });
    expect(applySpeedRetiming([c], c)[0].duration).toBeCloseTo(5, 3);
  });

  it('uses the speed keys of the clip passed in and the rest from the list', () => {
    const inList = clip({ originalduration: 8, keyframes: { zoom: [key(1, 2)] } });
    const passed = clip({ keyframes: { speed: [key(0, 2)] } });
    const out = applySpeedRetiming([inList], passed);
    expect(out[0].duration).toBeCloseTo(4, 3);
    expect(out[0].keyframes!.speed).toBeUndefined();
    expect(out[0].keyframes!.zoom![0].time).toBeCloseTo(0.5, 3);
  });

  it.each([
    ['no speed keys', clip({ keyframes: { zoom: [key(1, 2)] } })],
    ['empty speed list', clip({ keyframes: { speed: [] } })],
  ])('does nothing with %s', (_n, c) => {
    const clips = [c];
    expect(applySpeedRetiming(clips, c)).toBe(clips);
  });

  it('leaves a list clip without a keyframes object alone', () => {
    const inList = clip();
    const clips = [inList];
    expect(applySpeedRetiming(clips, clip({ keyframes: { speed: [key(0, 2)] } }))).toBe(clips);
  });
});

describe('updateKeyframes', () => {
  it('static path: creates one key at 0 without originalTime, then rewrites it', () => {
    const c = clip({ start: 3 });
    const l1 = updateKeyframes([c], c, 'volume', -6, 7);
    const k1 = l1[0].keyframes!.volume!;
    expect(k1).toHaveLength(1);
    expect(k1[0]).toEqual({ id: expect.stringMatching(UUID), time: 0, value: -6 });
    expect('originalTime' in k1[0]).toBe(false);

    const l2 = updateKeyframes(l1, l1[0], 'volume', 4, 9);
    const k2 = l2[0].keyframes!.volume!;
    expect(k2).toEqual([{ id: k1[0].id, time: 0, value: 4 }]);
    // earlier lists and clips are untouched
    expect(l1[0].keyframes!.volume![0].value).toBe(-6);
    expect(c.keyframes).toBeUndefined();
  });

  it.each([
    ['position {x} alone', 'position', { x: 100 }, undefined, { x: 100, y: 0 }],
    ['rotation3d {rot3d} alone', 'rotation3d', { rot3d: 45 }, undefined, { rot: 0, rot3d: 45 }],
    ['position {y} over a stored key', 'position', { y: 7 }, { x: 3, y: 4 }, { x: 3, y: 7 }],
    ['a number', 'zoom', 2.5, 1.5, 2.5],
  ] as const)('static path with %s', (_n, property, value, stored, expected) => {
    const c = clip(stored === undefined ? {} : { keyframes: { [property]: [key(2, stored)] } });
    const out = updateKeyframes([c], c, property, value, 5);
    const list = (out[0].keyframes as Record<string, Keyframe<unknown>[]>)[property];
    expect(list).toHaveLength(1);
    expect(list[0].value).toEqual(expected);
    expect(list[0].time).toBe(stored === undefined ? 0 : 2);
  });

  it('lane path: keys the property at the cursor when the lane is open', () => {
    const c = clip({ start: 10, activeKeyframeView: 'volume', keyframes: { volume: [key(0, 0)] } });
    const out = updateKeyframes([c], c, 'volume', -3, 12);
    expect(out[0].keyframes!.volume).toEqual([
      key(0, 0),
      { id: expect.stringMatching(UUID), time: 2, value: -3, originalTime: 2 },
    ]);
  });

  it('lane path: rewrites a key within 0.05 s of the cursor', () => {
    const c = clip({ keyframes: { zoom: [key(1, 1), key(3, 2)] } });
    for (const [cursor, changedIndex] of [
      [3.05, 1],
      [2.95, 1],
      [0.96, 0],
    ] as const) {
      const out = updateKeyframes([c], c, 'zoom', 9, cursor);
      const list = out[0].keyframes!.zoom!;
      expect(list).toHaveLength(2);
      expect(list[changedIndex]).toEqual({ ...c.keyframes!.zoom![changedIndex], value: 9 });
    }
    // 0.06 s away: a new key
    const out = updateKeyframes([c], c, 'zoom', 9, 2.94);
    expect(out[0].keyframes!.zoom!.map((k) => k.time)).toEqual([1, 2.94, 3]);
  });

  it('lane path: a new position key starts from the interpolated value at the cursor', () => {
    const c = clip({
      keyframes: { position: [key(0, { x: 0, y: 0 }), key(4, { x: 40, y: 80 })] },
    });
    const out = updateKeyframes([c], c, 'position', { x: 5 }, 1);
    const list = out[0].keyframes!.position!;
    expect(list.map((k) => k.time)).toEqual([0, 1, 4]);
    expect(list[1].value).toEqual({ x: 5, y: 20 });
  });

  it('lane path: originalTime follows the speed curve', () => {
    const c = clip({
      activeKeyframeView: 'opacity',
      keyframes: { speed: [key(0, 2)], opacity: [] },
    });
    const out = updateKeyframes([c], c, 'opacity', 0.5, 3);
    expect(out[0].keyframes!.opacity).toEqual([
      { id: expect.stringMatching(UUID), time: 3, value: 0.5, originalTime: 6 },
    ]);
  });

  it('lane path: keys at negative local time when the cursor is before the clip', () => {
    const c = clip({ start: 5, activeKeyframeView: 'zoom' });
    const out = updateKeyframes([c], c, 'zoom', 2, 3);
    expect(out[0].keyframes!.zoom![0]).toMatchObject({ time: -2, value: 2, originalTime: -2 });
  });

  it('takes the other fields from the list and the keyframes from the clip passed in', () => {
    const passed = clip({ keyframes: { zoom: [key(1, 3)] } });
    const inList = { ...passed, start: 40, name: 'renamed.mp4', keyframes: { opacity: [key(0, 1)] } };
    const other = clip({ id: 'other' });
    const clips = [other, inList];
    const out = updateKeyframes(clips, passed, 'volume', -1, 0);
    expect(out[0]).toBe(other);
    expect(out[1].start).toBe(40);
    expect(out[1].name).toBe('renamed.mp4');
    expect(out[1].keyframes!.zoom).toEqual([key(1, 3)]);
    expect(out[1].keyframes!.opacity).toBeUndefined();
    expect(out[1].keyframes!.volume).toHaveLength(1);
  });

  it('returns the list unchanged when the clip is gone', () => {
    const clips = [clip({ id: 'x' })];
    expect(updateKeyframes(clips, clip({ id: 'gone' }), 'zoom', 2, 0)).toBe(clips);
  });

  it('a speed edit re-times the clip, bounded by the next clip', () => {
    const c = clip({ originalduration: 10, keyframes: { volume: [key(2, -6)] } });
    const next = clip({ id: 'n', start: 15 });
    const out = updateKeyframes([c, next], c, 'speed', 0.5, 0);
    expect(out[0].keyframes!.speed).toEqual([
      { id: expect.stringMatching(UUID), time: 0, value: 0.5 },
    ]);
    expect(out[0].duration).toBeCloseTo(15, 3);
    expect(out[0].keyframes!.volume![0]).toMatchObject({ originalTime: 2 });
    expect(out[0].keyframes!.volume![0].time).toBeCloseTo(4, 3);
    expect(out[1]).toBe(next);
  });
});

describe('lane mappings', () => {
  it.each([
    ['laneToVolume', laneToVolume, 0.5, 0],
    ['laneToVolume', laneToVolume, 0, -30],
    ['laneToVolume', laneToVolume, 1, 30],
    ['laneToVolume', laneToVolume, 1.5, 60], // no clamping
    ['volumeToLane', volumeToLane, 0, 0.5],
    ['volumeToLane', volumeToLane, -60, -0.5],
    ['laneToSpeed', laneToSpeed, 0.25, 0.55],
    ['laneToSpeed', laneToSpeed, 0, 0.1],
    ['laneToSpeed', laneToSpeed, 0.5, 1],
    ['laneToSpeed', laneToSpeed, 1, 10],
    ['laneToSpeed', laneToSpeed, -1, 0.1],
    ['laneToSpeed', laneToSpeed, 2, 10],
    ['laneToZoom', laneToZoom, 0.75, 10.5],
    ['laneToZoom', laneToZoom, 0, 0.01],
    ['laneToZoom', laneToZoom, 0.5, 1],
    ['laneToZoom', laneToZoom, 1, 20],
    ['laneToZoom', laneToZoom, 3, 20],
    ['speedToLane', speedToLane, 20, 1],
    ['speedToLane', speedToLane, 0, 0],
    ['speedToLane', speedToLane, 1, 0.5],
    ['speedToLane', speedToLane, 5.5, 0.75],
    ['zoomToLane', zoomToLane, 0, 0],
    ['zoomToLane', zoomToLane, 1, 0.5],
    ['zoomToLane', zoomToLane, 20, 1],
    ['zoomToLane', zoomToLane, 100, 1],
  ])('%s(%s) = %s', (_name, fn, input, expected) => {
    expect(fn(input)).toBeCloseTo(expected, 10);
  });

  it.each([
    ['zoom', laneToZoom, zoomToLane],
    ['speed', laneToSpeed, speedToLane],
    ['volume', laneToVolume, volumeToLane],
  ])('%s lane fractions round-trip', (_n, toValue, toLane) => {
    for (let i = 0; i <= 100; i++) {
      const f = i / 100;
      expect(toLane(toValue(f))).toBeCloseTo(f, 10);
    }
  });

  it.each([
    ['zoom', laneToZoom, zoomToLane, [0.01, 0.3, 1, 2, 19.5, 20]],
    ['speed', laneToSpeed, speedToLane, [0.1, 0.55, 1, 3, 10]],
    ['volume', laneToVolume, volumeToLane, [-30, -6, 0, 12.5, 30]],
  ] as const)('%s values round-trip', (_n, toValue, toLane, values) => {
    for (const v of values) expect(toValue(toLane(v))).toBeCloseTo(v, 10);
  });
});
