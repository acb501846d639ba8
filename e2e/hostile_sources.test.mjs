// Files of the kernel's own file systems as sources, driven through the real
// program: they look like regular files, but tell no true size, and
// /proc/self/pagemap reads without end. A project whose picture or newest
// snapshot is a link to it opens at once and the page stays responsive; such a
// file chosen for import is refused with the import's error, and nothing of it
// lands in the project's media folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { byId, clickEl, configure, ffmpeg, openFromManager, projectCard, toastText, writeProjectConfig } from './fixtures.mjs';
import { answerDialog, programPids, readProcStat, reloadPage, startApp, waitFor, WEB_PROCESS } from './harness.mjs';

const PAGEMAP = '/proc/self/pagemap';
const UNREADABLE = 'Error reading the latest project snapshot';
const IMPORT_FAILED = 'Error selecting or reading file';

const js = (driver, body, ...args) => driver.executeScript(body, ...args);

// A project folder with a real picture and whatever `links` name (path inside
// the folder -> link target).
function writeProject(workspace, name, links) {
  const dir = path.join(workspace, name);
  fs.mkdirSync(path.join(dir, 'videos'), { recursive: true });
  writeProjectConfig(dir, name);
  ffmpeg(['-f', 'lavfi', '-i', 'testsrc=size=200x100', '-frames:v', '1', path.join(dir, 'videos', 'still.png')]);
  for (const [at, target] of Object.entries(links)) fs.symlinkSync(target, path.join(dir, at));
  return dir;
}

// name -> the state of its card's picture: 'loading', 'failed' or its size.
function cardPictures(driver) {
  return js(driver, `
    const out = {};
    for (const c of document.querySelectorAll('[data-testid=asset-card]')) {
      const img = c.querySelector('[data-testid=asset-thumbnail]');
      out[c.dataset.name] = !img ? 'none' : !img.complete ? 'loading'
        : img.naturalWidth > 0 ? img.naturalWidth + 'x' + img.naturalHeight : 'failed';
    }
    return out;`);
}

// The most memory the program's main process has held so far, in MiB.
function programPeakMiB(home) {
  const pid = programPids(home, 'reelmint')[0];
  const status = pid ? fs.readFileSync(`/proc/${pid}/status`, 'latin1') : '';
  const m = /^VmHWM:\s+(\d+) kB/m.exec(status);
  return m ? Number(m[1]) / 1024 : 0;
}

// The resident memory of the program's web process, in MiB.
function webProcessMiB(home) {
  const pid = programPids(home, WEB_PROCESS)[0];
  const stat = pid && readProcStat(`/proc/${pid}/stat`);
  return stat ? (Number(stat.fields[21]) * 4096) / 2 ** 20 : 0;
}

describe('kernel files as sources', () => {
  let app;
  let workspace;
  before(async () => {
    app = await startApp();
    ({ workspace } = await configure(app));
  });
  after(async () => { await app?.stop(); });

  it('opens a project whose picture is a link to an endless kernel file, and the page stays responsive', async () => {
    const dir = writeProject(workspace, 'Endless picture', { 'videos/pm.png': PAGEMAP });
    const { driver } = app;
    await reloadPage(driver);
    const before = webProcessMiB(app.home);
    await openFromManager(driver, dir, { shown: 'asset-browser', reload: false });
    // The real picture shows; the link's picture fails at once instead of
    // streaming the kernel file into the page.
    await waitFor('both pictures settled', async () => {
      const pictures = await cardPictures(driver);
      return pictures['still.png'] === '200x100' && pictures['pm.png'] !== 'loading' && pictures;
    }, 30000);
    // A later action works: back to the manager and into the project again.
    await clickEl(driver, await byId(driver, 'back-button'), 'the back button');
    await clickEl(driver, await projectCard(driver, dir), 'the project card');
    await waitFor('the real picture again', async () => (await cardPictures(driver))['still.png'] === '200x100', 30000);
    const grown = webProcessMiB(app.home) - before;
    assert.ok(grown < 300, `the web process grew by ${grown.toFixed(0)} MiB`);
  });

  it('opens a project whose newest snapshot is a link to an endless kernel file with a clear error at once', async () => {
    const dir = writeProject(workspace, 'Endless snapshot', { 'main99.project': PAGEMAP });
    fs.writeFileSync(path.join(dir, 'main1.project'), JSON.stringify({ projectName: 'Endless snapshot', assets: [], clips: [], tracks: [] }));
    const { driver } = app;
    await reloadPage(driver);
    const peak = programPeakMiB(app.home);
    assert.ok(peak > 0, 'the program process is found');
    await openFromManager(driver, dir, { shown: 'editor', reload: false });
    await waitFor(`the toast "${UNREADABLE}"`, async () => (await toastText(driver)) === UNREADABLE);
    // Refused without being read (not after the window stood still taking
    // in half a gigabyte of it).
    const grown = programPeakMiB(app.home) - peak;
    assert.ok(grown < 128, `the program took in ${grown.toFixed(0)} MiB more`);
    await clickEl(driver, await byId(driver, 'back-button'), 'the back button');
    await byId(driver, 'project-manager');
  });

  it('refuses a kernel file chosen for import and leaves nothing in the media folder', async () => {
    const dir = writeProject(workspace, 'Import', {});
    const incoming = path.join(app.home, 'incoming');
    fs.mkdirSync(incoming, { recursive: true });
    // A kernel file of a few lines, named as a video: one that reads without
    // end would fill the disk should the refusal ever go.
    const chosen = path.join(incoming, 'status.mp4');
    fs.symlinkSync('/proc/self/status', chosen);
    const { driver } = app;
    await reloadPage(driver);
    await openFromManager(driver, dir, { shown: 'asset-browser', reload: false });
    await waitFor('the real picture', async () => (await cardPictures(driver))['still.png'] === '200x100');
    await clickEl(driver, await byId(driver, 'import-media'), 'the import tile');
    await answerDialog('Open File', [{ key: 'ctrl+l' }, { type: chosen, wait: 400 }, { key: 'Return' }]);
    await waitFor(`the toast "${IMPORT_FAILED}"`, async () => (await toastText(driver)) === IMPORT_FAILED);
    assert.deepEqual(fs.readdirSync(path.join(dir, 'videos')).sort(), ['still.png']);
    // No card stands for the file that did not come in.
    assert.deepEqual(Object.keys(await cardPictures(driver)).sort(), ['still.png']);
  });
});
