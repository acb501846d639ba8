// Shared fixtures for the end-to-end tests and the benchmarks: media made by
// ffmpeg, project folders and settings on disk, and opening a project
// through the project cards.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { BINARY, bridgeAnswered, reloadPage, sleep, waitFor, xdo } from './harness.mjs';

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

// Whether the page saw the click marked `token` within five seconds (a busy
// machine may take long to hand it on; a lost click is rare, so the long
// wait costs little). A page that reloaded or that shows an alert cannot
// tell: that counts as seen.
async function pageSawClick(driver, token) {
  const end = Date.now() + 5000;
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

// The newest project snapshot in `folder`, read; null when there is none.
export function latestSnapshot(folder) {
  const list = snapshots(folder);
  return list.length ? JSON.parse(fs.readFileSync(path.join(folder, list[list.length - 1]), 'utf8')) : null;
}

// The newest snapshot once `pred` holds for it; a wait that runs out says
// which clips the last one held.
export function waitSnapshot(folder, pred, what, ms = 60000) {
  return waitFor(`a snapshot with ${what}`, () => {
    const doc = latestSnapshot(folder);
    return doc && pred(doc) ? doc : null;
  }, ms).catch((e) => {
    throw new Error(`${e.message}\nlast snapshot clips: ${JSON.stringify(latestSnapshot(folder)?.clips)}`);
  });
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
  await reloadPage(driver);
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

  await driver.executeScript('localStorage.setItem("reelmint_settings_folder", arguments[0]);', settings);
  await reloadPage(driver);
  await waitFor('the project card', () => driver.executeScript('return !!document.querySelector("[data-testid=project-card]");'));
  return { settings, workspace, project };
}

// Benchmarks: the same, with the project opened.
export async function openBenchProject(driver, home, doc) {
  const made = await setUpBenchProject(driver, home, doc);
  await driver.executeScript('document.querySelector("[data-testid=project-card]").click();');
  return made;
}

// Presses keys with `press` (a function that sends them) and waits until the
// page has acted on them: until it has seen the release of `key`, the last
// of them (the page acts on key presses, which come before), and then until
// the back end has answered a command sent after that (see bridgeAnswered:
// a file the page deleted or renamed on those keys is gone or renamed then).
export async function pressAndSettle(driver, press, key) {
  const token = await driver.executeScript(`
    const key = arguments[0];
    const token = 'keys' + Math.random().toString(36).slice(2);
    const marks = (window.__e2eKeys ??= {});
    marks[token] = false;
    const on = (e) => {
      if (e.key !== key) return;
      marks[token] = true;
      window.removeEventListener('keyup', on);
    };
    window.addEventListener('keyup', on);
    return token;`, key);
  await press();
  await waitFor(`the page to take the key ${key}`, () => driver.executeScript('return window.__e2eKeys[arguments[0]];', token));
  await bridgeAnswered(driver);
}

// Drags a file, or several files together, from another program (the
// drag-source helper beside the program) with the real pointer and drops it
// at screen point (x, y); the program's window fills the screen, so page and
// screen points agree.
export async function dragFileFromDesktop(driver, files, x, y) {
  const source = spawn(path.join(path.dirname(BINARY), 'rm_drag_source'), ['1500', '300', ...[files].flat()], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise((resolve) => source.stdout.once('data', resolve));
    await realPointerDrag(driver, [1600, 360], [1580, 300], [x, y], 24);
  } finally {
    source.kill();
  }
}

// A drag with the real pointer (xdotool, screen points) that ends over the
// page: a press at `press`, a walk in `steps` from `from` to `to`, and a
// release there once the page has seen the drag over that point (the pointer
// is nudged a pixel down and back until it has: a drag may begin only after
// some of the walk).
export async function realPointerDrag(driver, press, from, to, steps) {
  const [x, y] = to.map(Math.round);
  await driver.executeScript(`
    window.__e2eDragAt = null;
    if (!window.__e2eDragWatch) {
      window.__e2eDragWatch = true;
      window.addEventListener('dragover', (e) => { window.__e2eDragAt = [e.clientX, e.clientY]; }, true);
    }`);
  xdo('mousemove', Math.round(press[0]), Math.round(press[1]));
  xdo('mousedown', 1);
  for (let i = 1; i <= steps; i++) {
    xdo('mousemove', Math.round(from[0] + ((to[0] - from[0]) * i) / steps), Math.round(from[1] + ((to[1] - from[1]) * i) / steps));
  }
  await waitFor(`the page to see the drag over (${x}, ${y})`, async () => {
    xdo('mousemove', x, y + 1);
    xdo('mousemove', x, y);
    const at = await driver.executeScript('return window.__e2eDragAt;');
    return at && Math.abs(at[0] - x) <= 1 && Math.abs(at[1] - y) <= 1;
  });
  xdo('mouseup', 1);
}
