// The project manager, the settings dialog and auto-save, driven through the
// real program: first start, choosing the folders (one journey through the
// real GTK folder chooser), creating, opening, editing, leaving, restoring
// and deleting projects.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { benchVideoClip, byId, clickEl, clickId as click, configure as configureFolders, openFromManager, projectCard, snapshots, writeProjectConfig } from './fixtures.mjs';
import { answerDialog, frames, reloadPage, savesDone, startApp, waitFor, xdo } from './harness.mjs';

function gone(driver, id) {
  return waitFor(`${id} to go`, async () => !(await exists(driver, id)));
}

function textOf(driver, id) {
  return driver.executeScript(
    'const e = document.querySelector(`[data-testid="${arguments[0]}"]`); return e ? e.textContent : null;', id);
}

function exists(driver, id) {
  return driver.executeScript('return !!document.querySelector(`[data-testid="${arguments[0]}"]`);', id);
}

function waitToast(driver, text, type) {
  return waitFor(`toast "${text}"`, async () => {
    const t = await driver.executeScript(
      'const e = document.querySelector("[data-testid=toast]"); return e ? [e.textContent, e.dataset.type] : null;');
    return t && t[0] === text && (!type || t[1] === type);
  });
}

// Types into a field until it holds the text: a value the page fills in a
// moment later (from a settings load, say) must not win over what was typed.
// The field is read once the page has drawn two frames after the typing.
async function typeInto(driver, id, text) {
  for (let attempt = 0; attempt < 20; attempt++) {
    const el = await byId(driver, id);
    await el.clear();
    await el.sendKeys(text);
    await frames(driver, 2);
    if ((await (await byId(driver, id)).getAttribute('value')) === text) return;
  }
  throw new Error(`the field ${id} does not keep "${text}"`);
}

function newestDoc(folder) {
  const list = snapshots(folder);
  return list.length ? JSON.parse(fs.readFileSync(path.join(folder, list[list.length - 1]), 'utf8')) : null;
}

function waitSnapshot(folder, pred, ms = 60000) {
  return waitFor(`a snapshot in ${folder}`, () => {
    for (const name of snapshots(folder).reverse()) {
      const doc = JSON.parse(fs.readFileSync(path.join(folder, name), 'utf8'));
      if (pred(doc)) return doc;
    }
    return null;
  }, ms);
}

function writeProject(workspace, name, snaps = {}, config = true) {
  const dir = path.join(workspace, name);
  fs.mkdirSync(path.join(dir, 'videos'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'exports'), { recursive: true });
  if (config) {
    writeProjectConfig(dir, name);
  }
  for (const [file, text] of Object.entries(snaps)) fs.writeFileSync(path.join(dir, file), text);
  return dir;
}

// Stands in for the two folder dialogs: the settings folder in local
// storage, the workspace in its settings file, then a fresh page load.
async function configure(app) {
  const { settings, workspace } = await configureFolders(app);
  await reload(app);
  await waitFor('the workspace path', async () => (await textOf(app.driver, 'workspace-path')) === workspace);
  return { settings, workspace };
}

async function reload(app) {
  await reloadPage(app.driver);
}

function cardPaths(driver) {
  return driver.executeScript(
    'return Array.from(document.querySelectorAll("[data-testid=project-card]")).map((c) => c.dataset.path);');
}

const openCard = (driver, dir) => openFromManager(driver, dir, { shown: 'editor', reload: false });

// Renames the open project through the settings dialog's Project tab.
async function renameOpenProject(driver, name) {
  await click(driver, 'editor-settings-button');
  await byId(driver, 'settings-project-name');
  await typeInto(driver, 'settings-project-name', name);
  await click(driver, 'settings-apply');
  await waitFor('the new name in the header', async () => (await textOf(driver, 'editor-project-name')) === name);
}

// Drives the real GTK folder chooser: home folder, location entry, path.
const chooseInGtkDialog = (folder) => answerDialog('Select Folder',
  [{ key: 'alt+Home', wait: 400 }, { key: 'ctrl+l' }, { type: folder, wait: 400 }, { key: 'Return' }]);

// Sends WM_DELETE_WINDOW to a window, as a window manager's close button does
// (there is no window manager under Xvfb).
const WM_CLOSE_PY = String.raw`
import ctypes, sys
x = ctypes.CDLL('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class XClientMessageEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]
class XEvent(ctypes.Union):
    _fields_ = [('xclient', XClientMessageEvent), ('pad', ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x.XFlush.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
win = int(sys.argv[1])
ev = XEvent()
ev.xclient.type = 33  # ClientMessage
ev.xclient.window = win
ev.xclient.message_type = x.XInternAtom(d, b'WM_PROTOCOLS', 0)
ev.xclient.format = 32
ev.xclient.data[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
ev.xclient.data[1] = 0  # CurrentTime
x.XSendEvent(d, win, 0, 0, ctypes.byref(ev))
x.XFlush(d)
`;

// The X windows shown with exactly this title.
function visibleWindows(title) {
  try {
    return xdo('search', '--onlyvisible', '--name', `^${title}$`).trim().split('\n');
  } catch {
    return []; // xdotool fails when it finds none
  }
}

function closeWindow(title) {
  const ids = visibleWindows(title);
  assert.ok(ids.length > 0, `a window titled ${title} is shown`);
  for (const id of ids) execFileSync('python3', ['-c', WM_CLOSE_PY, id]);
}

describe('first start', () => {
  let app;
  before(async () => { app = await startApp(); });
  after(async () => { await app?.stop(); });

  it('opens the settings dialog on its System tab with an empty manager behind', async () => {
    const { driver } = app;
    await byId(driver, 'settings-modal');
    assert.equal(await textOf(driver, 'settings-active-tab'), 'reelmint');
    assert.equal(await exists(driver, 'settings-tab-project'), false);
    assert.equal(await exists(driver, 'settings-tab-history'), false);
    assert.equal(await textOf(driver, 'workspace-path'), 'Select a workspace');
    assert.deepEqual(await cardPaths(driver), []);
    assert.equal(await textOf(driver, 'settings-folder-label'), 'Set folder...');
    // The workspace cannot be chosen before a settings folder is stored.
    assert.equal(await (await byId(driver, 'workspace-button')).isEnabled(), false);
  });

  it('chooses the settings folder and the workspace through the GTK folder chooser', async () => {
    const { driver, home } = app;
    const place = path.join(home, 'my config');
    const media = path.join(home, 'media');
    fs.mkdirSync(place);
    fs.mkdirSync(media);

    await click(driver, 'settings-folder-button');
    await chooseInGtkDialog(place);
    const settings = path.join(place, 'reelmint_settings');
    await waitToast(driver, 'settings successfully updated to: ' + settings, 'success');
    assert.equal(await driver.executeScript('return localStorage.getItem("reelmint_settings_folder");'), settings);
    for (const d of ['effects', 'transitions', 'fonts', 'presets']) assert.ok(fs.statSync(path.join(settings, d)).isDirectory());
    assert.equal(await textOf(driver, 'settings-folder-label'), settings);

    await waitFor('the workspace button', async () => (await byId(driver, 'workspace-button')).isEnabled());
    await click(driver, 'workspace-button');
    await chooseInGtkDialog(media);
    const workspace = path.join(media, 'project_reelmint');
    await waitToast(driver, 'workspace successfully updated to: ' + workspace, 'success');
    assert.ok(fs.statSync(workspace).isDirectory());
    assert.equal(fs.readFileSync(path.join(settings, 'reelmint_settings.json'), 'utf8'),
      `{\n  "workspace": ${JSON.stringify(workspace)},\n  "gpu": null,\n  "shortcuts": ""\n}`);
    await waitFor('the workspace on the manager', async () => (await textOf(driver, 'workspace-path')) === workspace);

    await click(driver, 'settings-dismiss');
    await gone(driver, 'settings-modal');
  });

  it('finds the workspace again at the next start without opening the dialog', async () => {
    const home = app.home;
    await app.stop();
    app = await startApp({ home });
    const workspace = path.join(home, 'media', 'project_reelmint');
    await waitFor('the workspace', async () => (await textOf(app.driver, 'workspace-path')) === workspace);
    // A dialog opened on the settings' load would show in the frames that show the workspace read from them.
    await frames(app.driver, 2);
    assert.equal(await exists(app.driver, 'settings-modal'), false);
  });
});

describe('projects', () => {
  let app;
  let workspace;
  before(async () => {
    app = await startApp();
    ({ workspace } = await configure(app));
  });
  after(async () => { await app?.stop(); });

  it('creates a project on disk and lists it, staying on the manager', async () => {
    const { driver } = app;
    await click(driver, 'new-project-button');
    await byId(driver, 'new-project-dialog');
    await typeInto(driver, 'new-project-name', 'Trip');
    const resolution = await byId(driver, 'new-project-resolution');
    await resolution.sendKeys('TikTok (9:16)');
    await driver.executeScript(`
      const s = document.querySelector('[data-testid=new-project-fps]');
      const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
      set.call(s, '30'); s.dispatchEvent(new Event('change', { bubbles: true }));`);
    await click(driver, 'new-project-create');
    await waitToast(driver, 'Project Created!', 'success');

    const dir = path.join(workspace, 'Trip');
    assert.deepEqual(fs.readdirSync(dir).sort(), ['exports', 'projectConfig.json', 'videos']);
    const config = JSON.parse(fs.readFileSync(path.join(dir, 'projectConfig.json'), 'utf8'));
    assert.deepEqual(config, { name: 'Trip', width: 1080, height: 1920, fps: 30, backgroundColor: '#000000', sampleRate: 48000 });
    await waitFor('the card', async () => (await cardPaths(driver)).includes(dir));
    await gone(driver, 'new-project-dialog');
    assert.equal(await exists(driver, 'project-manager'), true);
  });

  it('refuses a name that is not a single folder name', async () => {
    const { driver } = app;
    await click(driver, 'new-project-button');
    await typeInto(driver, 'new-project-name', '../escape');
    await click(driver, 'new-project-create');
    await waitToast(driver, 'Error creating project structure', 'error');
    assert.equal(fs.existsSync(path.join(workspace, '..', 'escape')), false);
    assert.equal(await exists(driver, 'new-project-dialog'), true);
    await click(driver, 'new-project-cancel');
    await gone(driver, 'new-project-dialog');
  });

  it('opens the project, writes its first snapshot, and saves an edit of its name', async () => {
    const { driver } = app;
    const dir = path.join(workspace, 'Trip');
    fs.writeFileSync(path.join(dir, 'videos', 'a.mp4'), '');
    await openCard(driver, dir);
    assert.equal(await textOf(driver, 'editor-project-name'), 'Trip');
    const first = await waitSnapshot(dir, (d) => d.assets.length === 1);
    assert.deepEqual(Object.keys(first), ['projectName', 'assets', 'clips', 'tracks', 'lastModified']);
    assert.equal(first.projectName, 'Trip');
    assert.equal(first.assets[0].path, path.join(dir, 'videos', 'a.mp4'));

    // A size below 1 is refused in the dialog, which stays open.
    const configText = fs.readFileSync(path.join(dir, 'projectConfig.json'), 'utf8');
    await click(driver, 'editor-settings-button');
    await typeInto(driver, 'settings-width', '0');
    await click(driver, 'settings-apply');
    await waitToast(driver, 'Width and height must be at least 1 pixel.', 'error');
    assert.equal(await exists(driver, 'settings-modal'), true);
    assert.equal(fs.readFileSync(path.join(dir, 'projectConfig.json'), 'utf8'), configText);
    await click(driver, 'settings-dismiss');
    await gone(driver, 'settings-modal');

    await renameOpenProject(driver, 'Trip Two');
    const renamed = path.join(workspace, 'Trip Two');
    await waitFor('the renamed folder', () => fs.existsSync(renamed) && !fs.existsSync(dir));
    // The media list is read again from the renamed folder.
    const doc = await waitSnapshot(renamed, (d) =>
      d.projectName === 'Trip Two' && d.assets[0]?.path === path.join(renamed, 'videos', 'a.mp4'));
    assert.deepEqual(doc.clips, []);
    assert.equal(JSON.parse(fs.readFileSync(path.join(renamed, 'projectConfig.json'), 'utf8')).width, 1080);
  });

  it('"BACK" right after an edit still saves it', async () => {
    const { driver } = app;
    const before = snapshots(path.join(workspace, 'Trip Two')).length;
    await click(driver, 'editor-settings-button');
    await typeInto(driver, 'settings-project-name', 'Trip Three');
    // Apply, then press BACK the moment the edit shows, well inside the
    // half second the auto-save waits.
    await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      document.querySelector('[data-testid=settings-apply]').click();
      const t = setInterval(() => {
        const n = document.querySelector('[data-testid=editor-project-name]');
        if (n && n.textContent === 'Trip Three') {
          clearInterval(t);
          document.querySelector('[data-testid=back-button]').click();
          done();
        }
      }, 5);`);
    await byId(driver, 'project-manager');
    const dir = path.join(workspace, 'Trip Three');
    const doc = await waitSnapshot(dir, (d) => d.projectName === 'Trip Three');
    assert.equal(doc.projectName, 'Trip Three');
    assert.ok(snapshots(dir).length > before);
    await waitFor('the card of the renamed project', async () => (await cardPaths(driver)).includes(dir));
  });

  it('writes a pending change when the host asks before closing', async () => {
    const { driver } = app;
    const dir = path.join(workspace, 'Trip Three');
    const count = snapshots(dir).length;
    await openCard(driver, dir);
    await waitFor('the snapshot of the opening', () => snapshots(dir).length > count);
    await click(driver, 'editor-settings-button');
    await typeInto(driver, 'settings-project-name', 'Trip Four');
    const pendingAtFlush = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      document.querySelector('[data-testid=settings-apply]').click();
      const t = setInterval(() => {
        const n = document.querySelector('[data-testid=editor-project-name]');
        if (n && n.textContent === 'Trip Four') {
          clearInterval(t);
          window.__SHELL_BEFORE_CLOSE__().then(() => done(true), (e) => done(String(e)));
        }
      }, 5);`);
    assert.equal(pendingAtFlush, true);
    // Written by the time the flush answered.
    const doc = newestDoc(path.join(workspace, 'Trip Four'));
    assert.equal(doc?.projectName, 'Trip Four');
    await click(driver, 'back-button');
    await byId(driver, 'project-manager');
  });

  it('restores a snapshot from the History tab', async () => {
    const { driver } = app;
    const histClip = (id, name) => ({ ...benchVideoClip(0, 0, { start: 0, duration: 4 }), id, name });
    const oldDoc = { projectName: 'Hist', assets: [], clips: [histClip('old-clip', 'a.mp4')], tracks: [{ id: 0, type: 'video' }], lastModified: 1 };
    const newDoc = { projectName: 'Hist', assets: [], clips: [histClip('new-clip', 'b.mp4')], tracks: [{ id: 0, type: 'video' }], lastModified: 2 };
    const dir = writeProject(workspace, 'Hist', {
      'main1700000000000.project': JSON.stringify(oldDoc),
      'main1700000001000.project': JSON.stringify(newDoc),
    });
    await reload(app);
    await openCard(driver, dir);
    await waitSnapshot(dir, (d) => d.clips[0]?.id === 'new-clip' && snapshots(dir).length === 3);

    await click(driver, 'editor-settings-button');
    await click(driver, 'settings-tab-history');
    let shown = [];
    const files = await waitFor('the history list', async () => {
      shown = await driver.executeScript(
        'return Array.from(document.querySelectorAll("[data-testid=history-file]")).map((b) => b.dataset.file);');
      return shown.length === 3 ? shown : null;
    }).catch((e) => { throw new Error(`${e.message}\nlisted: ${JSON.stringify(shown)}; on disk: ${JSON.stringify(snapshots(dir))}`); });
    assert.deepEqual(files.slice(1), ['main1700000001000.project', 'main1700000000000.project']);
    const oldest = await driver.executeScript(
      'return document.querySelector("[data-testid=history-file][data-file=\'main1700000000000.project\']");');
    await clickEl(driver, oldest, 'the oldest snapshot');
    await byId(driver, 'restore-confirm');
    await click(driver, 'restore-confirm-button');
    await waitToast(driver, 'Project version restored successfully!', 'success');
    await gone(driver, 'settings-modal');
    const restored = await waitSnapshot(dir, (d) => d.clips[0]?.id === 'old-clip' && d.lastModified > 2);
    assert.deepEqual(restored.clips, oldDoc.clips);
    assert.equal(restored.projectName, 'Hist');
    await click(driver, 'back-button');
    await byId(driver, 'project-manager');
  });

  it('opens a project whose newest snapshot is unreadable without saving over it', async () => {
    const { driver } = app;
    const dir = writeProject(workspace, 'Broken', {
      'main1700000000000.project': JSON.stringify({ projectName: 'Broken', assets: [], clips: [{ id: 'good' }], tracks: [] }),
      'main1700000001000.project': '{"clips": [',
    });
    await reload(app);
    await openCard(driver, dir);
    await waitToast(driver, 'Error reading the latest project snapshot', 'error');
    // Not even once the page has written what it had pending and ended its saves.
    await savesDone(driver);
    assert.deepEqual(snapshots(dir), ['main1700000000000.project', 'main1700000001000.project']);
    // A change by the user is saved again.
    await renameOpenProject(driver, 'Broken Fixed');
    await waitSnapshot(path.join(workspace, 'Broken Fixed'), (d) => d.projectName === 'Broken Fixed');
    await click(driver, 'back-button');
    await byId(driver, 'project-manager');
  });

  it('opens a folder without settings under its own name', async () => {
    const { driver } = app;
    const dir = writeProject(workspace, 'Loose Folder', {}, false);
    await reload(app);
    await openCard(driver, dir);
    assert.equal(await textOf(driver, 'editor-project-name'), 'Loose Folder');
    await click(driver, 'back-button');
    await byId(driver, 'project-manager');
  });

  it('shows headings as written and lets clicks pass through the toast', async () => {
    const { driver } = app;
    const doc = { projectName: 'Looks', assets: [], clips: [], tracks: [], lastModified: 1 };
    const dir = writeProject(workspace, 'Looks', { 'main1700000000000.project': JSON.stringify(doc) });
    await reload(app);
    assert.equal(await driver.executeScript(
      'return Array.from(document.querySelectorAll("[data-testid=project-manager] aside div")).map((e) => e.textContent).find((t) => t.includes("Recent"));'),
    ' Recent');
    await openCard(driver, dir);
    const headings = () => driver.executeScript(
      'return Array.from(document.querySelectorAll("[data-testid=settings-modal] label, [data-testid=settings-modal] h3")).map((e) => e.textContent);');

    await click(driver, 'editor-settings-button');
    await byId(driver, 'settings-project-name');
    const project = await headings();
    for (const h of [' Format Presets', ' Frame Rate', ' Sample Rate']) assert.ok(project.includes(h), h);

    // A toast lies over the dialog's buttons on a low window: a click at its
    // centre reaches what is below it.
    await typeInto(driver, 'settings-width', '0');
    await click(driver, 'settings-apply');
    await waitToast(driver, 'Width and height must be at least 1 pixel.', 'error');
    const below = await driver.executeScript(`
      const t = document.querySelector('[data-testid=toast]');
      const r = t.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return !!hit && !t.contains(hit);`);
    assert.equal(below, true);

    await click(driver, 'settings-tab-history');
    const file = await byId(driver, 'history-file');
    assert.ok((await headings()).includes('Backup History Logs'));
    await clickEl(driver, file, 'a snapshot');
    await byId(driver, 'restore-confirm');
    assert.ok((await headings()).includes('Confirm Version Restore'));
    await click(driver, 'restore-cancel-button');
    await gone(driver, 'restore-confirm');

    await click(driver, 'settings-tab-reelmint');
    await byId(driver, 'settings-gpu');
    assert.ok((await headings()).includes('Hardware'));
    await click(driver, 'settings-dismiss');
    await gone(driver, 'settings-modal');
    await click(driver, 'back-button');
    await byId(driver, 'project-manager');
  });

  it('deletes a project after confirmation', async () => {
    const { driver } = app;
    const dir = path.join(workspace, 'Loose Folder');
    await waitFor('the card', async () => (await cardPaths(driver)).includes(dir));
    const card = await projectCard(driver, dir);
    await driver.actions().move({ origin: card }).perform();
    const button = await card.findElement({ css: '[data-testid=delete-project-button]' });
    await waitFor('the delete button to show', async () =>
      (await driver.executeScript('return getComputedStyle(arguments[0]).opacity;', button)) === '1');
    await clickEl(driver, button, 'the delete button');
    await byId(driver, 'delete-project-dialog');
    assert.match(await textOf(driver, 'delete-project-dialog'), /Deleting Loose Folder is permanent\./);
    assert.equal(await exists(driver, 'editor'), false);
    await click(driver, 'delete-project-confirm');
    await waitToast(driver, 'Project deleted', 'success');
    assert.equal(fs.existsSync(dir), false);
    await waitFor('the card to go', async () => !(await cardPaths(driver)).includes(dir));
    await gone(driver, 'delete-project-dialog');
  });
});

describe('closing the window', () => {
  let app;
  after(async () => { await app?.stop(); });

  it('writes an edit made right before the window closes', async () => {
    app = await startApp();
    const { driver } = app;
    const { workspace } = await configure(app);
    const dir = writeProject(workspace, 'Closing');
    await reload(app);
    await openCard(driver, dir);
    await waitFor('the snapshot of the opening', () => snapshots(dir).length > 0);
    await click(driver, 'editor-settings-button');
    await typeInto(driver, 'settings-project-name', 'Closed Edit');
    await click(driver, 'settings-apply');
    const renamed = path.join(workspace, 'Closed Edit');
    await waitFor('the rename on disk', () => fs.existsSync(renamed));
    await waitFor('the edit on screen', async () => (await textOf(driver, 'editor-project-name')) === 'Closed Edit');
    const savedBeforeClose = snapshots(renamed).some((n) =>
      JSON.parse(fs.readFileSync(path.join(renamed, n), 'utf8')).projectName === 'Closed Edit');
    closeWindow('ReelMint');
    await waitSnapshot(renamed, (d) => d.projectName === 'Closed Edit');
    // The program ends once the page has saved (at most 2 s after the request).
    const closed = () => visibleWindows('ReelMint').length === 0;
    try {
      await waitFor('the window to close', closed);
    } catch {
      // Seen once on a loaded two-core machine: the window stayed after the
      // first request. A second request must close it.
      console.log('# note: the window needed a second close request');
      if (!closed()) closeWindow('ReelMint');
      await waitFor('the window to close after a second request', closed);
    }
    if (savedBeforeClose) console.log('# note: the timer saved before the close was sent');
  });
});
