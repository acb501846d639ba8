// Shared fixtures for the end-to-end tests and the benchmarks: media made by
// ffmpeg, project folders and settings on disk, and opening a project
// through the project cards.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { BINARY, sleep, waitFor, waitForPage, xdo } from './harness.mjs';

export function ffmpeg(args) {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
}

// The settings file of a project folder.
export function writeProjectConfig(dir, name, fps = 24) {
  fs.writeFileSync(path.join(dir, 'projectConfig.json'), JSON.stringify(
    { name, width: 1920, height: 1080, fps, backgroundColor: '#000000', sampleRate: 48000 }, null, 2));
}

// A settings folder with its subfolders and an empty workspace inside the
// program's HOME, named to the page through local storage.
export async function configure(app) {
  const settings = path.join(app.home, 'cfg', 'reelmint_settings');
  const workspace = path.join(app.home, 'media', 'project_reelmint');
  for (const d of ['effects', 'transitions', 'fonts', 'presets']) fs.mkdirSync(path.join(settings, d), { recursive: true });
  fs.mkdirSync(workspace, { recursive: true });
  fs.writeFileSync(path.join(settings, 'reelmint_settings.json'), JSON.stringify({ workspace, gpu: null, shortcuts: '' }, null, 2));
  await app.driver.executeScript('localStorage.setItem("reelmint_settings_folder", arguments[0]);', settings);
  return { settings, workspace };
}

// The page element with this test id, once it exists.
export function byId(driver, id) {
  return waitFor(`element ${id}`, () =>
    driver.executeScript('return document.querySelector(`[data-testid="${arguments[0]}"]`);', id));
}

// Clicks `el` once it is laid out and nothing covers its middle; an element
// whose middle cannot be hit is scrolled into view first. A wait that runs
// out says what lay over it.
export async function clickEl(driver, el, what) {
  let over = null;
  try {
    await waitFor(`${what} to be clickable`, async () => {
      over = await driver.executeScript(`
        const el = arguments[0];
        const hit = () => {
          const r = el.getBoundingClientRect();
          if (r.width === 0 || r.height === 0) return 'no size';
          const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return !!top && (top === el || el.contains(top)) ? null : (top ? top.outerHTML.slice(0, 160) : 'nothing');
        };
        if (hit() === null) return null;
        el.scrollIntoView({ block: 'nearest' });
        return hit();`, el);
      return over === null;
    });
  } catch (e) {
    throw new Error(`${e.message}; over it: ${over}`);
  }
  await clickSeen(driver, el, what);
}

// Clicks the page element with this test id (see clickEl).
export async function clickId(driver, id) {
  await clickEl(driver, await byId(driver, id), id);
}

// Clicks `el` through the automation. Now and then (a few times in a hundred
// runs of a suite) such a click reaches the page as no event at all; a click
// of which the page saw no pointerdown or click on `el` is given again, up to
// three times in all.
export async function clickSeen(driver, el, what) {
  for (let attempt = 1; ; attempt++) {
    const token = await driver.executeScript(`
      const el = arguments[0];
      const token = 'click' + Math.random().toString(36).slice(2);
      const marks = (window.__e2eClicks ??= {});
      const on = (e) => {
        if (!(e.target instanceof Node) || !(e.target === el || el.contains(e.target))) return;
        marks[token] = true;
        window.removeEventListener('pointerdown', on, true);
        window.removeEventListener('click', on, true);
      };
      marks[token] = false;
      window.addEventListener('pointerdown', on, true);
      window.addEventListener('click', on, true);
      return token;`, el);
    await el.click();
    if (attempt === 3 || (await pageSawClick(driver, token))) return;
    console.log(`# ${what}: the page saw no event of the click; clicking again`);
  }
}

// Whether the page saw the click marked `token` within half a second. A page
// that reloaded or that shows an alert cannot tell: that counts as seen.
async function pageSawClick(driver, token) {
  const end = Date.now() + 500;
  for (;;) {
    let mark;
    try {
      mark = await driver.executeScript('return window.__e2eClicks?.[arguments[0]];', token);
    } catch {
      return true;
    }
    if (mark !== false) return true;
    if (Date.now() > end) return false;
    await sleep(25);
  }
}

// The project snapshots in `folder`, oldest first (none when it is gone).
export function snapshots(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder).filter((n) => /^main\d+\.project$/.test(n)).sort();
}

// The toast's text; null while none shows.
export function toastText(driver) {
  return driver.executeScript('const e = document.querySelector("[data-testid=toast]"); return e ? e.textContent : null;');
}

// Writes `doc` as the project's newest snapshot, stamped like the editor's.
export function writeSnapshot(dir, doc) {
  const file = path.join(dir, `main${Date.now()}.project`);
  fs.writeFileSync(file, typeof doc === 'string' ? doc : JSON.stringify(doc));
  return file;
}

// The manager's card of the project folder `dir`, once it shows.
export function projectCard(driver, dir) {
  return waitFor(`the card of ${dir}`, () => driver.executeScript(
    'return Array.from(document.querySelectorAll("[data-testid=project-card]")).find((c) => c.dataset.path === arguments[0]) || null;', dir));
}

// Reloads the page and answers the project card of the folder `dir`.
export async function reloadToCard(driver, dir) {
  await driver.executeScript('location.reload();');
  await sleep(300);
  await waitForPage(driver);
  return projectCard(driver, dir);
}

// Opens the project folder `dir` from the manager as a user does (after a
// reload that lists it, unless `reload` is false) and waits for the element
// `shown` (a test id) of the editor.
export async function openFromManager(driver, dir, { shown = 'timeline', reload = true } = {}) {
  const card = reload ? await reloadToCard(driver, dir) : await projectCard(driver, dir);
  await clickEl(driver, card, 'the project card');
  await byId(driver, shown);
}

// The stand-in content service's port: from the base URL in the build's
// cache, when that is on 127.0.0.1.
export function standInPort() {
  const cache = path.join(path.dirname(BINARY), 'CMakeCache.txt');
  if (!fs.existsSync(cache)) return null;
  const m = /^CONTENT_SERVICE_BASE_URL:[A-Z]+=http:\/\/127\.0\.0\.1:(\d+)\/?$/m.exec(fs.readFileSync(cache, 'utf8'));
  return m ? Number(m[1]) : null;
}

// Benchmarks: clip i of a large timeline, a video clip on `trackId` with
// fades and no media behind its name (nothing is probed while measuring).
export const benchClipId = (i) => `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;

export function benchVideoClip(i, trackId, { start, duration, ...over }) {
  return {
    id: benchClipId(i),
    name: `shot_${i}.mp4`,
    type: 'video',
    start,
    duration,
    originalduration: duration,
    maxduration: duration * 2,
    beginmoment: 0,
    color: 'bg-indigo-600',
    trackId,
    dimensions: null,
    scale: 1,
    fadein: 0.5,
    fadeout: 0.5,
    ...over,
  };
}

// Benchmarks: a document of `count` clips of 5 s, 6 s apart, dealt over
// `tracks` video tracks in turn (`over`: given to every clip; `duplicate`:
// the last clip takes the first one's id).
export function benchGridDocument(projectName, count, tracks, { over = {}, duplicate = false } = {}) {
  const clips = [];
  for (let i = 0; i < count; i++) {
    clips.push(benchVideoClip(i, i % tracks, { start: Math.floor(i / tracks) * 6, duration: 5, ...over }));
  }
  if (duplicate) clips[count - 1].id = clips[0].id;
  const trackList = Array.from({ length: tracks }, (_, id) => ({ id, type: 'video' }));
  return { projectName, assets: [], clips, tracks: trackList, lastModified: 1 };
}

// Benchmarks: a settings file and one project "Bench" holding `doc` in the
// program's HOME; the page is pointed at them and shows the project's card.
export async function setUpBenchProject(driver, home, doc) {
  const settings = path.join(home, 'cfg', 'reelmint_settings');
  const workspace = path.join(home, 'media', 'project_reelmint');
  fs.mkdirSync(settings, { recursive: true });
  fs.writeFileSync(path.join(settings, 'reelmint_settings.json'), JSON.stringify({ workspace, gpu: null, shortcuts: '' }, null, 2));
  const project = path.join(workspace, 'Bench');
  fs.mkdirSync(path.join(project, 'videos'), { recursive: true });
  writeProjectConfig(project, 'Bench', 30);
  writeSnapshot(project, doc);

  await driver.executeScript('localStorage.setItem("reelmint_settings_folder", arguments[0]); location.reload();', settings);
  await sleep(300);
  await waitForPage(driver);
  await waitFor('the project card', () => driver.executeScript('return !!document.querySelector("[data-testid=project-card]");'));
  return { settings, workspace, project };
}

// Benchmarks: the same, with the project opened.
export async function openBenchProject(driver, home, doc) {
  const made = await setUpBenchProject(driver, home, doc);
  await driver.executeScript('document.querySelector("[data-testid=project-card]").click();');
  return made;
}

// Drags a file from another program (the drag-source helper beside the
// program) with the real pointer and drops it at screen point (x, y); the
// program's window fills the screen, so page and screen points agree.
export async function dragFileFromDesktop(file, x, y) {
  const source = spawn(path.join(path.dirname(BINARY), 'rm_drag_source'), ['1500', '300', file], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise((resolve) => source.stdout.once('data', resolve));
    await realPointerDrag([1600, 360], [1580, 300], [x, y], 24);
  } finally {
    source.kill();
  }
}

// A drag with the real pointer (xdotool, screen points): a press at `press`,
// a walk in `steps` from `from` to `to`, a release there.
export async function realPointerDrag(press, from, to, steps) {
  xdo('mousemove', Math.round(press[0]), Math.round(press[1]));
  xdo('mousedown', 1);
  for (let i = 1; i <= steps; i++) {
    xdo('mousemove', Math.round(from[0] + ((to[0] - from[0]) * i) / steps), Math.round(from[1] + ((to[1] - from[1]) * i) / steps));
    await sleep(15);
  }
  await sleep(200);
  xdo('mouseup', 1);
  await sleep(300);
}
