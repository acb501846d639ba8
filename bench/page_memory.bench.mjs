// The web process's memory (its RSS from /proc) and open times in the real
// program, driven through WebKitWebDriver:
// - huge: a project of 100,000 clips (optionally with one id used twice)
//   opened from the manager: the time to the editor on screen and to its
//   first snapshot, and the web process's RSS, peak and settled;
// - cycles: a 500-clip project opened and left with "BACK" 20 times (or
//   the count given), the RSS after each cycle (0.5 s and 5 s after the
//   close) and its slope per cycle; with `fonts`, the system's DejaVu fonts
//   are installed in the settings folder first (every opening lists them);
// - session: a 500-clip project (every clip showing one 1080p video)
//   edited with 15 clicks on clips, 150 trim
//   drag steps (15 drags of 10 moves), 15 undos and 10 s of playback, the
//   RSS along the way.
// Needs an X display (run under xvfb-run).
// Run: node bench/page_memory.bench.mjs huge [clips] [dup] | cycles [count] [fonts] | session
import fs from 'node:fs';
import path from 'node:path';
import { benchGridDocument, ffmpeg, setUpBenchProject } from '../e2e/fixtures.mjs';
import { WEB_PROCESS, programPids, sleep, startApp, waitFor } from '../e2e/harness.mjs';

const [mode = 'huge', clipsArg, dupArg] = process.argv.slice(2);
const TRACKS = 50;
const MEDIA = 'clip.mp4';

// With `media`, every clip shows the project's one video file.
function makeDocument(count, duplicate, media = false) {
  const over = media ? { name: MEDIA, maxduration: 10, dimensions: { x: 1920, y: 1080 } } : {};
  // Fewer clips than tracks: only the tracks that hold one.
  const doc = benchGridDocument('Bench', count, TRACKS, { over, duplicate });
  doc.tracks = doc.tracks.slice(0, count);
  return doc;
}

// The RSS of the program's web process (or of its processes named `name`)
// in MiB (0 when none is found).
function rssMiB(home, name = WEB_PROCESS) {
  let kib = 0;
  for (const pid of programPids(home, name)) {
    try {
      kib += Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'latin1'))[1]);
    } catch {
      // gone meanwhile
    }
  }
  return kib / 1024;
}

// Samples the web process's RSS every 100 ms until stopped; answers the peak.
function rssPeak(home) {
  let peak = rssMiB(home);
  const timer = setInterval(() => { peak = Math.max(peak, rssMiB(home)); }, 100);
  return () => { clearInterval(timer); return Math.max(peak, rssMiB(home)); };
}

// Installed fonts for the `fonts` variant of the cycles.
const SYSTEM_FONTS = '/usr/share/fonts/truetype/dejavu';

// With clips showing the one video, that video is made first; with `fonts`,
// the system fonts are copied into the settings folder's font folder.
async function setUpProject(driver, home, doc, { fonts = false } = {}) {
  if (doc.clips.some((c) => c.name === MEDIA)) {
    const videos = path.join(home, 'media', 'project_reelmint', 'Bench', 'videos');
    fs.mkdirSync(videos, { recursive: true });
    ffmpeg(['-f', 'lavfi', '-i', 'testsrc2=size=1920x1080:rate=30:duration=10', '-pix_fmt', 'yuv420p', path.join(videos, MEDIA)]);
  }
  if (fonts) {
    const folder = path.join(home, 'cfg', 'reelmint_settings', 'fonts');
    fs.mkdirSync(folder, { recursive: true });
    for (const f of fs.readdirSync(SYSTEM_FONTS)) fs.copyFileSync(path.join(SYSTEM_FONTS, f), path.join(folder, f));
  }
  return (await setUpBenchProject(driver, home, doc)).project;
}

const snapshotCount = (dir) => fs.readdirSync(dir).filter((n) => n.endsWith('.project')).length;

// Clicks the card; answers the ms until the editor is in the page and painted.
function openTimed(driver, ms = 600_000) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const t0 = performance.now();
    const obs = new MutationObserver(() => {
      if (!document.querySelector('[data-testid=editor]')) return;
      obs.disconnect();
      requestAnimationFrame(() => done(performance.now() - t0));
    });
    obs.observe(document.getElementById('root'), { childList: true, subtree: true });
    document.querySelector('[data-testid=project-card]').click();`).then((v) => v, (e) => { throw e; });
}

async function huge(app) {
  const count = Number(clipsArg ?? 100_000);
  const duplicate = dupArg === 'dup';
  const project = await setUpProject(app.driver, app.home, makeDocument(count, duplicate));
  await app.driver.manage().setTimeouts({ script: 900_000 });
  const before = rssMiB(app.home);
  const stop = rssPeak(app.home);
  const t0 = Date.now();
  const shown = await openTimed(app.driver);
  await waitFor('the first snapshot', () => snapshotCount(project) > 1, 900_000);
  const saved = Date.now() - t0;
  await sleep(2000);
  const peak = stop();
  console.log(`${count} clips${duplicate ? ', one id used twice' : ''}: editor shown after ${(shown / 1000).toFixed(1)} s, ` +
    `first snapshot after ${(saved / 1000).toFixed(1)} s; web process RSS ${before.toFixed(0)} MiB before, ` +
    `peak ${peak.toFixed(0)} MiB, settled ${rssMiB(app.home).toFixed(0)} MiB`);
}

// The least-squares slope of `ys` over their index.
function slope(ys) {
  const n = ys.length;
  const mx = (n - 1) / 2;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let num = 0;
  let den = 0;
  ys.forEach((y, x) => {
    num += (x - mx) * (y - my);
    den += (x - mx) ** 2;
  });
  return den ? num / den : 0;
}

// The program's process: its command name as /proc cuts it.
const PROGRAM_PROCESS = 'reelmint';
// Cycles left out of the second slope: the first openings load code and warm caches.
const WARM_UP = 4;

// One process's RSS figures: every one, first and last after a cycle, the
// slope over all cycles and over those after the warm-up.
function cycleFigures(label, figures) {
  const after = figures.slice(1);
  return `${label} RSS (MiB) at start and after each cycle:\n  ${figures.map((f) => f.toFixed(0)).join(' ')}\n  ` +
    `first ${after[0].toFixed(0)}, last ${after.at(-1).toFixed(0)}, slope ${slope(after).toFixed(2)} MiB per cycle` +
    (after.length > WARM_UP + 1 ? `, ${slope(after.slice(WARM_UP)).toFixed(2)} after cycle ${WARM_UP}` : '');
}

// How long after a close the RSS is read again: the engine frees the memory
// of a closed editor (its garbage, its dropped buffers) lazily.
const SETTLE_MS = 5000;

async function cycles(app) {
  const count = Number(clipsArg ?? 20);
  const fonts = dupArg === 'fonts';
  await setUpProject(app.driver, app.home, makeDocument(500, false), { fonts });
  const web = [rssMiB(app.home)];
  const settled = [web[0]];
  const program = [rssMiB(app.home, PROGRAM_PROCESS)];
  for (let i = 0; i < count; i++) {
    await openTimed(app.driver);
    await sleep(1000);
    await app.driver.executeScript('document.querySelector("[data-testid=back-button]").click();');
    await waitFor('the manager', () => app.driver.executeScript('return !!document.querySelector("[data-testid=project-card]");'));
    await sleep(500);
    web.push(rssMiB(app.home));
    program.push(rssMiB(app.home, PROGRAM_PROCESS));
    await sleep(SETTLE_MS);
    settled.push(rssMiB(app.home));
  }
  console.log(`500 clips${fonts ? `, ${fs.readdirSync(SYSTEM_FONTS).length} fonts installed` : ''}, ${count} open/close cycles:\n${cycleFigures('web process, 0.5 s after the close,', web)}\n` +
    `${cycleFigures(`web process, ${SETTLE_MS / 1000} s after the close,`, settled)}\n${cycleFigures('program', program)}`);
}

// One trim drag of the right handle of clip `n`: 10 pointer moves, 16 ms
// apart.
const TRIM_DRAG = `
  const [n, done] = [arguments[0], arguments[arguments.length - 1]];
  const handle = document.querySelectorAll('[data-testid=clip-block] [data-testid=trim-right]')[n];
  const r = handle.getBoundingClientRect();
  const x0 = r.left + r.width / 2;
  const y0 = r.top + r.height / 2;
  const at = (type, dx) => new MouseEvent(type, { bubbles: true, cancelable: true, button: 0, clientX: x0 + dx, clientY: y0 });
  handle.dispatchEvent(at('mousedown', 0));
  let i = 0;
  const step = () => {
    document.dispatchEvent(at('mousemove', -3 * ++i));
    if (i < 10) setTimeout(step, 16);
    else { document.dispatchEvent(at('mouseup', -3 * i)); done(); }
  };
  setTimeout(step, 16);`;

// How long the session plays the timeline at its end.
const PLAY_MS = 10_000;

async function session(app) {
  const { driver, home } = app;
  await setUpProject(driver, home, makeDocument(500, false, true));
  await driver.manage().setTimeouts({ script: 600_000 });
  await openTimed(driver);
  await waitFor('the clip blocks', () => driver.executeScript('return document.querySelectorAll("[data-testid=clip-block]").length > 20;'));
  await sleep(2000);
  const figures = [['opened', rssMiB(home)]];
  for (let i = 0; i < 15; i++) {
    await driver.executeScript('document.querySelectorAll("[data-testid=clip-block]")[arguments[0]].click();', i);
    await sleep(150);
  }
  figures.push(['15 clicks', rssMiB(home)]);
  for (let i = 0; i < 15; i++) {
    await driver.executeAsyncScript(TRIM_DRAG, i);
    await sleep(600); // each drag its own undo step
  }
  figures.push(['150 drag steps', rssMiB(home)]);
  for (let i = 0; i < 15; i++) {
    await driver.executeScript(
      'document.dispatchEvent(new KeyboardEvent("keydown", { key: "z", code: "KeyZ", ctrlKey: true, bubbles: true }));');
    await sleep(300);
  }
  figures.push(['15 undos', rssMiB(home)]);
  await sleep(5000);
  figures.push(['5 s later', rssMiB(home)]);
  const play = () => driver.executeScript('document.querySelector("[data-testid=transport-play]").click();');
  await play();
  await sleep(PLAY_MS);
  figures.push([`${PLAY_MS / 1000} s of playback`, rssMiB(home)]);
  await play();
  await sleep(5000);
  figures.push(['paused 5 s', rssMiB(home)]);
  const t0 = Date.now();
  await driver.executeScript('return 1;');
  figures.push([`(page answered in ${Date.now() - t0} ms)`, rssMiB(home)]);
  console.log(`500 clips, editing session: web process RSS (MiB): ${figures.map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', ')}`);
}

const app = await startApp();
try {
  await ({ cycles, session }[mode] ?? huge)(app);
} finally {
  await app.stop();
}
