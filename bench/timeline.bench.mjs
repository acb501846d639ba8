// The timeline with 500 clips on 20 tracks, in the real program:
// - one clip move: from the drop on a lane to the next painted frame;
// - dragging the playhead knob across it: the work of each pointer move
//   (handler, style and layout) and the interval between animation frames.
// Needs an X display (run under xvfb-run). Prints medians and 95th percentiles.
import { benchClipId, benchVideoClip, openBenchProject } from '../e2e/fixtures.mjs';
import { median, p95, sleep, startApp, waitFor } from '../e2e/harness.mjs';
import { DROP_SCRIPT, KNOB_SCRIPT } from './timelineDrives.mjs';

const CLIPS = 500;
const TRACKS = 20;
const MOVES = 30;
const KNOB_STEPS = 240;

function makeDocument() {
  const tracks = [];
  for (let t = 0; t < TRACKS; t++) tracks.push({ id: t, type: 'video' });
  const clips = [];
  const perTrack = CLIPS / TRACKS;
  for (let i = 0; i < CLIPS; i++) {
    const trackId = i % TRACKS;
    const slot = Math.floor(i / TRACKS);
    clips.push(benchVideoClip(i, trackId, {
      start: slot * 6,
      duration: 5,
      effects: slot % 3 === 0 ? [{ id: `e${i}`, name: 'blur', category: 'video', instanceId: `i${i}` }] : undefined,
    }));
  }
  if (perTrack * 6 > 745) throw new Error('clips past the ruler');
  return { projectName: 'Bench', assets: [], clips, tracks, lastModified: Date.now() };
}

const app = await startApp();
try {
  const { driver, home } = app;
  await openBenchProject(driver, home, makeDocument());
  await waitFor('500 clip blocks', () => driver.executeScript(
    'return document.querySelectorAll("[data-testid=clip-block]").length === arguments[0];', CLIPS), 30000);
  await sleep(1000);
  await driver.manage().setTimeouts({ script: 600000 });

  // The page at rest, for comparison with the figures below.
  const idle = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const gaps = []; let last = null;
    const step = (t) => { if (last !== null) gaps.push(t - last); last = t; if (gaps.length < 60) requestAnimationFrame(step); else done(gaps); };
    requestAnimationFrame(step);`);

  // The floor of this machine: one text change (the time display) to the
  // next painted frame.
  const floor = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const td = document.querySelector('[data-testid=time-display]');
    const original = td.textContent;
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const xs = [];
    (async () => {
      for (let i = 0; i < 20; i++) {
        await frame();
        const t0 = performance.now();
        td.textContent = '00:0' + (i % 10) + '.00';
        await frame();
        await frame();
        xs.push(performance.now() - t0);
      }
      td.textContent = original;
      done(xs);
    })();`);

  // One move: the first clip of track 0 goes back and forth between 0 s and
  // a free place at the end of its lane, 100 ms apart.
  const moves = await driver.executeAsyncScript(DROP_SCRIPT, benchClipId(0), 0, 200, MOVES, false);

  // The knob dragged across the lanes, one pointer move per animation frame.
  const knob = await driver.executeAsyncScript(KNOB_SCRIPT, KNOB_STEPS, 6, Number.MAX_SAFE_INTEGER);

  const f = (x) => x.toFixed(1);
  const handled = moves.map((m) => m.handled);
  const painted = moves.map((m) => m.painted);
  console.log(`idle animation frame interval: median ${f(median(idle))} ms, p95 ${f(p95(idle))} ms`);
  console.log(`floor, one text change to painted frame: median ${f(median(floor))} ms, p95 ${f(p95(floor))} ms`);
  console.log(`clip move, drop handled and rendered by React (${CLIPS} clips, ${TRACKS} tracks, ${MOVES} moves): median ${f(median(handled))} ms, p95 ${f(p95(handled))} ms`);
  console.log(`clip move, drop to painted frame: median ${f(median(painted))} ms, p95 ${f(p95(painted))} ms (goal < 50 ms)`);
  console.log(`knob drag, work per pointer move (${KNOB_STEPS} moves): median ${f(median(knob.work))} ms, p95 ${f(p95(knob.work))} ms (goal < 16 ms)`);
  console.log(`knob drag, animation frame interval: median ${f(median(knob.intervals))} ms, p95 ${f(p95(knob.intervals))} ms`);
} finally {
  await app.stop();
}
