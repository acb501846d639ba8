import { describe, expect, it } from 'vitest';
import { AUDIO_EFFECTS, TRANSITIONS, VIDEO_EFFECTS, effectSections } from './catalogues';
import { effectTileDrag, mediaCardDrag, textTileDrag, transitionTileDrag, writeDrag } from './drag';

describe('catalogues', () => {
  it.each([
    ['VIDEO_EFFECTS', VIDEO_EFFECTS, [
      ['camera_shake', 'Camera Shake'], ['chromatic_aberration', 'Chromatic Aberration'], ['film_grain', 'Film Grain'],
      ['film_grain_dust', 'Film Grain and Dust'], ['blur', 'Blur'], ['glitch_flash', 'Glitch Flash'], ['glitch_rgb', 'Glitch RGB'],
    ]],
    ['AUDIO_EFFECTS', AUDIO_EFFECTS, [['microphone', 'Microfone'], ['alien', 'Alien'], ['pitch', 'Pitch']]],
    ['TRANSITIONS', TRANSITIONS, [
      ['smooth_push', 'Smooth Push'], ['rgb_split_glitch', 'RGB Split Glitch'], ['cube_flip', 'Cube Flip'],
      ['dissolve', 'Dissolve'], ['fade_out_in', 'Fade-out in'],
    ]],
  ])('%s in order', (_, list, pairs) => {
    expect(list.map((e) => [e.id, e.label])).toEqual(pairs);
  });

  it.each([
    ['video', ['video', 'audio']],
    ['image', ['video']],
    ['audio', ['audio']],
    ['text', []],
    [null, []],
  ])('a %j clip shows %j effects', (kind, sections) => {
    expect(effectSections(kind)).toEqual(sections);
  });
});

describe('tile drags', () => {
  function written(drag: ReturnType<typeof mediaCardDrag>) {
    const data: Record<string, string> = {};
    const dt = { setData: (k: string, v: string) => { data[k] = v; }, effectAllowed: 'uninitialized', dropEffect: 'none' };
    writeDrag(dt as unknown as DataTransfer, drag);
    return { data, effectAllowed: dt.effectAllowed, dropEffect: dt.dropEffect };
  }

  it.each([
    ['a media card', mediaCardDrag('a.mp4'), { clickOffset: '0', assetName: 'a.mp4', isTimelineClip: 'false' }, 'uninitialized', 'none'],
    ['a font tile', textTileDrag('My_Font', '/s/fonts/My_Font.ttf'), {
      'application/json': '{"type":"text","font":"My_Font","path":"/s/fonts/My_Font.ttf","isTimelineClip":false}',
      assetName: 'My_Font', fontPath: '/s/fonts/My_Font.ttf', isTimelineClip: 'false', clickOffset: '0',
    }, 'copy', 'none'],
    ['a video effect', effectTileDrag('blur', 'video'), {
      'application/reelmint-effect': '{"type":"effect","effectId":"blur","category":"video"}',
    }, 'uninitialized', 'copy'],
    ['an audio effect', effectTileDrag('pitch', 'audio'), {
      'application/reelmint-effect': '{"type":"effect","effectId":"pitch","category":"audio"}',
    }, 'uninitialized', 'copy'],
    ['a transition', transitionTileDrag('dissolve'), {
      'application/reelmint-transition': '{"type":"transition","transitionId":"dissolve","duration":0.5}',
    }, 'uninitialized', 'link'],
  ])('%s', (_, drag, data, effectAllowed, dropEffect) => {
    expect(written(drag)).toEqual({ data, effectAllowed, dropEffect });
  });
});
