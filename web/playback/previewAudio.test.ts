import { describe, expect, it, vi } from 'vitest';
import { clip, speedKeys } from '../model/testClips';
import { getInterpolatedValueWithFades } from '../model/keyframes';
import type { Clip, ClipEffect } from '../model/types';
import { PreviewAudio, chainKey, driftTolerance, drifted, playerRate } from './previewAudio';
import type { AudioKit, AudioVoice } from './previewAudio';
import { DecodedSounds, forgetSound } from './soundCache';

const evaluate = getInterpolatedValueWithFades as (t: number, c: Clip, p: string) => unknown;

class FakeVoice implements AudioVoice {
  loaded = true;
  duration = 60;
  started = false;
  rate = 1;
  volume: number | null = null;
  log: string[] = [];
  disposed = false;
  constructor(readonly url: string) {}
  setVolume(db: number) {
    this.volume = db;
  }
  start(at: number, offset: number) {
    this.started = true;
    this.log.push(`start ${at} ${offset}`);
  }
  stop() {
    this.started = false;
    this.log.push('stop');
  }
  rebuildChain(semitones: number, bandPass: boolean) {
    this.log.push(`chain ${semitones} ${bandPass}`);
  }
  dispose() {
    this.disposed = true;
  }
}

function setup() {
  const voices: FakeVoice[] = [];
  const state = { running: false, resumed: 0, now: 10.1, current: 10, forgotten: 0 };
  const kit: AudioKit = {
    running: () => state.running,
    resume: () => {
      state.resumed++;
    },
    now: () => state.now,
    currentTime: () => state.current,
    createVoice: (url) => {
      const v = new FakeVoice(url);
      voices.push(v);
      return v;
    },
    forgetDecoded: () => {
      state.forgotten++;
    },
  };
  const audio = new PreviewAudio(kit, (p) => `u:${p}`);
  return { audio, voices, state };
}

describe('rate and drift rules', () => {
  it.each([
    [15, 10],
    [0.05, 0.1],
    [2, 2],
    [NaN, 1],
  ])('speed %s plays at rate %s', (v, r) => {
    expect(playerRate(v)).toBe(r);
  });

  it.each([
    [1, 0.3],
    [2, 0.4],
    [0.5, 0.3],
  ])('at speed %s the tolerance is %s s', (v, tol) => {
    expect(driftTolerance(v)).toBeCloseTo(tol);
  });

  it.each([
    [1, 0.29, false],
    [1, 0.31, true],
    [2, 0.39, false],
    [2, 0.41, true],
  ])('speed %s, off by %s: re-positioned %s', (v, off, want) => {
    expect(drifted(5 + off, 5, v)).toBe(want);
  });

  it('the chain key tells pitch, microphone and alien apart', () => {
    const e = (name: string, p: Partial<ClipEffect>): ClipEffect => ({ id: name, name, category: 'audio', instanceId: name, ...p });
    expect(chainKey({})).toBe('0|false|false');
    expect(chainKey({ effects: [e('pitch', { intensity: 3 }), e('microphone', { active: true })] })).toBe('3|true|false');
  });
});

describe('PreviewAudio.sync', () => {
  const c = clip({ id: 'a', name: 'a.mp4', start: 2, beginmoment: 1 });

  it('asks a suspended context to resume, creates the player and starts it at the clip position', () => {
    const { audio, voices, state } = setup();
    audio.sync([c], 5, true, '/p', evaluate);
    expect(state.resumed).toBe(1);
    expect(voices).toHaveLength(1);
    expect(voices[0].url).toBe('u:/p/extracted_audios/a.mp3');
    expect(voices[0].log).toEqual(['chain 0 false', 'start 10.1 4']);
    expect(audio.starts.get('a')).toEqual({ startedAt: 10.1, offset: 4 });
    expect(voices[0].volume).toBe(0);
  });

  it('waits for the sound to load', () => {
    const { audio, voices } = setup();
    audio.sync([c], 5, true, '/p', evaluate);
    voices[0].loaded = false;
    voices[0].started = false;
    voices[0].log = [];
    audio.sync([c], 5.1, true, '/p', evaluate);
    expect(voices[0].log).toEqual([]);
  });

  it('tolerates drift up to 0.3 s at speed 1, then restarts from the right place', () => {
    const { audio, voices, state } = setup();
    audio.sync([c], 5, true, '/p', evaluate); // started at 10.1 from 4
    voices[0].log = [];
    state.current = 10.35; // expected 4.25
    audio.sync([c], 5.5, true, '/p', evaluate); // wanted 4.5: off by 0.25
    expect(voices[0].log).toEqual([]);
    state.now = 10.45;
    audio.sync([c], 5.7, true, '/p', evaluate); // wanted 4.7: off by 0.45
    expect(voices[0].log).toEqual(['stop', 'start 10.45 4.7']);
  });

  it('sets the rate from the speed keys, clamped', () => {
    const { audio, voices } = setup();
    audio.sync([clip({ id: 'f', keyframes: { speed: speedKeys([0, 15]) } })], 1, true, '/p', evaluate);
    expect(voices[0].rate).toBe(10);
  });

  it('stops a player whose position falls outside its sound', () => {
    const { audio, voices } = setup();
    audio.sync([c], 5, true, '/p', evaluate);
    voices[0].duration = 3.5; // position 4 is past the end
    audio.sync([c], 5, true, '/p', evaluate);
    expect(voices[0].started).toBe(false);
    expect(audio.starts.has('a')).toBe(false);
  });

  it('pausing stops every player but keeps them', () => {
    const { audio, voices } = setup();
    audio.sync([c], 5, true, '/p', evaluate);
    audio.sync([c], 5, false, '/p', evaluate);
    expect(voices[0].started).toBe(false);
    expect(voices[0].disposed).toBe(false);
    expect(audio.starts.size).toBe(0);
    expect(audio.players.size).toBe(1);
  });

  it('releases the player of a clip no longer heard', () => {
    const { audio, voices } = setup();
    audio.sync([c], 5, true, '/p', evaluate);
    audio.sync([], 15, true, '/p', evaluate);
    expect(voices[0].disposed).toBe(true);
    expect(audio.players.size + audio.chains.size + audio.starts.size).toBe(0);
  });

  it('rebuilds the chain only when the effects change', () => {
    const { audio, voices } = setup();
    const pitch = (intensity: number): ClipEffect => ({ id: 'p', name: 'pitch', category: 'audio', instanceId: 'p', intensity });
    audio.sync([{ ...c, effects: [pitch(3)] }], 5, true, '/p', evaluate);
    audio.sync([{ ...c, effects: [pitch(3)] }], 5.05, true, '/p', evaluate);
    audio.sync([{ ...c, effects: [pitch(-2)] }], 5.1, true, '/p', evaluate);
    expect(voices[0].log.filter((l) => l.startsWith('chain'))).toEqual(['chain 3 false', 'chain -2 false']);
  });

  it('volume follows keys and audio fades', () => {
    const { audio, voices } = setup();
    audio.sync([{ ...c, fadeinAudio: 2 }], 3, true, '/p', evaluate); // half-way through the fade-in
    expect(voices[0].volume).toBeCloseTo(20 * Math.log10(0.5));
  });

  it('another project drops the players and the decoded sounds', () => {
    const { audio, voices, state } = setup();
    audio.sync([c], 5, true, '/p', evaluate);
    audio.sync([c], 5, true, '/q', evaluate);
    expect(voices[0].disposed).toBe(true);
    expect(voices[1].url).toBe('u:/q/extracted_audios/a.mp3');
    expect(state.forgotten).toBe(2);
  });

  it('a reset (the project closed) releases the players and the decoded sounds', () => {
    const { audio, voices, state } = setup();
    audio.sync([c], 5, true, '/p', evaluate);
    const before = state.forgotten;
    audio.reset();
    expect(voices[0].disposed).toBe(true);
    expect(audio.players.size).toBe(0);
    expect(state.forgotten).toBe(before + 1);
  });
});

describe('DecodedSounds', () => {
  it('decodes a URL once, however many players ask', async () => {
    let loads = 0;
    const sounds = new DecodedSounds(async () => {
      loads++;
      return {} as AudioBuffer;
    });
    await Promise.all([sounds.get('u'), sounds.get('u'), sounds.get('u')]);
    await sounds.get('u');
    expect(loads).toBe(1);
  });

  it('tries a failed URL again', async () => {
    let loads = 0;
    const sounds = new DecodedSounds(async () => {
      loads++;
      throw new Error('HTTP 404');
    });
    await expect(sounds.get('u')).rejects.toThrow('HTTP 404');
    await expect(sounds.get('u')).rejects.toThrow('HTTP 404');
    expect(loads).toBe(2);
  });
});

describe('a failing player', () => {
  it('leaves the other clips playing and lets the draw go on', () => {
    const { audio, voices } = setup();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const a = clip({ id: 'a', name: 'a.mp4' });
    const b = clip({ id: 'b', name: 'b.mp4' });
    audio.sync([a, b], 1, true, '/p', evaluate);
    voices[0].started = false;
    voices[0].start = () => {
      throw new Error('Start time must be strictly greater than previous start time');
    };
    expect(() => audio.sync([a, b], 1.1, true, '/p', evaluate)).not.toThrow();
    expect(voices[1].started).toBe(true);
    expect(String(warn.mock.calls[0][0])).toContain('a');
    warn.mockRestore();
  });
});

describe('a clip whose file changed', () => {
  it.each([
    ['replaced under the same name', (c: Clip) => { forgetSound('u:/p/videos/' + c.name); return c; }],
    ['renamed', (c: Clip) => ({ ...c, name: 'other.wav' })],
  ])('%s gets a new player', (_, change) => {
    const { audio, voices, state } = setup();
    state.running = true;
    const c = clip({ id: 'a', name: 'replaced-voice.wav', start: 0, duration: 10 });
    audio.sync([c], 1, true, '/p', evaluate);
    const changed = change(c);
    audio.sync([changed], 1.1, true, '/p', evaluate);
    audio.sync([changed], 1.2, true, '/p', evaluate);
    expect(voices.map((v) => [v.url, v.disposed])).toEqual([
      ['u:/p/videos/replaced-voice.wav', true],
      [voices[1].url, false],
    ]);
  });
});
