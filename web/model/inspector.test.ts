import { describe, expect, it } from 'vitest';
import {
  basicRows,
  effectParamRows,
  effectTitle,
  fadeFieldValue,
  fieldChanged,
  fontOptionName,
  fontSizeCommitted,
  heldTypedText,
  inspectedClip,
  keyframeNow,
  kindFlags,
  mergeEffectParams,
  opacityCommitted,
  opacityFieldText,
  pickerValue,
  removeEffectFromClip,
  resolveColor,
  sliderDisplay,
  sliderValue,
  speedCommitted,
  speedTyped,
  tabsFor,
  twoDecimals,
  workingCopy,
} from './inspector';
import { knowTypeByAssetName } from './helpers';
import { getInterpolatedValueWithFades, updateKeyframes } from './keyframes';
import { makeClip } from './testClips';
import type { Clip } from './types';

const clip = makeClip;

describe('resolveColor', () => {
  it.each([
    ['Red', '#ff0000'],
    ['MAGENTA', '#ff00ff'],
    ['#abc', '#abc'],
    ['#12345678', '#12345678'],
    ['teal', '#ffffff'],
    ['', 'transparent'],
    [undefined, 'transparent'],
    ['Transparent', 'transparent'],
  ])('%j resolves to %s', (text, color) => {
    expect(resolveColor(text)).toBe(color);
  });

  it.each([
    ['red', '#ffffff', '#ff0000'],
    ['transparent', '#000000', '#000000'],
    ['teal', '#000000', '#ffffff'],
    [undefined, '#ffffff', '#ffffff'],
  ])('a picker for %j shows %s → %s', (text, fallback, shown) => {
    expect(pickerValue(text, fallback)).toBe(shown);
  });
});

describe('visibility, working copy and kinds', () => {
  const assets = [
    { name: 'a.mp4', path: '/p/videos/a.mp4' },
    { name: 'pic.PNG', path: '/p/videos/pic.PNG' },
    { name: 's.mp3', path: '/p/videos/s.mp3' },
  ];

  it.each([
    ['one media clip', [clip()], ['c'], 'c'],
    ['two clips selected', [clip(), clip({ id: 'd' })], ['c', 'd'], null],
    ['a selected clip that is gone', [clip()], ['x'], null],
    ['a clip whose file is not listed', [clip({ name: 'gone.mp4' })], ['c'], null],
    ['a text clip whose words are no asset', [clip({ name: 'Hello', type: 'text' })], ['c'], 'c'],
  ] as const)('%s', (_what, clips, sel, shown) => {
    expect(inspectedClip(clips, sel, assets)?.id ?? null).toBe(shown);
  });

  it('adds the path of the file and a resolved kind to the working copy', () => {
    const w = workingCopy(clip({ name: 'pic.PNG', type: undefined }), assets, (name) => knowTypeByAssetName(name, false, []));
    expect(w.path).toBe('/p/videos/pic.PNG');
    expect(w.kind).toBe('image');
  });

  it.each([
    ['video', '/p/a.mp4', { isVideo: true, isAudio: false, isImage: false, isText: false }],
    ['video', '/p/pic.PNG', { isVideo: true, isAudio: false, isImage: true, isText: false }], // made from a picture
    ['audio', '/p/s.mp3', { isVideo: false, isAudio: true, isImage: false, isText: false }],
    ['video', '/p/song.FLAC', { isVideo: true, isAudio: true, isImage: false, isText: false }],
    ['text', undefined, { isVideo: false, isAudio: false, isImage: false, isText: true }],
    [null, '/p/x.webm', { isVideo: true, isAudio: false, isImage: false, isText: false }],
  ] as const)('kind %s with path %s', (kind, path, flags) => {
    expect(kindFlags(kind, path)).toEqual(flags);
  });

  it.each([
    ['video', kindFlags('video', 'a.mp4'), ['position', 'zoom', 'volume', 'opacity', 'speed', 'rotation', 'videoFades', 'audioFades', 'blend', 'mask']],
    ['image', kindFlags('video', 'a.png'), ['position', 'zoom', 'opacity', 'rotation', 'videoFades', 'audioFades', 'blend', 'mask']],
    ['audio', kindFlags('audio', 'a.mp3'), ['volume', 'speed', 'audioFades']],
    ['text', kindFlags('text', undefined), ['text', 'position', 'zoom', 'typography', 'opacity', 'rotation', 'videoFades', 'blend', 'mask']],
  ])('the rows of a %s clip', (_kind, flags, rows) => {
    expect(basicRows(flags)).toEqual(rows);
  });

  it('gives text clips the one tab', () => {
    expect(tabsFor(true)).toEqual(['basic']);
    expect(tabsFor(false)).toEqual(['basic', 'effects', 'transitions']);
  });

  it.each([
    [4.05, true],
    [3.95, true],
    [4.06, false],
  ])('a key at 2 s into a clip starting at 2 is lit with the cursor at %s: %s', (cursor, lit) => {
    const c = clip({ start: 2, keyframes: { zoom: [{ id: 'k', time: 2, value: 1 }] } });
    expect(keyframeNow(c, 'zoom', cursor)).toBe(lit);
    expect(keyframeNow(c, 'volume', cursor)).toBe(false);
  });
});

describe('faded sliders', () => {
  /**
   * Presses the slider's arrow key `times` times at the cursor: each press
   * moves the shown value by one step within the slider's range and keys it.
   */
  function press(c: Clip, property: 'volume' | 'opacity', step: number, max: number, times: number, cursor: number): Clip {
    let clips = [c];
    for (let i = 0; i < times; i++) {
      const shown = sliderValue(clips[0], property, cursor);
      clips = updateKeyframes(clips, clips[0], property, Math.min(max, Math.round((shown + step) / step) * step), cursor);
    }
    return clips[0];
  }

  // Each cursor lies half-way through its fade.
  it.each([
    ['volume in an audio fade-in', clip({ fadeinAudio: 2 }), 'volume' as const, 1, 20, 1, 11, 11, 11 + 20 * Math.log10(0.5)],
    ['opacity in a video fade-in', clip({ fadein: 2, keyframes: { opacity: [{ id: 'o', time: 0, value: 0.5 }] } }), 'opacity' as const, 0.01, 1, 1, 11, 0.61, 0.305],
    ['volume in an audio fade-out', clip({ duration: 10, fadeoutAudio: 4 }), 'volume' as const, 1, 20, 8, 3, 3, 3 + 20 * Math.log10(0.5)],
  ])('%s: the slider shows and steps the key, the fade applies on top', (_what, c, property, step, max, cursor, times, key, heard) => {
    const out = press(c, property, step, max, times, cursor);
    expect(out.keyframes?.[property]).toHaveLength(1);
    expect(Number(out.keyframes?.[property]?.[0].value)).toBeCloseTo(key, 9);
    expect(sliderValue(out, property, cursor)).toBeCloseTo(key, 9);
    expect(Number(getInterpolatedValueWithFades(cursor, out, property))).toBeCloseTo(heard, 9);
  });

  it('shows the value without keys when the property has none', () => {
    expect(sliderValue(clip({ fadeinAudio: 2 }), 'volume', 1)).toBe(0);
    expect(sliderValue(clip({ fadein: 2 }), 'opacity', 1)).toBe(1);
  });
});

describe('number fields', () => {
  it.each([
    ['50', 10, '10.00'],
    ['5', '5', '5'],
    ['0.05', '0.05', '0.05'],
    ['', '', ''],
  ])('typing %j in the speed field holds %j and shows %j', (typed, held, shown) => {
    expect(speedTyped(typed)).toBe(held);
    expect(twoDecimals(speedTyped(typed))).toBe(shown);
  });

  it.each([
    ['50', 10],
    ['0.05', 0.1],
    ['2.5', 2.5],
    ['abc', null],
  ])('the speed field commits %j as %s', (text, n) => {
    expect(speedCommitted(text)).toBe(n);
  });

  it.each([
    [0.5, '50'],
    [0.004, '0'],
    [1, '100'],
  ])('opacity %s shows %s', (v, text) => {
    expect(opacityFieldText(v)).toBe(text);
  });

  it.each([
    ['40', 0.4],
    ['', null],
    ['x', null],
  ])('the opacity field commits %j as %s', (text, v) => {
    expect(opacityCommitted(text)).toBe(v);
  });

  it.each([
    ['', ''],
    ['-', '-'],
    ['-12', '-12'],
    ['1.', '1.'],
    ['abc', null],
  ])('a position field holds %j as %j', (typed, held) => {
    expect(heldTypedText(typed)).toBe(held);
  });

  it.each([
    ['1.5', 1.5],
    ['', 0],
    ['x', 0],
  ])('a fade field reads %j as %s', (text, v) => {
    expect(fadeFieldValue(text)).toBe(v);
  });

  it.each([
    ['41.6', 42],
    ['', null],
  ])('the font size field commits %j as %s', (text, v) => {
    expect(fontSizeCommitted(text)).toBe(v);
  });

  it.each([
    [Number.NaN, '0'],
    [-6.0206, '-6.02'],
    ['-', '-'],
  ])('a two-decimal field shows %s as %j', (v, text) => {
    expect(twoDecimals(v)).toBe(text);
  });

  it.each([
    [null, '3', true], // focus not seen
    ['-100.00', '-100.00', false], // focus and blur without an edit
    ['-100.00', '5', true],
  ])('a field that showed %j at focus and now reads %j commits: %s', (atFocus, now, commit) => {
    expect(fieldChanged(atFocus, now)).toBe(commit);
  });

  it.each([
    ['/home/u/fonts/My_Font.Bold.ttf', 'My_Font'],
    ['C:\\fonts\\Sans.otf', 'Sans'],
    ['/fonts/.hidden.ttf', 'Font'],
  ])('the font %s is listed as %s', (path, name) => {
    expect(fontOptionName(path)).toBe(name);
  });
});

describe('effects', () => {
  it.each([
    ['camera_shake', ['Vertical Intensity:vIntensity:0:50', 'Horizontal Intensity:hIntensity:0:50', 'Frequency:frequency:0:50']],
    ['blur', ['Intensity:intensity:0:100']],
    ['film_grain_dust', ['Intensity:intensity:0:100']],
    ['pitch', ['Pitch (Semitones):intensity:-24:24']],
    ['alien', ['Effect Active:active']],
    ['microphone', ['Effect Active:active']],
    ['sepia', []],
  ])('%s has the rows %j', (id, rows) => {
    expect(effectParamRows(id).map((r) => (r.kind === 'slider' ? `${r.label}:${r.param}:${r.min}:${r.max}` : `${r.label}:${r.param}`))).toEqual(rows);
  });

  it.each([
    [undefined, 0, 50, '0', 25],
    [12.6, 0, 50, '13', 12.6],
    [undefined, -24, 24, '0', 0],
    [0, 0, 100, '0', 0],
  ])('a slider with %s in %s..%s shows %s at %s', (v, min, max, text, position) => {
    expect(sliderDisplay(v, min, max)).toEqual({ text, position });
  });

  it('shows ids with spaces', () => {
    expect(effectTitle('film_grain_dust')).toBe('film grain dust');
  });

  const fx = (id: string, instanceId: string) => ({ id, name: 'blur', category: 'video' as const, instanceId });

  it('merges a parameter update into the effect with that instance id only', () => {
    const clips = [clip({ effects: [fx('e1', 'i1'), fx('e2', 'i2')] }), clip({ id: 'd', effects: [fx('e3', 'i1')] })];
    const out = mergeEffectParams(clips, 'c', 'i2', { intensity: 70 });
    expect(out[0].effects).toEqual([fx('e1', 'i1'), { ...fx('e2', 'i2'), intensity: 70 }]);
    expect(out[1]).toBe(clips[1]);
  });

  it('removes only the effect with that id', () => {
    const clips = [clip({ effects: [fx('e1', 'i1'), fx('e2', 'i2')] })];
    expect(removeEffectFromClip(clips, 'c', 'e1')[0].effects).toEqual([fx('e2', 'i2')]);
  });
});
