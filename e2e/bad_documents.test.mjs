// Damaged project files opened from the project manager: each opens to the
// editor with what could be used and a toast of what was repaired or left
// out (or, for a file that is no text, the error of an unreadable snapshot),
// and the file on disk is kept as it was. Also: a save that fails (the
// project folder gone) shows a lasting warning until a save works again, and
// a web process that dies is replaced by a page that says so and reopens the
// project from its last snapshot.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { Key } from 'selenium-webdriver';
import {
  benchClipId as id, benchVideoClip, byId, clickEl, clickId, configure, openFromManager, snapshots, toastText, writeProjectConfig,
} from './fixtures.mjs';
import { WEB_PROCESS, programPids, savesDone, sleep, startApp, waitFor } from './harness.mjs';

const good = (i, over = {}) => benchVideoClip(i, 0, { start: i * 5, duration: 4, ...over });
const TRACKS = [{ id: 0, type: 'video' }];
const docText = (clips) => JSON.stringify({ projectName: 'Bad', assets: [], clips, tracks: TRACKS, lastModified: 1 });
const damaged = (repaired, leftOut) => `Damaged items in the project file: ${repaired} repaired, ${leftOut} left out`;
const UNREADABLE = 'Error reading the latest project snapshot';

// The text with the first `marker` replaced by the single byte `byte`.
function withByte(text, marker, byte) {
  const bytes = Buffer.from(text);
  bytes[bytes.indexOf(marker)] = byte;
  return bytes;
}

// name, snapshot bytes, toast, the clip ids the timeline shows.
const CASES = [
  ['a media clip named null', docText([good(0), good(1, { name: null })]), damaged(0, 1), [id(0)]],
  ['a media clip named by an object', docText([good(0), good(1, { name: { file: 'a.mp4' } })]), damaged(0, 1), [id(0)]],
  ['effects as text', docText([good(0), good(1, { effects: 'blur' })]), damaged(1, 0), [id(0), id(1)]],
  ['effects holding null', docText([good(0, { effects: [null] })]), damaged(1, 0), [id(0)]],
  ['transitions as a number', docText([good(0, { transitions: 7 })]), damaged(1, 0), [id(0)]],
  ['an empty clip', docText([good(0), {}]), damaged(0, 1), [id(0)]],
  [
    'times that are no number, too large or beyond a number',
    docText([good(0), good(1, { start: 'NaN' }), good(2, { duration: 1e300 }), good(3, { start: 123456 })])
      .replace('"start":123456', '"start":1e400'),
    damaged(0, 3),
    [id(0)],
  ],
  [
    'unknown clip types',
    docText([good(0, { type: 'sticker', name: 'still.png' }), good(1, { type: 'hologram', name: 'x.holo' })]),
    damaged(1, 1),
    [id(0)],
  ],
  ['a duplicated id', docText([good(0), good(1, { id: id(0) })]), damaged(0, 1), [id(0)]],
  [
    'bytes that are not UTF-8',
    withByte(docText([good(0, { name: 'shot_#.mp4' })]), '#', 0xff),
    UNREADABLE,
    [],
  ],
];

function writeProject(workspace, name, bytes) {
  const dir = path.join(workspace, name);
  fs.mkdirSync(path.join(dir, 'videos'), { recursive: true });
  writeProjectConfig(dir, name);
  const file = path.join(dir, 'main1700000000000.project');
  fs.writeFileSync(file, bytes);
  return { dir, file };
}

function shownClipIds(driver) {
  return driver.executeScript(
    'return Array.from(document.querySelectorAll("[data-testid=clip-block]")).map((c) => c.dataset.clipId).sort();');
}

// Reloads the page and opens the project in `dir` from its card.
const openFresh = (driver, dir) => openFromManager(driver, dir, { shown: 'editor' });

async function backToManager(driver) {
  await clickId(driver, 'back-button');
  await byId(driver, 'project-manager');
}

// The program's web process, found by the HOME it was started with.
function webProcess(home) {
  return programPids(home, WEB_PROCESS)[0];
}

describe('damaged project files', () => {
  let app;
  let workspace;
  const projects = new Map();
  before(async () => {
    app = await startApp();
    ({ workspace } = await configure(app));
    CASES.forEach(([name, bytes], i) => projects.set(name, writeProject(workspace, `Bad ${i}`, bytes)));
  });
  after(async () => { await app?.stop(); });

  for (const [name, bytes, toast, ids] of CASES) {
    it(`${name}: opens the editor with what can be used, says so, and keeps the file`, async () => {
      const { driver } = app;
      const { dir, file } = projects.get(name);
      // Each case starts from a fresh page.
      await openFresh(driver, dir);
      await waitFor(`the toast "${toast}"`, async () => (await toastText(driver)) === toast);
      assert.deepEqual(await shownClipIds(driver), ids);
      assert.equal(await driver.executeScript('return document.querySelectorAll("[data-testid=area-error]").length;'), 0);
      if (toast === UNREADABLE) {
        // Nothing is saved over a snapshot that cannot be read: not even once
        // the page has written what it had pending and ended its saves.
        await savesDone(driver);
        assert.deepEqual(snapshots(dir), ['main1700000000000.project']);
      } else {
        // The repaired document is saved as a new snapshot beside the old one.
        const newest = await waitFor('the repaired snapshot', () => {
          const list = snapshots(dir);
          return list.length > 1 && list[list.length - 1];
        });
        const saved = JSON.parse(fs.readFileSync(path.join(dir, newest), 'utf8'));
        assert.deepEqual(saved.clips.map((c) => c.id).sort(), ids);
      }
      assert.ok(fs.readFileSync(file).equals(Buffer.from(bytes)), 'the file as it was written');
      await backToManager(driver);
    });
  }
});

describe('the open project', () => {
  let app;
  let workspace;
  before(async () => {
    app = await startApp();
    ({ workspace } = await configure(app));
  });
  after(async () => { await app?.stop(); });

  it('warns while saves fail and clears the warning once a change saves again', async () => {
    const { driver } = app;
    const { dir } = writeProject(workspace, 'Vanishing', docText([good(0), good(1)]));
    await openFresh(driver, dir);
    await waitFor('the first snapshot', () => snapshots(dir).length > 1);
    // The folder goes away under the open project: the next save fails.
    const kept = `${dir}.away`;
    fs.renameSync(dir, kept);
    // The opening is its own undo step: the undo recorder and the auto-save
    // both wait 500 ms after a change, the recorder's timer set first, and
    // the opening's snapshot is on disk.
    await clickEl(driver, await waitFor('the clip', () => driver.executeScript(
      'return document.querySelector(\'[data-testid=clip-block][data-clip-id="' + id(1) + '"]\');')), 'the clip');
    await driver.actions().sendKeys(Key.DELETE).perform();
    const warning = await byId(driver, 'save-warning');
    assert.match(await warning.getText(),
      /^Auto-save failed: No such file or directory \(os error 2\)\. Your latest changes are not saved; the next change tries again\.$/);
    // It stays while nothing saves. That it lasts is what is tested here (a
    // toast would be gone after 3 s), and no event marks that time: waited.
    await sleep(3500);
    assert.equal(await driver.executeScript('return !!document.querySelector("[data-testid=save-warning]");'), true);
    // Room again: the next change is saved and the warning goes.
    fs.renameSync(kept, dir);
    const before = snapshots(dir).length;
    // (The deletion's step was recorded before its save failed: the undo
    // recorder's timer falls due before the auto-save's.)
    await driver.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL).perform();
    await waitFor('the warning to go', async () =>
      !(await driver.executeScript('return !!document.querySelector("[data-testid=save-warning]");')));
    assert.ok(snapshots(dir).length > before);
  });

  // Last: it ends the automation session.
  it('a web process that dies is replaced by a page that says so and reopens the open project from its last snapshot', async () => {
    const { driver, home, log } = app;
    const { dir } = writeProject(workspace, 'Crashing', docText([good(0), good(1)]));
    await openFresh(driver, dir);
    await waitFor('the first snapshot', () => snapshots(dir).length > 1);
    const saved = snapshots(dir).length;
    const pid = await waitFor('the web process', () => webProcess(home));
    // The automation session ends with the web process: from here on the
    // program is watched through its output and its files.
    process.kill(Number(pid), 'SIGKILL');
    await waitFor('the recovery in the page', () =>
      log().includes(`The editor stopped unexpectedly and was reloaded from the last saved snapshot; reopening: ${dir}`));
    // The project reopened: its opening writes a snapshot of the same clips.
    const newest = await waitFor('a snapshot of the reopened project', () => {
      const list = snapshots(dir);
      return list.length > saved && list[list.length - 1];
    });
    const doc = JSON.parse(fs.readFileSync(path.join(dir, newest), 'utf8'));
    assert.deepEqual(doc.clips.map((c) => c.id), [id(0), id(1)]);
  });
});
