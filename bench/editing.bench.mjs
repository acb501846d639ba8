// Clip editing drags on a timeline of 500 clips on 20 tracks, in the real
// program: a trim drag on a clip's right handle and key drags on an open
// volume lane and on an open speed lane (which re-times the clip on every
// move). One pointer move per animation frame; for each move it reports the
// work (from the move to the updated layout: the handler, the store's
// listeners, React's render and commit, style and layout) and the interval
// between animation frames (which also holds the paint). The first clip of
// track 0, under the playhead, is a real 1080p video, so the program monitor
// draws a picture after every edit as it does in a loaded project.
// Needs an X display (run under xvfb-run). Prints medians and 95th percentiles.
import { benchClipId as id, benchVideoClip } from '../e2e/fixtures.mjs';
import { median, p95, sleep, startApp, waitFor } from '../e2e/harness.mjs';
import { openWithVideo } from './timelineDrives.mjs';

const CLIPS = 500;
const TRACKS = 20;
const STEPS = 240;
const GOAL_MS = 16;

function makeDocument() {
  const tracks = [];
  for (let t = 0; t < TRACKS; t++) tracks.push({ id: t, type: 'video' });
  const clips = [];
  for (let i = 0; i < CLIPS; i++) {
    const trackId = i % TRACKS;
    const slot = Math.floor(i / TRACKS);
    clips.push(benchVideoClip(i, trackId, {
      start: slot * 12,
      duration: 10,
      keyframes: { opacity: [{ id: `o${i}`, time: 1, value: 1, originalTime: 1 }] },
    }));
  }
  // Track 0's second clip carries a volume lane, track 1's second a speed lane.
  const keys = (p, values) => values.map(([t, v], k) => ({ id: `${p}${k}`, time: t, value: v, originalTime: t }));
  Object.assign(clips[TRACKS], { activeKeyframeView: 'volume', keyframes: { volume: keys('v', [[1, 0], [5, 6], [9, -6]]) } });
  Object.assign(clips[TRACKS + 1], {
    activeKeyframeView: 'speed',
    keyframes: { speed: keys('s', [[1, 1], [5, 1], [9, 1]]), volume: keys('w', [[2, 0], [7, 3]]) },
  });
  return { projectName: 'Bench', assets: [], clips, tracks, lastModified: Date.now() };
}

// Drives one drag in the page: a mousedown on `selector`, then one pointer
// move per animation frame along `path` (x, y offsets from the press), then
// a mouseup. Answers the work per move and the frame intervals, in ms.
const DRAG_SCRIPT = `
  const [selector, steps, pathKind, done] = [arguments[0], arguments[1], arguments[2], arguments[arguments.length - 1]];
  const el = document.querySelector(selector);
  const r = el.getBoundingClientRect();
  const x0 = r.left + r.width / 2;
  const y0 = r.top + r.height / 2;
  const offset = (i) => {
    const phase = (i % 60) / 60;
    const wave = phase < 0.5 ? phase * 2 : 2 - phase * 2; // 0 → 1 → 0
    if (pathKind === 'trim') return [-250 + 300 * wave, 0];
    return [-30 + 60 * wave, -20 + 40 * wave];
  };
  el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, clientX: x0, clientY: y0 }));
  const work = [];
  const intervals = [];
  let last = null;
  let i = 0;
  const step = async (stamp) => {
    if (last !== null) intervals.push(stamp - last);
    last = stamp;
    const [dx, dy] = offset(i);
    const t0 = performance.now();
    document.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: x0 + dx, clientY: y0 + dy }));
    const t1 = performance.now(); // the handler and the store's listeners
    // React renders a store update in a microtask queued by the update, so
    // one queued after it runs once the render is committed.
    await Promise.resolve();
    const t2 = performance.now();
    void document.body.offsetHeight; // style and layout
    work.push(performance.now() - t0);
    (window.__editSplit = window.__editSplit || []).push([t1 - t0, t2 - t1, performance.now() - t2]);
    if (++i < steps) requestAnimationFrame(step);
    else {
      document.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: x0 + dx, clientY: y0 + dy }));
      done({ work, intervals });
    }
  };
  requestAnimationFrame(step);`;

const app = await startApp();
let failed = false;
try {
  const { driver } = app;
  await openWithVideo(app, makeDocument(), CLIPS, 10);
  await waitFor('two open lanes', () => driver.executeScript(
    'return document.querySelectorAll("[data-testid=keyframe-lane]").length === 2;'), 10000).catch(() => console.log('the keyframe lanes did not open'));
  await sleep(1000);
  await driver.manage().setTimeouts({ script: 600000 });

  const runs = [
    ['trim drag (right handle)', `[data-testid=clip-block][data-clip-id="${id(0)}"] [data-testid=trim-right]`, 'trim'],
    ['key drag (volume lane)', `[data-testid=keyframe-lane][data-clip-id="${id(TRACKS)}"] [data-key-id="v1"]`, 'key'],
    ['key drag (speed lane, re-timing)', `[data-testid=keyframe-lane][data-clip-id="${id(TRACKS + 1)}"] [data-key-id="s1"]`, 'key'],
  ];
  for (const [label, selector, kind] of runs) {
    const present = await driver.executeScript('return !!document.querySelector(arguments[0]);', selector);
    if (!present) {
      console.log(`${label}: handle not found`);
      failed = true;
      continue;
    }
    await driver.executeScript('window.__editSplit = [];');
    const { work, intervals } = await driver.executeAsyncScript(DRAG_SCRIPT, selector, STEPS, kind);
    const split = await driver.executeScript('return window.__editSplit;');
    const part = (k) => median(split.map((x) => x[k])).toFixed(2);
    console.log(`  medians: handler and store listeners ${part(0)} ms, React render and commit ${part(1)} ms, style and layout ${part(2)} ms`);
    const m = median(work);
    const p = p95(work);
    console.log(`${label}: work per pointer move median ${m.toFixed(2)} ms, p95 ${p.toFixed(2)} ms; frame interval median ${median(intervals).toFixed(1)} ms, p95 ${p95(intervals).toFixed(1)} ms (goal < ${GOAL_MS} ms)`);
    if (p >= GOAL_MS) failed = true;
    await sleep(800);
  }
} finally {
  await app.stop();
}
if (failed) process.exitCode = 1;
