import { describe, expect, it } from 'vitest';
import { createClock } from './clock';
import type { ClockCause, FrameTicker } from './clock';

// Frames are run by hand: `frame(ms)` runs the callback pending now.
function fakeTicker() {
  let next = 1;
  const pending = new Map<number, (t: number) => void>();
  const ticker: FrameTicker = {
    request(cb) {
      const id = next++;
      pending.set(id, cb);
      return id;
    },
    cancel(id) {
      pending.delete(id);
    },
  };
  const frame = (ms: number) => {
    const due = Array.from(pending.values());
    pending.clear();
    for (const cb of due) cb(ms);
  };
  return { ticker, frame, pendingCount: () => pending.size };
}

function setup() {
  const t = fakeTicker();
  const display: number[] = [];
  const playing: boolean[] = [];
  const events: [number, ClockCause][] = [];
  const clock = createClock({
    ticker: t.ticker,
    onDisplayTime: (v) => display.push(v),
    onPlayingChange: (p) => playing.push(p),
  });
  clock.subscribe((time, cause) => events.push([time, cause]));
  return { clock, display, playing, events, ...t };
}

describe('playback clock', () => {
  it('takes only the time stamp on the first tick, then adds the elapsed seconds', () => {
    const { clock, frame } = setup();
    clock.seek(2);
    clock.play();
    frame(1000);
    expect(clock.now()).toBe(2);
    frame(1250);
    expect(clock.now()).toBeCloseTo(2.25, 10);
    frame(1266);
    expect(clock.now()).toBeCloseTo(2.266, 10);
  });

  it('updates the display copy at most every 100 ms while playing', () => {
    const { clock, frame, display } = setup();
    clock.play();
    // 16 ms frames from 5 s (the first display update comes at once: the last one was at 0).
    for (let ms = 5000; ms <= 5200; ms += 16) frame(ms);
    const stamps = [5016, 5128];
    expect(display.map((v) => Math.round(v * 1000))).toEqual(stamps.map((s) => s - 5000));
  });

  it('a seek sets the time and the display copy at once, also while playing', () => {
    const { clock, frame, display, events } = setup();
    clock.play();
    frame(0);
    frame(50);
    clock.seek(-0.01);
    expect(clock.now()).toBe(-0.01);
    expect(display.at(-1)).toBe(-0.01);
    frame(150);
    expect(clock.now()).toBeCloseTo(0.09, 10);
    expect(events.map(([, c]) => c)).toEqual(['play', 'tick', 'seek', 'tick']);
  });

  it('pause stops the frames and forgets the last stamp; play again starts from where it stopped', () => {
    const { clock, frame, pendingCount, playing } = setup();
    clock.play();
    frame(0);
    frame(500);
    clock.pause();
    expect(pendingCount()).toBe(0);
    expect(clock.isPlaying()).toBe(false);
    frame(9000);
    expect(clock.now()).toBeCloseTo(0.5, 10);
    clock.toggle();
    frame(10_000);
    expect(clock.now()).toBeCloseTo(0.5, 10);
    frame(10_100);
    expect(clock.now()).toBeCloseTo(0.6, 10);
    expect(playing).toEqual([true, false, true]);
  });

  it('play while playing keeps one frame request; pause while paused does nothing', () => {
    const { clock, pendingCount, playing } = setup();
    clock.pause();
    clock.play();
    clock.play();
    expect(pendingCount()).toBe(1);
    expect(playing).toEqual([true]);
  });

  it('runs past any end until paused, and unsubscribed listeners hear nothing', () => {
    const t = fakeTicker();
    const clock = createClock({ ticker: t.ticker });
    const heard: number[] = [];
    const off = clock.subscribe((v) => heard.push(v));
    clock.play();
    t.frame(0);
    t.frame(3_600_000);
    expect(clock.now()).toBe(3600);
    off();
    t.frame(3_601_000);
    expect(heard).toEqual([0, 3600]);
    clock.dispose();
    expect(t.pendingCount()).toBe(0);
  });
});
