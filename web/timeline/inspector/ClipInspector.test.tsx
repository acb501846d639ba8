// @vitest-environment happy-dom
import { MotionGlobalConfig } from 'framer-motion';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { COLOR_MAP } from '../../model/constants';
import { knowTypeByAssetName } from '../../model/helpers';
import { getInterpolatedValueWithFades, updateKeyframes } from '../../model/keyframes';
import type { KeyframeEditValue } from '../../model/keyframes';
import type { Clip, KeyframeProperty } from '../../model/types';
import { ClipInspector } from './ClipInspector';
import type { ClipInspectorProps } from './ClipInspector';
import { clipFactory } from '../../model/testClips';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// Tabs and cards change at once: what is asserted is what they show, not how they fade.
MotionGlobalConfig.skipAnimations = true;

const clip = clipFactory({ color: 'bg-rose-600' });

const assets = [
  { name: 'a.mp4', path: '/p/videos/a.mp4', type: 'video', duration: 10, thumbnailUrl: '' },
  { name: 'pic.png', path: '/p/videos/pic.png', type: 'image', duration: 10, thumbnailUrl: '' },
  { name: 's.mp3', path: '/p/videos/s.mp3', type: 'audio', duration: 10, thumbnailUrl: '' },
];

let root: Root;
let host: HTMLElement;
let clips: Clip[];
let cursor: number;
let keyedCalls: { property: KeyframeProperty; value: KeyframeEditValue }[];
let removed: [string, string][];

function props(selected: string[]): ClipInspectorProps {
  return {
    selectedClipIds: selected,
    clips,
    assets,
    currentTime: cursor,
    currentTimeRef: { current: cursor },
    setClips: (u) => {
      clips = typeof u === 'function' ? u(clips) : u;
    },
    updateKeyframes: (c, property, value) => {
      keyedCalls.push({ property, value });
      clips = updateKeyframes(clips, c, property, value, cursor);
    },
    getInterpolatedValueWithFades,
    knowTypeByAssetName: (name) => knowTypeByAssetName(name, false, clips),
    COLOR_MAP,
    availableFonts: ['/f/My_Font.Bold.ttf', '/f/Other.otf'],
    removeEffectFromClip: (clipId, effectId) => removed.push([clipId, effectId]),
  };
}

function render(selected = ['c']) {
  act(() => root.render(<ClipInspector {...props(selected)} />));
}

const q = (id: string) => host.querySelector(`[data-testid="${id}"]`) as HTMLInputElement | null;

function type(el: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value')!.set!;
  act(() => {
    setter.call(el, text);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/**
 * Waits until `done`, frame by frame: the page's own animation frames, the
 * ones the fades run in (a frame or two each, animations skipped), so no time
 * passes for them.
 */
async function inFrames(what: string, done: () => boolean) {
  for (let frame = 0; !done(); frame++) {
    if (frame === 60) throw new Error(`${what}: not within ${frame} frames`);
    await act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));
  }
}

/** A click on a tab, and the frames in which its content fades out and the next tab's in. */
async function openTab(tab: string) {
  const box = q('clip-inspector')!.lastElementChild!;
  const before = box.firstElementChild;
  act(() => q(`inspector-tab-${tab}`)!.click());
  await inFrames(`the ${tab} tab's content`, () => box.childElementCount === 1 && box.firstElementChild !== before);
}

const effectCards = () => Array.from(host.querySelectorAll<HTMLElement>('[data-testid="effect-card"]')).map((c) => c.dataset.effectId);

const focus = (el: HTMLElement) => act(() => el.focus());
const blur = (el: HTMLElement) => act(() => el.blur());
const enter = (el: HTMLElement) =>
  act(() => {
    el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  });

beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  cursor = 0;
  keyedCalls = [];
  removed = [];
});

afterEach(() => {
  try {
    act(() => root.unmount());
  } finally {
    host.remove();
  }
});

describe('ClipInspector', () => {
  it('shows nothing for two selected clips, and the Basic tab alone for a text clip that is no asset', () => {
    clips = [clip(), clip({ id: 'd', trackId: 1 })];
    render(['c', 'd']);
    expect(q('clip-inspector')).toBeNull();
    clips = [clip({ name: 'Hello', type: 'text' })];
    render();
    expect(q('clip-inspector')).not.toBeNull();
    expect(Array.from(host.querySelectorAll('[data-testid^="inspector-tab-"]')).map((b) => b.textContent)).toEqual(['Basic']);
  });

  it('commits nothing when a field gets focus and loses it without an edit (fades stay out of the static value)', () => {
    clips = [clip({ fadeinAudio: 2 })];
    cursor = 1; // 1 s into a 2-s audio fade-in: the field shows −6.02
    render();
    const field = q('field-volume')!;
    expect(field.value).toBe('-6.02');
    focus(field);
    blur(field);
    expect(keyedCalls).toEqual([]);
    expect(clips[0].keyframes).toBeUndefined();
    focus(field);
    type(field, '5');
    blur(field);
    expect(keyedCalls).toEqual([{ property: 'volume', value: 5 }]);
  });

  it('keys the volume slider value, the fades applying on top', () => {
    clips = [clip({ fadeinAudio: 2 })];
    cursor = 1;
    render();
    // The slider shows the key's own value (0), not the faded one (−6).
    expect(q('slider-volume')!.value).toBe('0');
    type(q('slider-volume')!, '5');
    expect(clips[0].keyframes?.volume?.[0].value).toBe(5);
    expect(getInterpolatedValueWithFades(1, clips[0], 'volume')).toBeCloseTo(5 + 20 * Math.log10(0.5), 9);
    render();
    expect(q('slider-volume')!.value).toBe('5');
  });

  it('shows the opacity key on the slider inside a video fade', () => {
    clips = [clip({ fadein: 2, keyframes: { opacity: [{ id: 'o', time: 0, value: 0.8 }] } })];
    cursor = 1;
    render();
    expect(q('slider-opacity')!.value).toBe('0.8');
    expect(q('field-opacity')!.value).toBe('40');
  });

  it('changes only y on Enter in the Position Y field, once', () => {
    clips = [clip({ keyframes: { position: [{ id: 'p', time: 0, value: { x: 100, y: 0 } }] } })];
    render();
    const field = q('field-position-y')!;
    focus(field);
    type(field, '50');
    enter(field);
    expect(keyedCalls).toEqual([{ property: 'position', value: { x: 100, y: 50 } }]);
    expect(clips[0].keyframes?.position).toEqual([{ id: 'p', time: 0, value: { x: 100, y: 50 } }]);
  });

  it('shows 10.00 when 50 is typed in the speed field and commits 10', () => {
    clips = [clip()];
    render();
    const field = q('field-speed')!;
    expect(field.value).toBe('1.00');
    focus(field);
    type(field, '50');
    expect(field.value).toBe('10.00');
    blur(field);
    expect(keyedCalls).toEqual([{ property: 'speed', value: 10 }]);
  });

  it('commits the opacity field divided by 100, and nothing for text that is not a number', () => {
    clips = [clip()];
    render();
    const field = q('field-opacity')!;
    expect(field.value).toBe('100');
    focus(field);
    type(field, '');
    blur(field);
    expect(keyedCalls).toEqual([]);
    focus(field);
    type(field, '40');
    enter(field);
    expect(keyedCalls).toEqual([{ property: 'opacity', value: 0.4 }]);
  });

  it.each([
    ['an image', 'pic.png', ['row-position-x', 'row-zoom', 'row-opacity', 'row-rot'], ['row-volume', 'row-speed']],
    ['an audio', 's.mp3', ['row-volume', 'row-speed'], ['row-position-x', 'row-opacity', 'row-blend']],
  ])('shows the rows of %s clip', (_what, name, shown, hidden) => {
    clips = [clip({ name, type: name === 's.mp3' ? 'audio' : 'video' })];
    render();
    for (const id of shown) expect(q(id), id).not.toBeNull();
    for (const id of hidden) expect(q(id), id).toBeNull();
  });

  it('writes fades on every change, text that is not a number as 0', () => {
    clips = [clip()];
    render();
    const field = q('field-fadein')!;
    focus(field);
    type(field, '1.5');
    expect(clips[0].fadein).toBe(1.5);
    type(field, '');
    expect(clips[0].fadein).toBe(0);
  });

  it('opens on Basic, keeps the tab when the selection moves to another clip, and edits effects', async () => {
    clips = [
      clip({ effects: [{ id: 'e1', name: 'camera_shake', category: 'video', instanceId: 'i1' }] }),
      clip({ id: 'd', trackId: 1, effects: [{ id: 'e2', name: 'blur', category: 'video', instanceId: 'i2' }, { id: 'e3', name: 'alien', category: 'audio', instanceId: 'i3' }] }),
    ];
    render();
    expect(q('inspector-tab-basic')!.dataset.open).toBe('true');
    await openTab('effects');
    expect(q('effect-value-frequency')!.textContent).toBe('0');
    expect(q('effect-param-frequency')!.value).toBe('25');
    type(q('effect-param-frequency')!, '30');
    expect(clips[0].effects?.[0]).toMatchObject({ frequency: 30 });

    render(['d']);
    await inFrames("the other clip's effect cards alone", () => effectCards().join() === 'e2,e3');
    expect(q('inspector-tab-effects')!.dataset.open).toBe('true');
    expect(q('effects-count')!.textContent).toBe('2');
    act(() => (host.querySelectorAll('[data-testid="effect-remove"]')[0] as HTMLElement).click());
    expect(removed).toEqual([['d', 'e2']]);
    act(() => q('effect-param-active')!.click());
    expect(clips[1].effects?.[1]).toMatchObject({ active: true });
  });

  it('comes back on Basic after showing nothing', async () => {
    clips = [clip()];
    render();
    await openTab('transitions');
    expect(host.textContent).toContain('No transitions on this clip');
    render([]);
    render();
    expect(q('inspector-tab-basic')!.dataset.open).toBe('true');
  });

  it('lists the fonts by their names', () => {
    clips = [clip({ name: 'Hello', type: 'text', font: 'Other' })];
    render();
    const options = Array.from(host.querySelectorAll('[data-testid="field-font"] option')).map((o) => o.textContent);
    expect(options).toEqual(['My_Font', 'Other']);
  });
});
