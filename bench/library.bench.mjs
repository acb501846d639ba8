// The media library and the source monitor in the real program:
// - a project whose videos folder holds 200 files (100 videos, 60 sounds,
//   40 pictures): the time from the editor on screen to every card probed
//   (length badges and thumbnails in place), cold (nothing derived yet) and
//   warm (thumbnails and extracted sound cached), beside the time of the bare
//   ffprobe/ffmpeg runs those probes need, done 8 at a time;
// - the source monitor: the time from a click on a 1080p H.264 card to its
//   first picture on the canvas.
// Runs through the end-to-end harness (needs an X display: run under xvfb-run).
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { median, sleep, startApp, waitFor, waitForPage } from '../e2e/harness.mjs';

const run = promisify(execFile);
const VIDEOS = 100;
const SOUNDS = 60;
const PICTURES = 40;
const TOTAL = VIDEOS + SOUNDS + PICTURES;
const CLICKS = 11;

function ffmpeg(...args) {
  execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-y', ...args]);
}

// One source of each kind, copied under every name (the derived files are
// keyed by name, so each copy is probed and derived on its own).
function makeMediaFolder(dir, sources) {
  fs.mkdirSync(dir, { recursive: true });
  const names = [];
  for (let i = 0; i < VIDEOS; i++) names.push([`v_${String(i).padStart(3, '0')}.mp4`, sources.video]);
  for (let i = 0; i < SOUNDS; i++) names.push([`s_${String(i).padStart(3, '0')}.mp3`, sources.sound]);
  for (let i = 0; i < PICTURES; i++) names.push([`p_${String(i).padStart(3, '0')}.png`, sources.picture]);
  for (const [name, src] of names) fs.copyFileSync(src, path.join(dir, name));
  return names.map(([n]) => n);
}

function writeProject(workspace, name, sources) {
  const dir = path.join(workspace, name);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'projectConfig.json'), JSON.stringify(
    { name, width: 1920, height: 1080, fps: 24, backgroundColor: '#000000', sampleRate: 48000 }));
  if (sources) makeMediaFolder(path.join(dir, 'videos'), sources);
  else fs.mkdirSync(path.join(dir, 'videos'), { recursive: true });
  return dir;
}

// The ffprobe/ffmpeg runs the probes of one folder need, 8 files at a time.
async function bareRuns(videosDir, scratch) {
  fs.mkdirSync(scratch, { recursive: true });
  const files = fs.readdirSync(videosDir);
  const jobs = files.map((name) => async () => {
    const p = path.join(videosDir, name);
    if (name.endsWith('.png')) return;
    await run('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'default=noprint_wrappers=1:nokey=1', p]);
    if (!name.endsWith('.mp4')) return;
    await run('ffmpeg', ['-i', p, '-vn', '-acodec', 'libmp3lame', '-q:a', '2', '-y', path.join(scratch, name + '.mp3')]);
    await run('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height', '-of', 'csv=p=0', p]);
    await run('ffmpeg', ['-ss', '2', '-i', p, '-frames:v', '1', '-update', '1', '-y', path.join(scratch, name + '.png')]);
  });
  const t0 = performance.now();
  let next = 0;
  await Promise.all(Array.from({ length: 8 }, async () => {
    while (next < jobs.length) await jobs[next++]();
  }));
  return performance.now() - t0;
}

// Clicks the project's card and answers, in milliseconds from the editor on
// screen to every card showing its length and thumbnail (measured in the
// page), and from the click to the end of the last probe run.
async function openAndTimeProbing(driver, dir) {
  const clicked = performance.now();
  const ms = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const [dir, total] = [arguments[0], arguments[1]];
    const card = Array.from(document.querySelectorAll('[data-testid=project-card]')).find((c) => c.dataset.path === dir);
    if (!card) return done('no project card');
    card.click();
    let t0 = null;
    const probed = () => {
      const cards = document.querySelectorAll('[data-testid=asset-card]');
      if (cards.length !== total) return false;
      for (const c of cards) {
        const badge = c.querySelector('[data-testid=asset-duration]');
        const img = c.querySelector('[data-testid=asset-thumbnail]');
        if (c.dataset.type !== 'image' && (!badge || badge.textContent === '00:10.00')) return false;
        if (c.dataset.type !== 'audio' && !(img && img.complete && img.naturalWidth > 0)) return false;
      }
      return true;
    };
    const started = performance.now();
    const tick = () => {
      if (t0 === null && document.querySelector('[data-testid=asset-browser]')) t0 = performance.now();
      if (t0 !== null && probed()) return done(performance.now() - t0);
      if (performance.now() - started > 600000) return done('timed out');
      setTimeout(tick, 10);
    };
    tick();`, dir, TOTAL);
  if (typeof ms !== 'number') throw new Error(`probing did not finish: ${ms}`);
  // The probes go on (warm: behind the values shown); they have ended when
  // no ffprobe or ffmpeg run on the project's files has been seen for 1 s.
  let lastSeen = performance.now();
  while (performance.now() - lastSeen < 1000) {
    const { stdout } = await run('ps', ['-eo', 'args']);
    if (stdout.split('\n').some((l) => /^(ffprobe|ffmpeg) /.test(l) && l.includes(dir + '/'))) lastSeen = performance.now();
    await sleep(20);
  }
  return [ms, lastSeen - clicked];
}

async function backToManager(driver) {
  await driver.executeScript('document.querySelector("[data-testid=back-button]").click();');
  await waitFor('the project manager', () => driver.executeScript('return !document.querySelector("[data-testid=asset-browser]");'));
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'reelmint-libbench-'));
const sources = {
  video: path.join(scratch, 'src.mp4'),
  sound: path.join(scratch, 'src.mp3'),
  picture: path.join(scratch, 'src.png'),
};
ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=640x360:rate=25:duration=4', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=4',
  '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', sources.video);
ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=660:duration=4', sources.sound);
ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=640x360', '-frames:v', '1', sources.picture);

let app = await startApp();
let status = 0;
try {
  const { driver, home } = app;
  await driver.manage().setTimeouts({ script: 600000 });
  const settings = path.join(home, 'cfg', 'reelmint_settings');
  const workspace = path.join(home, 'media', 'project_reelmint');
  for (const d of ['effects', 'transitions', 'fonts', 'presets']) fs.mkdirSync(path.join(settings, d), { recursive: true });
  fs.mkdirSync(workspace, { recursive: true });
  fs.writeFileSync(path.join(settings, 'reelmint_settings.json'), JSON.stringify({ workspace, gpu: null, shortcuts: '' }));
  const cold = [writeProject(workspace, 'ColdA', sources), writeProject(workspace, 'ColdB', sources)];
  const monitor = writeProject(workspace, 'Monitor', null);
  for (const n of ['a', 'b']) {
    ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=1920x1080:rate=30:duration=10', '-c:v', 'libx264', '-pix_fmt', 'yuv420p',
      '-g', '60', path.join(monitor, 'videos', `${n}.mp4`));
  }
  await driver.executeScript('localStorage.setItem("reelmint_settings_folder", arguments[0]);', settings);
  await driver.executeScript('location.reload();');
  await sleep(300);
  await waitForPage(driver);
  await waitFor('the project cards', () => driver.executeScript(
    'return document.querySelectorAll("[data-testid=project-card]").length === 3;'));

  const bare = [];
  for (let i = 0; i < 2; i++) bare.push(await bareRuns(path.join(cold[0], 'videos'), path.join(scratch, `bare${i}`)));
  console.log(`  (bare runs: ${bare.map((x) => x.toFixed(0)).join(', ')} ms)`);
  const coldMs = [];
  for (const dir of cold) {
    coldMs.push(await openAndTimeProbing(driver, dir));
    await backToManager(driver);
  }
  const warmMs = [];
  for (let i = 0; i < 3; i++) {
    warmMs.push(await openAndTimeProbing(driver, cold[i % 2]));
    await backToManager(driver);
  }
  const bareMed = median(bare);
  const fmt = (xs, k) => xs.map((x) => x[k].toFixed(0)).join(', ');
  const med = (xs, k) => median(xs.map((x) => x[k]));
  console.log(`library: ${TOTAL} files (${VIDEOS} videos, ${SOUNDS} sounds, ${PICTURES} pictures)`);
  console.log(`  bare ffprobe/ffmpeg runs, 8 at a time: ${bare.map((x) => x.toFixed(0)).join(', ')} ms`);
  console.log(`  cold, editor shown -> every card probed: ${fmt(coldMs, 0)} ms (median ${med(coldMs, 0).toFixed(0)} ms, ${(med(coldMs, 0) / bareMed).toFixed(2)}x the bare runs; goal <= 1.3x); card click -> last probe run ended: ${fmt(coldMs, 1)} ms`);
  console.log(`  warm, editor shown -> every card probed: ${fmt(warmMs, 0)} ms (median ${med(warmMs, 0).toFixed(0)} ms; goal < 1000 ms)`);
  console.log(`  warm, the same files probed again behind the shown values, card click -> last probe run ended: ${fmt(warmMs, 1)} ms (median ${med(warmMs, 1).toFixed(0)} ms)`);

  // Source monitor: card click -> first picture, alternating two 1080p
  // videos, in a fresh start of the program.
  await app.stop();
  app = await startApp({ home });
  await waitFor('the project cards', () => app.driver.executeScript(
    'return document.querySelectorAll("[data-testid=project-card]").length === 3;'));
  const t = await openAndTimeMonitor(app.driver, monitor);
  const clickMed = median(t);
  console.log(`source monitor, 1080p H.264: card click -> first picture: median ${clickMed.toFixed(0)} ms, min ${Math.min(...t).toFixed(0)}, max ${Math.max(...t).toFixed(0)} (goal < 250 ms)`);
  const frame = [];
  for (let i = 0; i < 5; i++) {
    const t0 = performance.now();
    await run('ffmpeg', ['-ss', '0.000', '-i', path.join(monitor, 'videos', 'a.mp4'), '-frames:v', '1', '-f', 'image2', '-vcodec', 'mjpeg', '-y', path.join(scratch, 'f.jpg')]);
    frame.push(performance.now() - t0);
  }
  console.log(`  bare ffmpeg frame grab of the same file: median ${median(frame).toFixed(0)} ms`);
} catch (e) {
  console.error(e);
  status = 1;
} finally {
  await app.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
}
process.exit(status);

async function openAndTimeMonitor(driver, dir) {
  await driver.executeScript(`Array.from(document.querySelectorAll('[data-testid=project-card]')).find((c) => c.dataset.path === arguments[0]).click();`, dir);
  // The probes of the two files end before the clicks are timed.
  await waitFor('the two probed cards', () => driver.executeScript(`
    const cards = document.querySelectorAll('[data-testid=asset-card]');
    return cards.length === 2 && Array.from(cards).every((c) => {
      const img = c.querySelector('[data-testid=asset-thumbnail]');
      return img && img.complete && img.naturalWidth > 0;
    });`), 120000);
  await sleep(1000);
  const times = [];
  for (let i = 0; i < CLICKS; i++) {
    const name = i % 2 ? 'b.mp4' : 'a.mp4';
    const ms = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const card = Array.from(document.querySelectorAll('[data-testid=asset-card]')).find((c) => c.dataset.name === arguments[0]);
      const before = document.querySelector('[data-testid=source-canvas]')?.dataset.frame;
      const t0 = performance.now();
      card.click();
      const tick = () => {
        const c = document.querySelector('[data-testid=source-canvas]');
        if (c && c.dataset.frame && c.dataset.frame !== before) return done(performance.now() - t0);
        if (performance.now() - t0 > 20000) return done('timed out');
        requestAnimationFrame(tick);
      };
      tick();`, name);
    if (typeof ms !== 'number') throw new Error(`no picture: ${ms}`);
    times.push(ms);
    await sleep(200);
  }
  return times.slice(1);
}
