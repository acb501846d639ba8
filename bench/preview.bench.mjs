// Program monitor: paused seek to the first picture with one and with two
// 1080p video layers (median), beside the bare frame grab through the bridge
// at the same instants, the two taken in turn;
// 10 s of playback with one layer: pictures shown per second and the mean lag
// of the shown picture behind the clock; and the timeline beside a monitor
// that draws a 1080p layer (500 clips on 20 tracks): a clip drop to the
// painted frame, the playhead knob dragged across the lanes, and the delay of
// the monitor's picture of the new state after an edit.
//   node bench/preview.bench.mjs   (under an X display; tools/bench.sh runs it under Xvfb)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { benchClipId, benchVideoClip, openFromManager } from '../e2e/fixtures.mjs';
import { median, p95, sleep, startApp, waitFor } from '../e2e/harness.mjs';
import { DROP_SCRIPT, KNOB_SCRIPT, openWithVideo } from './timelineDrives.mjs';

const SEEKS = 9;
const CLIPS = 500;
const TRACKS = 20;
const DROPS = 30;
const EDITS = 10;
const KNOB_STEPS = 240;

function makeProject(workspace, name, layers) {
  const dir = path.join(workspace, name);
  fs.mkdirSync(path.join(dir, 'videos'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'extracted_audios'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'projectConfig.json'), JSON.stringify(
    { name, width: 1920, height: 1080, fps: 24, backgroundColor: '#000000', sampleRate: 48000 }));
  const clips = [];
  for (let i = 0; i < layers; i++) {
    const file = `scene${i}.mp4`;
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=s=1920x1080:r=24:d=14,noise=alls=6:allf=t',
      '-f', 'lavfi', '-i', 'sine=frequency=330:duration=14', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', '48',
      '-c:a', 'aac', '-shortest', path.join(dir, 'videos', file)]);
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', path.join(dir, 'videos', file), '-vn', '-c:a', 'libmp3lame',
      path.join(dir, 'extracted_audios', `scene${i}.mp3`)]);
    clips.push({ id: `v${i}`, name: file, type: 'video', start: 0, duration: 14, originalduration: 14, maxduration: 14,
      beginmoment: 0, color: 'bg-blue-600', trackId: i, dimensions: { x: 1920, y: 1080 } });
  }
  const tracks = clips.map((c) => ({ id: c.trackId, type: 'video' }));
  fs.writeFileSync(path.join(dir, `main${Date.now()}.project`),
    JSON.stringify({ projectName: name, assets: [], clips, tracks, lastModified: 1 }));
  return dir;
}

async function openProject(driver, dir) {
  await openFromManager(driver, dir, { shown: 'program-canvas' });
  await waitFor('the preview hook', () => driver.executeScript('return !!window.__reelmintPreview;'), 30000);
  // The first picture, then a pause for the media probes the library starts on opening.
  await waitFor('a first picture', () => driver.executeScript('return window.__reelmintPreview.drawLog.length > 0;'), 30000);
  await sleep(4000);
}

// Paused seeks to fresh instants and the bare grabs beside them: `layers`
// get_video_frame calls in parallel through the bridge, each grab at the
// instant of its seek (a hair off, so that the monitor's pictures are not
// reused). Seek and grab alternate, one before the other in turn, so that
// both meet the same load of the machine. Answers both lists of times, ms.
function seekAndGrabTimes(driver, dir, layers) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const [dir, layers] = [arguments[0], arguments[1]];
    const hook = window.__reelmintPreview;
    const pause = () => new Promise((r) => setTimeout(r, 200));
    const seek = async (t) => {
      const t0 = performance.now();
      hook.seek(t);
      while (!hook.drawLog.some((d) => d.time === t)) await new Promise((r) => setTimeout(r, 2));
      return hook.drawLog.find((d) => d.time === t).at - t0;
    };
    const grab = async (t) => {
      const t0 = performance.now();
      await Promise.all(Array.from({ length: layers }, (_, k) =>
        window.__SHELL__.invoke('get_video_frame', { path: dir + '/videos/scene' + k + '.mp4', timeMs: t * 1000 })));
      return performance.now() - t0;
    };
    (async () => {
      const seeks = [];
      const grabs = [];
      for (let i = 0; i < ${SEEKS}; i++) {
        const t = 1 + i * 1.25 + Math.random() * 0.01;
        if (i % 2 === 0) {
          seeks.push(await seek(t));
          await pause();
          grabs.push(await grab(t + 0.0001));
        } else {
          grabs.push(await grab(t + 0.0001));
          await pause();
          seeks.push(await seek(t));
        }
        await pause();
      }
      return { seeks, grabs };
    })().then(done, (e) => done({ error: String(e) }));`, dir, layers);
}

// Plays 10 s from 0 and answers the draws made meanwhile.
async function playback(driver) {
  await driver.executeScript('window.__reelmintPreview.seek(0);');
  await sleep(500);
  const from = await driver.executeScript('return performance.now();');
  await driver.executeScript('document.querySelector("[data-testid=transport-play]").click();');
  await sleep(10000);
  await driver.executeScript('document.querySelector("[data-testid=transport-play]").click();');
  const to = await driver.executeScript('return performance.now();');
  const draws = await driver.executeScript('return window.__reelmintPreview.drawLog.filter((d) => d.at > arguments[0] && d.at < arguments[1]);', from + 300, to);
  return { seconds: (to - from) / 1000, draws };
}

// 500 clips on 20 tracks; the first clip of track 0 (under the playhead at
// 0 s) is a real 1080p video, the others have no media behind their names.
function timelineDocument() {
  const tracks = [];
  for (let t = 0; t < TRACKS; t++) tracks.push({ id: t, type: 'video' });
  const clips = [];
  for (let i = 0; i < CLIPS; i++) {
    const over = { start: Math.floor(i / TRACKS) * 6, duration: 5 };
    if (i === 0) Object.assign(over, { duration: 14, maxduration: 14, dimensions: { x: 1920, y: 1080 } });
    clips.push(benchVideoClip(i, i % TRACKS, over));
  }
  // Track 0's next clips make room for the longer video, track 1's for the
  // clip that moves between 0 s and 6 s (in view: only blocks near the view are drawn).
  for (let i = TRACKS; i < CLIPS; i += TRACKS) clips[i].start += 12;
  for (let i = TRACKS + 1; i < CLIPS; i += TRACKS) clips[i].start += 12;
  return { projectName: 'Bench', assets: [], clips, tracks, lastModified: Date.now() };
}

async function timelineBesideMonitor(app) {
  const { driver } = app;
  await openWithVideo(app, timelineDocument(), CLIPS, 14);
  await waitFor('a first picture', () => driver.executeScript('return window.__reelmintPreview.drawLog.length > 0;'), 30000);
  await sleep(2000);
  const f = (x) => (x === undefined ? 'n/a' : x.toFixed(1));
  console.log(`Timeline beside the monitor (${CLIPS} clips, ${TRACKS} tracks, a 1080p layer under the playhead):`);
  // The first clip of track 1 moves; the video stays under the playhead.
  const drops = await driver.executeAsyncScript(DROP_SCRIPT, benchClipId(1), 1, 6, DROPS, false);
  const painted = drops.map((d) => d.painted);
  console.log(`  clip move every ~100 ms, drop to painted frame: median ${f(median(painted))} ms, p95 ${f(p95(painted))} ms (goal <= 50 ms)`);
  const edits = await driver.executeAsyncScript(DROP_SCRIPT, benchClipId(1), 1, 6, EDITS, true);
  const pictures = edits.map((d) => d.picture).filter((x) => x !== null);
  const ordered = edits.filter((d) => d.moved && d.drawnAfterPaint).length;
  console.log(`  single edits: drop to painted frame median ${f(median(edits.map((d) => d.painted)))} ms; ` +
    `the monitor's picture of the new state after median ${f(median(pictures))} ms, p95 ${f(p95(pictures))} ms ` +
    `(${pictures.length} of ${EDITS} arrived; block moved first and monitor drawn after that frame in ${ordered})`);
  await driver.executeScript('window.__reelmintPreview.seek(0);');
  await sleep(1000);
  // Back and forth over the first 24 s, where the video lies.
  const knob = await driver.executeAsyncScript(KNOB_SCRIPT, KNOB_STEPS, 2, 240);
  console.log(`  playhead knob drag, work per pointer move: median ${f(median(knob.work))} ms, p95 ${f(p95(knob.work))} ms (goal <= 16 ms); ` +
    `animation frame interval median ${f(median(knob.intervals))} ms, p95 ${f(p95(knob.intervals))} ms`);
}

const app = await startApp();
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 600000 });
  const settings = path.join(app.home, 'cfg', 'reelmint_settings');
  const workspace = path.join(app.home, 'media', 'ws');
  for (const d of ['effects', 'transitions', 'fonts', 'presets']) fs.mkdirSync(path.join(settings, d), { recursive: true });
  fs.mkdirSync(workspace, { recursive: true });
  fs.writeFileSync(path.join(settings, 'reelmint_settings.json'), JSON.stringify({ workspace, gpu: null, shortcuts: '' }));
  await driver.executeScript('localStorage.setItem("reelmint_settings_folder", arguments[0]);', settings);

  console.log('Program monitor, 1920x1080 project, 1080p H.264 layers:');
  for (const layers of [1, 2]) {
    const dir = makeProject(workspace, `bench${layers}`, layers);
    await openProject(driver, dir);
    const times = await seekAndGrabTimes(driver, dir, layers);
    if (times.error) throw new Error(times.error);
    const { seeks, grabs } = times;
    const s = median(seeks);
    const g = median(grabs);
    console.log(`  ${layers} layer${layers > 1 ? 's' : ''}: paused seek to picture median ${s.toFixed(0)} ms; bare grab${layers > 1 ? 's (parallel)' : ''} ${g.toFixed(0)} ms; ratio ${(s / g).toFixed(2)} (goal <= 1.2)`);
    if (layers === 1) {
      const { seconds, draws } = await playback(driver);
      const lag = draws.length ? draws.reduce((a, d) => a + (d.clockAt - d.time), 0) / draws.length : NaN;
      console.log(`  1 layer, 10 s of playback: ${(draws.length / seconds).toFixed(1)} pictures/s (goal >= 5), mean lag behind the clock ${(lag * 1000).toFixed(0)} ms (goal < 300)`);
    }
  }
  await timelineBesideMonitor(app);
} finally {
  await app.stop();
}
