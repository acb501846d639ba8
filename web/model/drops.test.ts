import { describe, expect, it, vi } from 'vitest';
import { DRAG_KEYS, INVALID_FILE_TYPE_MESSAGE } from './constants';
import {
  EFFECT_DROP_ERROR_LOG,
  EFFECT_REFUSED_MESSAGE,
  TRANSITION_DROP_ERROR_LOG,
  clipDragEntries,
  mediaDragEntries,
  parseDropPayload,
  planClipEffectDrop,
  planGroupMove,
  planLaneItem,
  planNewTrackClip,
  planTimelineDrop,
  readDrag,
  selectionForDrag,
  snapTime,
} from './drops';
import type { DragInfo } from './drops';
import type { Track } from './types';
import { clipFactory } from './testClips';

const clip = clipFactory({ duration: 5, originalduration: 5 });

const reader = (data: Record<string, string>) => (k: string) => data[k] ?? '';
let counter = 0;
const ids = () => `id${++counter}`;
const color = () => 'bg-rose-600';

describe('drag data from outside', () => {
  it.each([
    ['', null],
    ['not json', null],
    ['[1,2]', null],
    ['null', null],
    ['{"type":"text","font":"Roboto","path":"/f/Roboto.ttf","isTimelineClip":false}', { type: 'text', font: 'Roboto' }],
    ['{"type":"text"}', { type: 'text', font: null }],
    ['{"type":"text","font":"../x"}', null],
    ['{"name":"a.mp4","beginmoment":2,"duration":3,"id":"u"}', { name: 'a.mp4', beginmoment: 2, duration: 3 }],
    ['{"name":"a.mp4"}', { name: 'a.mp4', beginmoment: 0, duration: 0 }],
    ['{"name":"a.mp4","beginmoment":5,"duration":-2}', null], // negative length: no clip
    ['{"name":"a.mp4","beginmoment":-1,"duration":2}', null],
    ['{"name":"a.mp4","beginmoment":"2","duration":2}', null],
    ['{"name":"a.mp4","beginmoment":1e999,"duration":2}', null],
    ['{"name":"../../a.mp4","beginmoment":0,"duration":2}', null],
    ['{"beginmoment":0,"duration":2}', null],
  ])('payload %s reads as %j', (text, payload) => {
    expect(parseDropPayload(text)).toEqual(payload);
  });

  it.each([
    [{ assetName: 'a.mp4', isTimelineClip: 'false', clickOffset: '0' }, { isTimelineClip: false, anchor: 0, offset: 0, assetName: 'a.mp4', payload: null }],
    [{ assetName: 'a.mp4', isTimelineClip: 'true', clickOffset: '1.5', anchorStart: '3' }, { isTimelineClip: true, anchor: 3, offset: 1.5, assetName: 'a.mp4', payload: null }],
    [{ assetName: '../a.mp4' }, { isTimelineClip: false, anchor: 0, offset: 0, assetName: null, payload: null }],
    [{ assetName: 'a.mp4', clickOffset: 'x' }, null],
    [{ assetName: 'a.mp4', clickOffset: '-1' }, null],
    [{ assetName: 'a.mp4', anchorStart: 'Infinity' }, null],
  ])('drag %j reads as %j', (data, info) => {
    expect(readDrag(reader(data))).toEqual(info);
  });
});

describe('drag starts', () => {
  const c = clip({ id: 'k', start: 4, trackId: 2, color: 'bg-cyan-600' });
  it('a clip block writes its name, offset, anchor and flags', () => {
    expect(clipDragEntries({ clip: c, trackLocked: false, pointerX: 130, blockLeft: 100, zoom: 20 })).toEqual([
      [DRAG_KEYS.clickOffset, '1.5'],
      [DRAG_KEYS.assetName, 'a.mp4'],
      [DRAG_KEYS.isTimelineClip, 'true'],
      [DRAG_KEYS.previousTrackId, '2'],
      [DRAG_KEYS.previousColor, 'bg-cyan-600'],
      [DRAG_KEYS.anchorStart, '4'],
    ]);
  });
  it('track 0 writes no previous track; a locked track writes nothing', () => {
    const keys = clipDragEntries({ clip: { ...c, trackId: 0 }, trackLocked: false, pointerX: 0, blockLeft: 0, zoom: 10 }).map((e) => e[0]);
    expect(keys).not.toContain(DRAG_KEYS.previousTrackId);
    expect(clipDragEntries({ clip: c, trackLocked: true, pointerX: 0, blockLeft: 0, zoom: 10 })).toEqual([]);
  });
  it('a media tile writes its name with offset 0', () => {
    expect(mediaDragEntries('m.mp4')).toEqual([
      ['clickOffset', '0'],
      ['assetName', 'm.mp4'],
      ['isTimelineClip', 'false'],
    ]);
  });
  it.each([
    [['a', 'b'], 'a', null],
    [['a'], 'b', ['b']],
    [[], 'b', ['b']],
  ])('selection %j dragging %s becomes %j', (sel, id, next) => {
    expect(selectionForDrag(sel, id)).toEqual(next);
  });
});

describe('snapTime', () => {
  const clips = [
    clip({ id: 'a', start: 0, duration: 10 }),
    clip({ id: 'b', start: 20, duration: 5 }),
    clip({ id: 'o', start: 12, duration: 1, trackId: 1 }),
  ];
  it.each([
    // time, ignored, track, enabled, result
    [50, null, 0, true, 25], // after the last clip: its end, however far
    [15, null, 0, true, 10], // tie goes to the previous end
    [16, null, 0, true, 20],
    [14, null, 0, true, 10],
    [5, null, 0, true, 10], // inside a clip: its end or the next start
    [-3, null, 0, true, 0], // before every clip: the first start
    [50, null, 0, false, 50],
    [50, null, null, true, 50],
    [50, null, 7, true, 50], // no clip on the track
    [16, 'b', 0, true, 10], // the dragged clip itself is ignored
  ] as const)('%s (ignoring %s, track %s, snap %s) -> %s', (t, ignore, track, on, result) => {
    expect(snapTime(clips, t, ignore, track, on)).toBe(result);
  });

  it('a 3-s clip dropped at 50 s beside a clip ending at 10 s lands at 10 s', () => {
    expect(snapTime([clip({ id: 'z', start: 2, duration: 8 })], 50, null, 0, true)).toBe(10);
  });
});

describe('group moves', () => {
  const tracks: Track[] = [
    { id: 0, type: 'video' },
    { id: 1, type: 'audio' },
  ];

  it('moves two adjacent clips by +2 s: the first collides with the second old place and goes up', () => {
    const clips = [clip({ id: 'a', start: 0, duration: 5 }), clip({ id: 'b', start: 5, duration: 5 })];
    const r = planGroupMove({ clips, tracks, selectedIds: ['a', 'b'], draggedId: 'a', targetTrackId: 0, time: 2, anchor: 0, randomColor: color })!;
    expect(r.clips.map((c) => [c.id, c.start, c.trackId])).toEqual([
      ['a', 2, 2],
      ['b', 7, 0],
    ]);
    expect(r.clips[0].color).toBe('bg-rose-600');
    expect(r.clips[1].color).toBe('bg-blue-600');
    expect(r.tracks).toEqual([...tracks, { id: 2, type: 'video', lock: false, visible: true }]);
  });

  it('never gives two moved clips the same place (a fresh id above every target)', () => {
    // b is dragged from track 0 to 1: a (track 1, listed first) targets 2;
    // b collides with a's old place and must go above 2, not onto it.
    const clips = [
      clip({ id: 'a', trackId: 1, start: 0, duration: 5 }),
      clip({ id: 'b', trackId: 0, start: 0, duration: 5 }),
    ];
    const trks: Track[] = [
      { id: 0, type: 'video' },
      { id: 1, type: 'video' },
    ];
    const r = planGroupMove({ clips, tracks: trks, selectedIds: ['a', 'b'], draggedId: 'b', targetTrackId: 1, time: 0, anchor: 0, randomColor: color })!;
    expect(r.clips.map((c) => [c.id, c.trackId, c.start])).toEqual([
      ['a', 2, 0],
      ['b', 3, 0],
    ]);
    expect(r.tracks.map((t) => t.id)).toEqual([0, 1, 2, 3]);
  });

  it('a moved clip also avoids the new place of a clip moved before it', () => {
    // x goes to track 1 (y's old place): fresh track 2; y then targets 2 and meets x there.
    const clips = [
      clip({ id: 'x', trackId: 0, start: 0, duration: 5 }),
      clip({ id: 'y', trackId: 1, start: 0, duration: 5 }),
    ];
    const trks: Track[] = [
      { id: 0, type: 'video' },
      { id: 1, type: 'video' },
    ];
    const r = planGroupMove({ clips, tracks: trks, selectedIds: ['x', 'y'], draggedId: 'x', targetTrackId: 1, time: 0, anchor: 0, randomColor: color })!;
    expect(r.clips.map((c) => [c.id, c.trackId])).toEqual([
      ['x', 2],
      ['y', 3],
    ]);
  });

  it('tests overlaps against the new places of clips already moved', () => {
    // Both clips go to one lane where they would overlap each other.
    const clips = [
      clip({ id: 'p', trackId: 0, start: 0, duration: 5 }),
      clip({ id: 'q', trackId: 2, start: 2, duration: 5 }),
    ];
    const trks: Track[] = [
      { id: 0, type: 'video' },
      { id: 2, type: 'video' },
    ];
    const r = planGroupMove({ clips, tracks: trks, selectedIds: ['p', 'q'], draggedId: 'p', targetTrackId: 0, time: 10, anchor: 0, randomColor: color })!;
    const p = r.clips.find((c) => c.id === 'p')!;
    const q = r.clips.find((c) => c.id === 'q')!;
    expect([p.trackId, p.start, q.trackId, q.start]).toEqual([0, 10, 2, 12]);
  });

  it('sends a clip dropped on a lane of another kind to a new track above all others', () => {
    const clips = [clip({ id: 'a', trackId: 0 }), clip({ id: 's', name: 's.mp3', type: 'audio', trackId: 1 })];
    const r = planGroupMove({ clips, tracks, selectedIds: ['a'], draggedId: 'a', targetTrackId: 1, time: 0, anchor: 0, randomColor: color })!;
    expect(r.clips.find((c) => c.id === 'a')!.trackId).toBe(2);
  });

  it('keeps starts and tracks at 0 or above, unselected clips first', () => {
    const clips = [clip({ id: 'a', start: 1, trackId: 0 }), clip({ id: 'b', start: 30, trackId: 0 }), clip({ id: 'u', start: 60 })];
    const r = planGroupMove({ clips, tracks, selectedIds: ['a', 'b'], draggedId: 'b', targetTrackId: 0, time: 25, anchor: 30, randomColor: color })!;
    expect(r.clips.map((c) => [c.id, c.start])).toEqual([
      ['u', 60],
      ['a', 0],
      ['b', 25],
    ]);
  });

  it('moves nothing with an empty selection', () => {
    expect(planGroupMove({ clips: [clip()], tracks, selectedIds: [], draggedId: 'c', targetTrackId: 0, time: 3, anchor: 0, randomColor: color })).toBeNull();
  });
});

function drag(over: Partial<DragInfo>): DragInfo {
  return { isTimelineClip: false, anchor: 0, offset: 0, assetName: null, payload: null, ...over };
}

describe('new items on a lane', () => {
  const video: Track = { id: 0, type: 'video' };
  const text: Track = { id: 1, type: 'text' };

  it('a media tile joins a lane of its kind with the asset length capped at 10 s', () => {
    const r = planLaneItem({ drag: drag({ assetName: 'v.mp4' }), clips: [], track: video, time: 3, asset: { duration: 30, dimensions: { x: 640, y: 360 } }, newId: ids, randomColor: color });
    expect(r.kind).toBe('append');
    if (r.kind !== 'append') return;
    expect(r.clip).toMatchObject({ name: 'v.mp4', start: 3, duration: 10, originalduration: 10, maxduration: 30, beginmoment: 0, trackId: 0, type: 'video', dimensions: { x: 640, y: 360 }, scale: 1, font: null, font_size: null, font_shine: null, font_color: '#ffffff' });
  });

  it('an image joins a video lane; an unknown asset takes 5 s and a source limit of 10', () => {
    const r = planLaneItem({ drag: drag({ assetName: 'p.png' }), clips: [], track: video, time: 0, asset: undefined, newId: ids, randomColor: color });
    expect(r.kind === 'append' && [r.clip.duration, r.clip.maxduration, r.clip.type]).toEqual([5, 10, 'video']);
  });

  it('a text tile on a text lane is a 5-s clip with maxduration 3600', () => {
    const r = planLaneItem({ drag: drag({ assetName: 'Roboto', payload: { type: 'text', font: 'Roboto' } }), clips: [], track: text, time: 2, asset: undefined, newId: ids, randomColor: color });
    expect(r.kind === 'append' && r.clip).toMatchObject({ name: 'Text', duration: 5, maxduration: 3600, type: 'text', font: 'Roboto', font_size: 14, font_shine: { size: 0, intensity: 0, color: null } });
  });

  it('an audio file on a video lane goes to a new track', () => {
    expect(planLaneItem({ drag: drag({ assetName: 's.mp3' }), clips: [], track: video, time: 0, asset: { duration: 3 }, newId: ids, randomColor: color })).toEqual({ kind: 'newTrack', name: 's.mp3', inPoint: 0, clipKind: 'audio', payload: null });
  });

  it.each([
    // case, range, clips on the lane, asset length, result
    ['fits: placed with its marked length', { beginmoment: 4, duration: 30 }, [], 60, { kind: 'append', duration: 30, beginmoment: 4 }],
    ['a gap shorter than the range: a new track, never over the next clip', { beginmoment: 4, duration: 30 }, [clip({ id: 'n', start: 15, duration: 5 })], 60, { kind: 'newTrack', inPoint: 4 }],
    ['marked past the source\'s end: cut at the end', { beginmoment: 2.01, duration: 8 }, [], 8, { kind: 'append', duration: 5.99, beginmoment: 2.01 }],
    ['wholly past the source\'s end: nothing', { beginmoment: 9, duration: 2 }, [], 8, { kind: 'none' }],
  ] as const)('a source range on a lane: %s', (_, range, onLane, length, result) => {
    const r = planLaneItem({ drag: drag({ payload: { name: 'v.mp4', ...range } }), clips: [...onLane], track: video, time: 0, asset: { duration: length }, newId: ids, randomColor: color });
    const seen = r.kind === 'append' ? { kind: r.kind, duration: r.clip.duration, beginmoment: r.clip.beginmoment } : r.kind === 'newTrack' ? { kind: r.kind, inPoint: r.inPoint } : r;
    expect(seen).toEqual(result);
    if (r.kind === 'append') expect(r.clip.beginmoment + r.clip.duration).toBeLessThanOrEqual(length + 1e-9);
  });

  it('an image asset runs 10 s on a lane whatever length its record holds', () => {
    const r = planLaneItem({ drag: drag({ assetName: 'p.jpg' }), clips: [], track: video, time: 0, asset: { duration: 0.04 }, newId: ids, randomColor: color });
    expect(r.kind === 'append' && [r.clip.duration, r.clip.originalduration, r.clip.maxduration]).toEqual([10, 10, 10]);
  });

  it('a busy place sends the item to a new track with its in-point', () => {
    const busy = clip({ id: 'n', start: 0, duration: 20 });
    expect(planLaneItem({ drag: drag({ payload: { name: 'v.mp4', beginmoment: 4, duration: 3 } }), clips: [busy], track: video, time: 2, asset: { duration: 60 }, newId: ids, randomColor: color })).toMatchObject({ kind: 'newTrack', name: 'v.mp4', inPoint: 4 });
  });

  it('an unknown kind stops with the toast', () => {
    const notify = vi.fn();
    expect(planLaneItem({ drag: drag({ assetName: 'notes.txt' }), clips: [], track: video, time: 0, asset: undefined, newId: ids, randomColor: color, notify })).toEqual({ kind: 'none' });
    expect(notify).toHaveBeenCalledWith(INVALID_FILE_TYPE_MESSAGE, 'error');
  });
});

describe('drops on the empty timeline', () => {
  it.each([true, false])('below the lanes: %s, acts likewise', (below) => {
    const r = planTimelineDrop({ drag: drag({ assetName: 'v.mp4' }), clips: [], belowLanes: below });
    expect(r !== null).toBe(below);
  });

  it('a source range keeps its in-point and payload for the new track', () => {
    const payload = { name: 'v.mp4', beginmoment: 2.01, duration: 4.01 };
    expect(planTimelineDrop({ drag: drag({ payload }), clips: [], belowLanes: true })).toEqual({ name: 'v.mp4', inPoint: 2.01, clipKind: 'video', payload });
  });

  it('text gives the font name, else "New Text"', () => {
    expect(planTimelineDrop({ drag: drag({ payload: { type: 'text', font: 'Roboto' } }), clips: [], belowLanes: true })).toMatchObject({ name: 'Roboto', clipKind: 'text' });
    expect(planTimelineDrop({ drag: drag({ payload: { type: 'text', font: null } }), clips: [], belowLanes: true })).toMatchObject({ name: 'New Text', clipKind: 'text' });
  });

  it('a dragged timeline clip keeps its own kind; a drag with no name does nothing', () => {
    const t = clip({ id: 't', name: 'Hello\nworld', type: 'text' });
    expect(planTimelineDrop({ drag: drag({ isTimelineClip: true }), clips: [t], belowLanes: true, dragged: t })).toMatchObject({ clipKind: 'text' });
    expect(planTimelineDrop({ drag: drag({}), clips: [], belowLanes: true })).toBeNull();
  });
});

describe('a clip on a new track', () => {
  const base = { newId: () => 'new', randomColor: color, dimensions: null, inPoint: 0, font: null };

  it('makes the track above the largest and a clip of the probed length', () => {
    const tracks: Track[] = [{ id: 4, type: 'video' }];
    const r = planNewTrackClip({ ...base, clips: [], tracks, name: 'v.mp4', start: 7, kind: 'video', probedLength: 12.5, dragged: undefined, inPoint: 2 })!;
    expect(r.tracks).toEqual([...tracks, { id: 5, type: 'video' }]);
    expect(r.clips[0]).toMatchObject({ id: 'new', start: 7, duration: 12.5, originalduration: 12.5, maxduration: 12.5, beginmoment: 2, trackId: 5, type: 'video' });
  });

  it('a text clip below the lanes is 10 s with maxduration 10', () => {
    const r = planNewTrackClip({ ...base, clips: [], tracks: [], name: 'Roboto', start: 0, kind: 'text', probedLength: 10, dragged: undefined, font: 'Roboto' })!;
    expect(r.clips[0]).toMatchObject({ name: 'Text', duration: 10, maxduration: 10, originalduration: 10, trackId: 0, type: 'text', font: 'Roboto' });
  });

  it('a dragged timeline clip moves with all its fields', () => {
    const dragged = clip({ id: 'd', start: 1, fadein: 1, effects: [{ id: 'e', name: 'blur', category: 'video', instanceId: 'i' }], keyframes: { volume: [{ id: 'k', time: 0, value: 3 }] }, font_color: 'red' });
    const other = clip({ id: 'o', start: 20 });
    const r = planNewTrackClip({ ...base, clips: [dragged, other], tracks: [{ id: 0, type: 'video' }], name: 'a.mp4', start: 30, kind: 'video', probedLength: 99, dragged })!;
    expect(r.clips).toHaveLength(2);
    expect(r.clips[0]).toEqual({ ...dragged, start: 30, trackId: 1, color: 'bg-rose-600' });
    expect(dragged.start).toBe(1); // the record itself is untouched
  });

  it.each([
    // case, name, kind, probe, range, duration, beginmoment, maxduration
    ['a range of an 8-s file keeps its length', 'v.mp4', 'video', 8, { name: 'v.mp4', beginmoment: 2.01, duration: 4.01 }, 4.01, 2.01, 8],
    ['a range marked past the file\'s end is cut there', 'v.mp4', 'video', 8, { name: 'v.mp4', beginmoment: 2.01, duration: 7 }, 5.99, 2.01, 8],
    ['a range keeps its length when the probe failed', 'v.mp4', 'video', null, { name: 'v.mp4', beginmoment: 3, duration: 20 }, 20, 3, 10],
    ['a failed probe gives 10 s', 'v.mp4', 'video', null, null, 10, 0, 10],
    ['a JPEG probed at one frame runs 10 s', 'p.jpg', 'video', 0.04, null, 10, 0, 10],
    ['a PNG runs 10 s', 'p.png', undefined, null, null, 10, 0, 10],
  ] as const)('%s', (_, name, kind, probed, range, duration, beginmoment, maxduration) => {
    const r = planNewTrackClip({ ...base, clips: [], tracks: [], name, start: 3, kind, probedLength: probed, range, dragged: undefined, inPoint: range?.beginmoment ?? 0 })!;
    expect(r.clips[0]).toMatchObject({ start: 3, duration, beginmoment, maxduration, trackId: 0, type: 'video' });
    expect(r.clips[0].duration).toBeCloseTo(duration, 9);
  });

  it('an unknown kind makes nothing', () => {
    expect(planNewTrackClip({ ...base, clips: [], tracks: [], name: 'x.txt', start: 0, kind: undefined, probedLength: 10, dragged: undefined })).toBeNull();
  });
});

describe('effects and transitions dropped on a clip', () => {
  const effect = (category: string) => JSON.stringify({ type: 'effect', effectId: category === 'audio' ? 'pitch' : 'blur', category });
  const transition = JSON.stringify({ type: 'transition', transitionId: 'dissolve', duration: 0.5 });

  it.each([
    // clip name, category, accepted
    ['v.mp4', 'video', true],
    ['v.mp4', 'audio', true],
    ['p.png', 'video', true],
    ['p.png', 'audio', false],
    ['s.mp3', 'audio', true],
    ['s.mp3', 'video', false],
    ['Text', 'video', true],
    ['Text', 'audio', true],
  ])('%s takes a %s effect: %s', (name, category, ok) => {
    const c = clip({ name, type: name === 'Text' ? 'text' : 'video' });
    const r = planClipEffectDrop({ clip: c, clips: [c], effectText: effect(category), transitionText: transition, newId: ids });
    if (ok) {
      expect(r.toast).toBeNull();
      expect(r.clip!.effects).toEqual([expect.objectContaining({ category, name: category === 'audio' ? 'pitch' : 'blur' })]);
      expect(r.clip!.transitions).toEqual([expect.objectContaining({ name: 'dissolve', duration: 0.5 })]);
    } else {
      expect(r).toEqual({ clip: null, toast: EFFECT_REFUSED_MESSAGE, logs: [] });
    }
  });

  it('an unreadable payload logs and adds nothing of it', () => {
    const c = clip();
    const r = planClipEffectDrop({ clip: c, clips: [c], effectText: '{bad', transitionText: '', newId: ids });
    expect(r.clip).toBeNull();
    expect(r.logs[0][0]).toBe(EFFECT_DROP_ERROR_LOG);
    const t = planClipEffectDrop({ clip: c, clips: [c], effectText: '', transitionText: 'nope', newId: ids });
    expect(t.logs[0][0]).toBe(TRANSITION_DROP_ERROR_LOG);
  });

  it('a transition without a length takes 0.5 s', () => {
    const c = clip();
    const r = planClipEffectDrop({ clip: c, clips: [c], effectText: '', transitionText: '{"type":"transition","transitionId":"cube_flip"}', newId: ids });
    expect(r.clip!.transitions![0]).toMatchObject({ name: 'cube_flip', duration: 0.5 });
  });
});
