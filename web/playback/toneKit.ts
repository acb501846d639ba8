// The preview sound's audio objects on Tone.js: a player, a pitch shifter
// and a band-pass filter per clip. Decoded sounds are kept per URL while the
// project is open, so a player that comes back, or a second clip of the same
// file, does not decode the whole file again.
import { Filter, Gain, PitchShift, Player, getContext, getDestination, start as toneStart } from 'tone';
import type { AudioKit, AudioVoice } from './previewAudio';
import { DecodedSounds } from './soundCache';

async function fetchAndDecode(url: string): Promise<AudioBuffer> {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  return getContext().decodeAudioData(await res.arrayBuffer());
}

class ToneVoice implements AudioVoice {
  private readonly player = new Player();
  private readonly pitch = new PitchShift({ pitch: 0 });
  private readonly bandPass = new Filter({ type: 'bandpass', frequency: 1500 });
  private disposed = false;

  constructor(url: string, sounds: DecodedSounds) {
    this.player.toDestination();
    sounds.get(url).then(
      (buffer) => {
        if (!this.disposed) this.player.buffer.set(buffer);
      },
      (err) => console.warn(`Preview sound not loaded: ${url}:`, err),
    );
  }

  get loaded(): boolean {
    return this.player.loaded;
  }

  get duration(): number {
    return this.player.buffer.duration;
  }

  get started(): boolean {
    return this.player.state === 'started';
  }

  get rate(): number {
    return this.player.playbackRate;
  }

  set rate(r: number) {
    if (this.player.playbackRate !== r) this.player.playbackRate = r;
  }

  setVolume(db: number): void {
    this.player.volume.value = Number.isFinite(db) ? db : -Infinity;
  }

  start(at: number, offset: number): void {
    this.player.start(at, offset);
  }

  stop(): void {
    this.player.stop();
  }

  rebuildChain(semitones: number, bandPass: boolean): void {
    this.player.disconnect();
    this.pitch.disconnect();
    this.bandPass.disconnect();
    const chain: (PitchShift | Filter | Gain)[] = [];
    if (semitones !== 0) {
      this.pitch.pitch = semitones;
      chain.push(this.pitch);
    }
    if (bandPass) chain.push(this.bandPass);
    let last: Player | PitchShift | Filter | Gain = this.player;
    for (const node of chain) {
      last.connect(node);
      last = node;
    }
    last.connect(getDestination());
  }

  dispose(): void {
    this.disposed = true;
    // The shared decoded sound stays in the cache: only the player's own
    // reference to it goes.
    this.player.dispose();
    this.pitch.dispose();
    this.bandPass.dispose();
  }
}

export function createToneKit(): AudioKit {
  const sounds = new DecodedSounds(fetchAndDecode);
  return {
    running: () => getContext().state === 'running',
    resume: () => {
      void getContext().resume();
    },
    now: () => getContext().now(),
    currentTime: () => getContext().currentTime,
    createVoice: (url) => new ToneVoice(url, sounds),
    forgetDecoded: () => sounds.clear(),
  };
}

/**
 * Unlocks the audio context. Must be called synchronously inside the user's
 * click or key handler: the web engine keeps a context suspended otherwise.
 */
export function unlockAudio(): void {
  void toneStart();
}
