import { describe, expect, it } from 'vitest';
import {
  addKeyframeAt,
  clearLaneKeys,
  deleteKeyframe,
  dragKeyframe,
  keyPointTooltip,
  laneFraction,
  laneHoverText,
  lanePoints,
  laneY,
  setKeyframeView,
} from './keyframeLane';
import { integrateSpeed, invertSpeedIntegral } from './keyframes';
import type { Clip, ClipKeyframes, Keyframe, KeyframeProperty } from './types';
import { clipFactory } from './testClips';

const clip = clipFactory({ maxduration: 60 });

function key<V>(time: number, value: V, id = `k${time}`, originalTime?: number): Keyframe<V> {
  return originalTime === undefined ? { id, time, value } : { id, time, value, originalTime };
}

const keysOf = (c: Clip | undefined, p: KeyframeProperty) => (c?.keyframes?.[p] ?? []) as Keyframe<unknown>[];

describe('lane hover text', () => {
  it.each<[KeyframeProperty, number, string]>([
    ['speed', 0.5, '1.00x'],
    ['speed', 0.25, '0.55x'],
    ['speed', 1, '10.00x'],
    ['volume', 0.5, '0 dB'],
    ['volume', 0.75, '15 dB'],
    ['volume', 0.1, `${60 * 0.1 - 30} dB`], // unrounded shortest form
    ['zoom', 0.75, '10.5x'],
    ['zoom', 0.5, '1x'],
    ['opacity', 1, '100%'],
    ['opacity', 0.333, '33%'],
    ['position', 0.3, 'Use the edit mode on preview player'],
    ['rotation3d', 0.9, 'Use the edit mode on preview player'],
  ])('%s at %s reads %s', (property, f, text) => {
    expect(laneHoverText(property, f)).toBe(text);
  });

  it.each([
    // pointer y, block top, block height, f
    [124, 100, 48, 0.5],
    [100, 100, 48, 1],
    [148, 100, 48, 0],
    [90, 100, 48, 1], // above the block: clamped
    [200, 100, 48, 0], // below: clamped
    [100, 100, 0, 0], // no height: no division by zero
  ])('pointer at %s over a block at %s, %s high: f = %s', (y, top, h, f) => {
    expect(laneFraction(y, top, h)).toBe(f);
  });
});

describe('laneY and key points', () => {
  it.each<[KeyframeProperty, unknown, number]>([
    ['speed', 1, 24],
    ['speed', 10, 0],
    ['speed', 0.1, 48],
    ['volume', 0, 24],
    ['volume', 30, 0],
    ['zoom', 1, 24],
    ['opacity', 1, 0],
    ['opacity', 0.25, 36],
    ['position', { x: 3, y: 4 }, 24],
    ['rotation3d', { rot: 1, rot3d: 2 }, 24],
  ])('%s %j sits at y %s in a 48-px lane', (p, v, y) => {
    expect(laneY(v, 48, p)).toBeCloseTo(y, 9);
  });

  it.each<[KeyframeProperty, unknown, string]>([
    ['position', { x: 120, y: -40 }, ' X: 120,Y: -40 '],
    ['rotation3d', { rot: 45, rot3d: 10 }, ' Rot: 45,Rot3D: 10 '],
    ['volume', -6, ' -6 '],
    ['opacity', 0.5, ' 0.5 '],
  ])('the tooltip of a %s key %j is %j', (p, v, text) => {
    expect(keyPointTooltip(p, v)).toBe(text);
  });

  it('places the points at time × zoom, in list order, line and points on one height', () => {
    const c = clip({ keyframes: { volume: [key(1, 0, 'a'), key(3, 30, 'b')] } });
    expect(lanePoints(c, 'volume', 20, 48)).toEqual([
      { id: 'a', x: 20, y: 24, tooltip: ' 0 ' },
      { id: 'b', x: 60, y: 0, tooltip: ' 30 ' },
    ]);
  });
});

describe('addKeyframeAt', () => {
  it.each([
    // existing key time, click time, added?
    [2, 2.04, false],
    [2, 1.96, false],
    [0, 0.05, true], // exactly 0.05 s away adds a key
    [1, 1.05, true],
    [2, 3, true],
  ])('with a key at %s, a click at %s adds a key: %s', (k, t, added) => {
    const clips = [clip({ activeKeyframeView: 'volume', keyframes: { volume: [key(k, 0)] } })];
    const next = addKeyframeAt(clips, 'c', t, 0.5, 'new');
    expect(keysOf(next[0], 'volume').length).toBe(added ? 2 : 1);
    if (!added) expect(next).toBe(clips);
  });

  it.each<[KeyframeProperty, number, number]>([
    ['volume', 0.75, 15],
    ['opacity', 0.25, 0.25],
    ['speed', 0.5, 1],
    ['zoom', 0.75, 10.5],
  ])('keys the %s lane at height %s with %s, sorted by time', (p, f, value) => {
    const clips = [clip({ activeKeyframeView: p, keyframes: { [p]: [key(1, 1, 'a'), key(5, 1, 'b')] } as ClipKeyframes })];
    const next = addKeyframeAt(clips, 'c', 3, f, 'new');
    expect(keysOf(next[0], p).map((k) => k.id)).toEqual(['a', 'new', 'b']);
    expect(keysOf(next[0], p)[1]).toMatchObject({ time: 3, value, originalTime: 3 });
  });

  it.each<[KeyframeProperty | null | undefined]>([['position'], ['rotation3d'], [null], [undefined]])(
    'adds nothing on a %s lane (or with none open)',
    (p) => {
      const clips = [clip({ activeKeyframeView: p })];
      expect(addKeyframeAt(clips, 'c', 3, 0.5)).toBe(clips);
    },
  );

  it('adds nothing for a clip that is gone', () => {
    const clips = [clip({ activeKeyframeView: 'volume' })];
    expect(addKeyframeAt(clips, 'gone', 3, 0.5)).toBe(clips);
  });

  it('gives a key on a clip with speed keys its source time', () => {
    const speed = [key(0, 1), key(2, 3)];
    const clips = [clip({ activeKeyframeView: 'opacity', keyframes: { speed } })];
    const added = keysOf(addKeyframeAt(clips, 'c', 3, 1, 'n')[0], 'opacity')[0];
    expect(added.originalTime).toBeCloseTo(7, 9); // integrateSpeed(3) with speeds 1 → 3 over 2 s
    expect(added.time).toBeCloseTo(3, 3);
  });

  it('re-times the clip for a speed key, never past the next clip', () => {
    const clips = [
      clip({ activeKeyframeView: 'speed', keyframes: {} }),
      clip({ id: 'next', start: 15 }),
    ];
    // f = 0.25 is speed 0.55: 10 s of source last 18.18 s, cut at the next clip (15 s)
    expect(addKeyframeAt(clips, 'c', 1, 0.25, 'n')[0].duration).toBe(15);
    // f = 1 is speed 10: 1 s
    expect(addKeyframeAt(clips, 'c', 1, 1, 'n')[0].duration).toBeCloseTo(1, 3);
  });
});

describe('dragKeyframe', () => {
  const three = () => [key(2, 0, 'a'), key(5, 0, 'b'), key(8, 0, 'c')];

  it.each([
    // key, pointer time, new time
    ['b', 6, 6],
    ['b', 9, 8], // stops at the next key
    ['b', 1, 2], // stops at the previous key
    ['a', -3, 0], // first key: not before 0
    ['c', 14, 10], // last key: not past the clip's length
  ])('key %s dragged to %s lands at %s', (id, t, time) => {
    const clips = [clip({ keyframes: { volume: three() } })];
    const moved = keysOf(dragKeyframe(clips, 'c', id, 'volume', t, 0.75)[0], 'volume').find((k) => k.id === id);
    expect(moved).toMatchObject({ time, value: 15, originalTime: time });
  });

  it('gives a dragged key on a clip with speed keys the source time of its new time', () => {
    const speed = [key(0, 1, 's1'), key(2, 3, 's2')];
    const clips = [clip({ keyframes: { speed, volume: [key(1, 0, 'v')] } })];
    const moved = keysOf(dragKeyframe(clips, 'c', 'v', 'volume', 3, 0.5)[0], 'volume')[0];
    expect(moved.time).toBe(3);
    expect(moved.originalTime).toBeCloseTo(integrateSpeed(3, [{ time: 0, value: 1 }, { time: 2, value: 3 }]), 9);
  });

  it('shortens the clip when a speed point goes up and lengthens it, up to the next clip, when it goes down', () => {
    const base = () => [
      clip({ keyframes: { speed: [key(2, 1, 's', 2)], volume: [key(4, 0, 'v', 4)] } }),
      clip({ id: 'next', start: 16 }),
    ];
    const faster = dragKeyframe(base(), 'c', 's', 'speed', 2, 0.75); // speed 5.5
    expect(faster[0].duration).toBeCloseTo(invertSpeedIntegral(10, [{ time: 2, value: 5.5 }]), 9);
    expect(faster[0].duration).toBeLessThan(10);
    expect(keysOf(faster[0], 'speed')[0]).toMatchObject({ value: 5.5, originalTime: 2 }); // keeps its source time
    expect(keysOf(faster[0], 'volume')[0].time).toBeCloseTo(4 / 5.5, 3); // other keys follow the curve
    const slower = dragKeyframe(base(), 'c', 's', 'speed', 2, 0.25); // speed 0.55: 18.2 s, cut at 16
    expect(slower[0].duration).toBe(16);
  });

  it.each([
    ['a key that is gone', 'c', 'x', 'volume'],
    ['a clip that is gone', 'gone', 'a', 'volume'],
    ['a position key', 'c', 'p', 'position'],
  ] as const)('changes nothing for %s', (_what, clipId, keyId, p) => {
    const clips = [clip({ keyframes: { volume: three(), position: [key(1, { x: 0, y: 0 }, 'p')] } })];
    expect(dragKeyframe(clips, clipId, keyId, p, 3, 0.5)).toBe(clips);
  });
});

describe('deleteKeyframe and clearLaneKeys', () => {
  it('removes one key of a property', () => {
    const clips = [clip({ keyframes: { volume: [key(1, 0, 'a'), key(2, 0, 'b')] } })];
    expect(keysOf(deleteKeyframe(clips, 'c', 'a', 'volume')[0], 'volume').map((k) => k.id)).toEqual(['b']);
  });

  it('gives the clip back its source length and the other keys their unwarped times with the last speed key', () => {
    const clips = [
      clip({ duration: 20, keyframes: { speed: [key(0, 0.5, 's')], opacity: [key(8, 1, 'o', 4)] } }),
      clip({ id: 'next', start: 12 }),
    ];
    const c = deleteKeyframe(clips, 'c', 's', 'speed')[0];
    expect(c.duration).toBe(10);
    expect(keysOf(c, 'speed')).toEqual([]);
    expect(keysOf(c, 'opacity')[0]).toMatchObject({ time: 4, originalTime: 4 });
  });

  it('re-times to the speed keys left, without the bound of the next clip', () => {
    const clips = [
      clip({ keyframes: { speed: [key(0, 0.5, 's1'), key(5, 2, 's2')] } }),
      clip({ id: 'next', start: 12 }),
    ];
    const c = deleteKeyframe(clips, 'c', 's2', 'speed')[0];
    expect(c.duration).toBeCloseTo(20, 3);
  });

  it('clears the lane: no keys, lane closed, length as it was', () => {
    const clips = [clip({ duration: 14, activeKeyframeView: 'speed', keyframes: { speed: [key(0, 0.7)] } })];
    const c = clearLaneKeys(clips, 'c', 'speed')[0];
    expect(c).toMatchObject({ duration: 14, activeKeyframeView: null, keyframes: { speed: [] } });
  });

  it('opens and closes a lane', () => {
    const clips = [clip()];
    const open = setKeyframeView(clips, 'c', 'zoom');
    expect(open[0].activeKeyframeView).toBe('zoom');
    expect(setKeyframeView(open, 'c', 'zoom')).toBe(open);
    expect(setKeyframeView(open, 'c', null)[0].activeKeyframeView).toBeNull();
  });
});
