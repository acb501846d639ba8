// The timeline with 500 clips on 20 tracks, in the real program:
// - one clip move: from the drop on a lane to the next painted frame (the
//   first clip of track 0 goes back and forth between 0 s and a free place
//   at 72 s, in view);
// - dragging the playhead knob across it: the work of each pointer move
//   (handler, style and layout) and the interval between animation frames.
// - a zoom step (Ctrl+= / Ctrl+-), a scroll step and a selection change on
//   6 tracks holding 500 clips, beside the same on 10 clips: from the input
//   to the painted frame.
// Needs an X display (run under xvfb-run). Prints medians and 95th percentiles.
// TIMELINE_BENCH=views measures the zoom, scroll and selection steps alone.
import { benchClipId, benchVideoClip, openBenchProject } from '../e2e/fixtures.mjs';
import { median, p95, sleep, startApp, waitFor } from '../e2e/harness.mjs';
import { DROP_SCRIPT, KNOB_SCRIPT } from './timelineDrives.mjs';

const CLIPS = 500;
const TRACKS = 20;
const MOVES = 30;
const KNOB_STEPS = 240;
/** The free place on track 0 that the moved clip goes to, seconds. */
const FREE_SLOT = 12;

const VIEWS_ONLY = process.env.TIMELINE_BENCH === 'views';

const VIEW_TRACKS = 6;
const VIEW_STEPS = 30;

// `count` clips of 5 s on 6 tracks, one every 6 s on each track.
function makeViewDocument(count) {
  const tracks = [];
  for (let t = 0; t < VIEW_TRACKS; t++) tracks.push({ id: t, type: 'video' });
  const clips = [];
  for (let i = 0; i < count; i++) {
    clips.push(benchVideoClip(i, i % VIEW_TRACKS, { start: Math.floor(i / VIEW_TRACKS) * 6, duration: 5 }));
  }
  return { projectName: 'Bench', assets: [], clips, tracks, lastModified: Date.now() };
}

// From each input to the frame painted after it (the frame that draws, then
// the next), `steps` times: zoom keys alternating in and out, the lanes
// scrolled by 120 px back and forth, a click on a block alternating between
// two clips.
const VIEW_SCRIPT = `
  const [steps, done] = [arguments[0], arguments[arguments.length - 1]];
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const scroller = document.querySelector('[data-testid=timeline-scroll]');
  const timed = async (input) => {
    const xs = [];
    for (let i = 0; i < steps; i++) {
      await frame();
      const t0 = performance.now();
      input(i);
      await frame();
      await frame();
      xs.push(performance.now() - t0);
      await new Promise((r) => setTimeout(r, 50));
    }
    return xs;
  };
  (async () => {
    const zoom = await timed((i) => window.dispatchEvent(new KeyboardEvent('keydown',
      { key: i % 2 === 0 ? '=' : '-', ctrlKey: true, bubbles: true, cancelable: true })));
    scroller.scrollLeft = 0;
    await frame();
    const scroll = await timed((i) => {
      scroller.scrollLeft = i % 2 === 0 ? 120 : 0;
      scroller.dispatchEvent(new Event('scroll'));
    });
    const select = await timed((i) => {
      const blocks = document.querySelectorAll('[data-testid=clip-block]');
      blocks[i % 2].click();
    });
    done({ zoom, scroll, select });
  })();`;

async function measureViews(driver, home, count) {
  await openBenchProject(driver, home, makeViewDocument(count));
  await waitFor(`the timeline of ${count} clips`, () => driver.executeScript(
    'return document.querySelectorAll("[data-testid=clip-block]").length > 1 && document.querySelectorAll("[data-testid=track-row]").length === arguments[0];',
    VIEW_TRACKS), 30000);
  await sleep(1000);
  return driver.executeAsyncScript(VIEW_SCRIPT, VIEW_STEPS);
}

function makeDocument() {
  const tracks = [];
  for (let t = 0; t < TRACKS; t++) tracks.push({ id: t, type: 'video' });
  const clips = [];
  const perTrack = CLIPS / TRACKS;
  for (let i = 0; i < CLIPS; i++) {
    const trackId = i % TRACKS;
    // track 0's clip of the free slot goes to the end of the track instead
    const slot = trackId === 0 && Math.floor(i / TRACKS) === FREE_SLOT ? perTrack : Math.floor(i / TRACKS);
    clips.push(benchVideoClip(i, trackId, {
      start: slot * 6,
      duration: 5,
      effects: slot % 3 === 0 ? [{ id: `e${i}`, name: 'blur', category: 'video', instanceId: `i${i}` }] : undefined,
    }));
  }
  if ((perTrack + 1) * 6 > 745) throw new Error('clips past the ruler');
  return { projectName: 'Bench', assets: [], clips, tracks, lastModified: Date.now() };
}

// The idle frame interval, the floor, clip moves and the knob drag on the
// 500-clip project of 20 tracks; answers the lines to print.
async function measureEditing(app) {
  const { driver, home } = app;
  await openBenchProject(driver, home, makeDocument());
  // Only the blocks in and near the view are drawn.
  await waitFor('the rows and their blocks', () => driver.executeScript(
    'return document.querySelectorAll("[data-testid=track-row]").length === arguments[0] && !!document.querySelector("[data-testid=clip-block]");', TRACKS), 30000);
  await sleep(1000);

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
  // the free place at 72 s; timed from the drop to the frame
  // painted after it (two animation frames: the one that draws, then the next).
  const moves = await driver.executeAsyncScript(DROP_SCRIPT, benchClipId(0), 0, FREE_SLOT * 6, MOVES, false);

  // The knob dragged across the lanes, one pointer move per animation frame.
  const knob = await driver.executeAsyncScript(KNOB_SCRIPT, KNOB_STEPS, 6, Number.MAX_SAFE_INTEGER);

  const handled = moves.map((m) => m.handled);
  const painted = moves.map((m) => m.painted);
  return [
    `idle animation frame interval: median ${f(median(idle))} ms, p95 ${f(p95(idle))} ms`,
    `floor, one text change to painted frame: median ${f(median(floor))} ms, p95 ${f(p95(floor))} ms`,
    `clip move, drop handled and rendered by React (${CLIPS} clips, ${TRACKS} tracks, ${MOVES} moves): median ${f(median(handled))} ms, p95 ${f(p95(handled))} ms`,
    `clip move, drop to painted frame: median ${f(median(painted))} ms, p95 ${f(p95(painted))} ms (goal < 50 ms)`,
    `knob drag, work per pointer move (${KNOB_STEPS} moves): median ${f(median(knob.work))} ms, p95 ${f(p95(knob.work))} ms (goal < 16 ms)`,
    `knob drag, animation frame interval: median ${f(median(knob.intervals))} ms, p95 ${f(p95(knob.intervals))} ms`,
  ];
}

const f = (x) => x.toFixed(1);

const app = await startApp();
try {
  await app.driver.manage().setTimeouts({ script: 600000 });
  const lines = VIEWS_ONLY ? [] : await measureEditing(app);
  const views = {};
  for (const n of [10, CLIPS]) views[n] = await measureViews(app.driver, app.home, n);
  for (const [what, key] of [['zoom step', 'zoom'], ['scroll step', 'scroll'], ['selection change', 'select']]) {
    for (const n of [10, CLIPS]) {
      const xs = views[n][key];
      lines.push(`${what}, input to painted frame (${n} clips, ${VIEW_TRACKS} tracks): median ${f(median(xs))} ms, p95 ${f(p95(xs))} ms${n === CLIPS ? ' (goal < 50 ms)' : ''}`);
    }
  }
  for (const line of lines) console.log(line);
} finally {
  await app.stop();
}
