// What one preview frame asks of the keyframe code: every animated property of
// 500 clips, each property with 50 keys, evaluated at one instant, plus the
// source time of each clip under its speed curve. Prints the median time.
//
// Run: node bench/keyframes.bench.mjs
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import { runnerImport } from 'vite';

const root = fileURLToPath(new URL('..', import.meta.url));
const { module: kf } = await runnerImport(`${root}web/model/keyframes.ts`, {
  configFile: false,
  root,
  logLevel: 'error',
});

const CLIPS = 500;
const KEYS = 50;
const SAMPLES = 501;
const WARMUP = 200;
const PROPERTIES = ['volume', 'opacity', 'speed', 'rotation3d', 'position', 'zoom'];

// Deterministic pseudo-random values (xorshift32).
let seed = 0x9e3779b9;
function rnd() {
  seed ^= seed << 13;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  return (seed >>> 0) / 4294967296;
}

function keysFor(property, clipIndex) {
  const out = [];
  for (let k = 0; k < KEYS; k++) {
    const time = k * 0.4 + rnd() * 0.1;
    let value;
    switch (property) {
      case 'volume': value = -30 + rnd() * 60; break;
      case 'opacity': value = rnd(); break;
      case 'speed': value = 0.1 + rnd() * 3; break;
      case 'zoom': value = 0.5 + rnd() * 2; break;
      case 'position': value = { x: rnd() * 1920, y: rnd() * 1080 }; break;
      case 'rotation3d': value = { rot: rnd() * 360, rot3d: rnd() * 90 }; break;
    }
    out.push({ id: `${clipIndex}-${property}-${k}`, time, value, originalTime: time });
  }
  return out;
}

function makeClips() {
  const clips = [];
  for (let i = 0; i < CLIPS; i++) {
    const keyframes = {};
    for (const p of PROPERTIES) keyframes[p] = keysFor(p, i);
    clips.push({
      id: `clip-${i}`,
      name: `clip-${i}.mp4`,
      type: 'video',
      start: rnd() * 5,
      duration: 20,
      originalduration: 20,
      maxduration: 60,
      beginmoment: 0,
      color: 'bg-blue-600',
      trackId: i,
      fadein: 1,
      fadeout: 1,
      fadeinAudio: 1,
      fadeoutAudio: 1,
      keyframes,
    });
  }
  return clips;
}

const instant = 12.345; // inside every clip, between keys
let sink = 0;

function evaluateProperties(clips) {
  for (const clip of clips) {
    for (const p of PROPERTIES) {
      const v = kf.getInterpolatedValueWithFades(instant, clip, p);
      sink += typeof v === 'number' ? v : (v.x ?? v.rot);
    }
  }
}

function sourceTimes(clips) {
  for (const clip of clips) {
    sink += kf.integrateSpeed(instant - clip.start, kf.speedPointsOf(clip));
  }
}

function measure(samples, setup, run) {
  const times = [];
  for (let i = 0; i < samples; i++) {
    const input = setup();
    const t0 = performance.now();
    run(input);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return {
    median: times[Math.floor((times.length - 1) / 2)],
    min: times[0],
    p90: times[Math.floor(times.length * 0.9)],
  };
}

const ms = (x) => `${x.toFixed(3)} ms`;
function report(label, r) {
  console.log(`  ${label}: median ${ms(r.median)}  min ${ms(r.min)}  p90 ${ms(r.p90)}`);
}

const clips = makeClips();
const same = () => clips;
for (let i = 0; i < WARMUP; i++) {
  evaluateProperties(clips);
  sourceTimes(clips);
}

console.log(
  `keyframe evaluation at one instant: ${CLIPS} clips x ${PROPERTIES.length} animated properties ` +
    `x ${KEYS} keys, ${SAMPLES} samples (goal: median < 2 ms)`,
);
report('every property, steady frames', measure(SAMPLES, same, evaluateProperties));
// A frame right after every key list was replaced (first frame after loading
// or after an edit of all clips): the lists' order is not known yet.
const fresh = [];
for (let i = 0; i < 41; i++) fresh.push(makeClips());
let next = 0;
report('every property, lists seen first', measure(fresh.length, () => fresh[next++], evaluateProperties));
report('source time of every clip (speedPointsOf + integrateSpeed)', measure(SAMPLES, same, sourceTimes));
if (!Number.isFinite(sink)) console.log('  (non-finite result)');
