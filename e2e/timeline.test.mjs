// The timeline through the real program: a project with generated media
// shows its rows and blocks with thumbnails and a waveform; a media card
// dropped on a lane makes a clip; a clip dragged to another time moves; the
// rubber band selects; Ctrl+Z / Ctrl+Y undo and redo the move and the result
// reaches the next snapshot on disk; a Delete after leaving the editor
// deletes no file. Drags are HTML5 drags, driven with synthetic drag events
// carrying one DataTransfer from the drag start to the drop.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { Key } from 'selenium-webdriver';
import { byId, clickEl, clickSeen, configure, ffmpeg, reloadToCard, writeProjectConfig } from './fixtures.mjs';
import { sleep, startApp, waitFor } from './harness.mjs';

// A 4-s video with sound, a 3-s tone and a picture, made for this run.
function makeMedia(dir) {
  ffmpeg(['-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=24:duration=4', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=4',
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', path.join(dir, 'clip.mp4')]);
  ffmpeg(['-f', 'lavfi', '-i', 'sine=frequency=220:duration=3', '-c:a', 'libmp3lame', path.join(dir, 'tone.mp3')]);
  ffmpeg(['-f', 'lavfi', '-i', 'testsrc=size=320x240', '-frames:v', '1', path.join(dir, 'still.png')]);
}

function clip(over) {
  return { id: over.id, name: 'clip.mp4', type: 'video', start: 0, duration: 4, originalduration: 4, maxduration: 4, beginmoment: 0,
    color: 'bg-blue-600', trackId: 0, dimensions: { x: 320, y: 240 }, scale: 1, font: null, font_size: null, font_shine: null,
    font_color: '#ffffff', ...over };
}

function writeProject(workspace, name) {
  const dir = path.join(workspace, name);
  fs.mkdirSync(path.join(dir, 'videos'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'exports'), { recursive: true });
  writeProjectConfig(dir, name);
  makeMedia(path.join(dir, 'videos'));
  const doc = {
    projectName: name,
    assets: [],
    clips: [
      // ends before the file does, so that its last frame exists
      clip({ id: 'v1', start: 0, duration: 3, originalduration: 3 }),
      clip({ id: 'a1', name: 'tone.mp3', type: 'audio', duration: 3, originalduration: 3, maxduration: 3, trackId: 1, dimensions: null, color: 'bg-emerald-600' }),
    ],
    tracks: [{ id: 0, type: 'video' }, { id: 1, type: 'audio' }],
    lastModified: 1,
  };
  fs.writeFileSync(path.join(dir, 'main1.project'), JSON.stringify(doc));
  return dir;
}

function snapshots(folder) {
  return fs.readdirSync(folder).filter((n) => /^main\d+\.project$/.test(n)).sort();
}

function waitSnapshot(folder, pred, what, ms = 10000) {
  return waitFor(`a snapshot with ${what}`, () => {
    const list = snapshots(folder);
    const doc = JSON.parse(fs.readFileSync(path.join(folder, list[list.length - 1]), 'utf8'));
    return pred(doc) ? doc : null;
  }, ms);
}

async function openProject(driver, dir) {
  const card = await reloadToCard(driver, dir);
  await clickEl(driver, card, 'the project card');
  await byId(driver, 'timeline');
}

// Runs a drag from `source` to the point (x, y) as the engine would: one
// DataTransfer through dragstart, dragenter/dragover and drop on the element
// under the point, then dragend on the source.
const DRAG_SCRIPT = `
  const [source, x, y, extra] = arguments;
  const dt = new DataTransfer();
  const fire = (el, type, cx, cy) => {
    const ev = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt, clientX: cx, clientY: cy });
    el.dispatchEvent(ev);
    return ev;
  };
  const r = source.getBoundingClientRect();
  fire(source, 'dragstart', r.left + 10, r.top + r.height / 2);
  for (const [k, v] of Object.entries(extra || {})) dt.setData(k, v);
  const target = document.elementFromPoint(x, y);
  fire(target, 'dragenter', x, y);
  fire(target, 'dragover', x, y);
  fire(target, 'drop', x, y);
  fire(source, 'dragend', x, y);
  return dt.types.slice();`;

function blocks(driver) {
  return driver.executeScript(`return Array.from(document.querySelectorAll('[data-testid=clip-block]')).map((b) => {
    const r = b.getBoundingClientRect();
    return { id: b.dataset.clipId, selected: b.dataset.selected === 'true', left: r.left, top: r.top, width: r.width, height: r.height,
      row: b.closest('[data-testid=track-row]').dataset.trackId };
  });`);
}

describe('timeline', () => {
  let app;
  let driver;
  let dir;
  let laneLeft;

  before(async () => {
    app = await startApp();
    driver = app.driver;
    const { workspace } = await configure(app);
    dir = writeProject(workspace, 'Cut');
    await openProject(driver, dir);
  });
  after(async () => { await app?.stop(); });

  it('shows one row per track and the clips with thumbnails and a waveform', async () => {
    const rows = await waitFor('two rows', async () => {
      const r = await driver.executeScript('return Array.from(document.querySelectorAll("[data-testid=track-row]")).map((r) => r.dataset.trackId);');
      return r.length === 2 ? r : null;
    });
    assert.deepEqual(rows, ['0', '1']);
    const labels = await driver.executeScript('return Array.from(document.querySelectorAll("[data-testid=track-header]")).map((h) => h.innerText.replace(/\\s+/g, " ").trim());');
    assert.match(labels[0], /VIDEO TRACK ID: 1/);
    assert.match(labels[1], /AUDIO TRACK ID: 2/);
    assert.equal((await blocks(driver)).length, 2);
    // The video block's first and last frames, made by ffmpeg and loaded.
    await waitFor('both thumbnails loaded', () => driver.executeScript(`
      const imgs = ['clip-thumb-start', 'clip-thumb-end'].map((id) => document.querySelector('[data-testid=' + id + ']'));
      return imgs.every((i) => i && i.complete && i.naturalWidth > 0);`), 30000);
    await waitFor('the waveform peaks', async () =>
      Number(await driver.executeScript('const w = document.querySelector("[data-testid=waveform]"); return w ? w.dataset.peaks : 0;')) > 0, 20000);
    const time = await driver.executeScript('return document.querySelector("[data-testid=time-display]").textContent;');
    assert.equal(time, '00:00.00');
    laneLeft = await driver.executeScript('return document.querySelector("[data-testid=lane]").getBoundingClientRect().left;');
  });

  it('makes a clip from a media card dropped on a lane', async () => {
    const card = await waitFor('the media card of still.png', () => driver.executeScript(
      'return document.querySelector("[data-testid=asset-card][data-name=\\"still.png\\"]");'), 20000);
    const lane = await driver.executeScript('return document.querySelector("[data-testid=lane][data-track-id=\\"0\\"]").getBoundingClientRect();');
    // zoom 10: 100 px right of the lane's edge is 10 s
    await driver.executeScript(DRAG_SCRIPT, card, lane.left + 100, lane.top + lane.height / 2);
    const doc = await waitSnapshot(dir, (d) => d.clips.some((c) => c.name === 'still.png'), 'the dropped picture');
    const made = doc.clips.find((c) => c.name === 'still.png');
    assert.equal(made.trackId, 0);
    assert.equal(made.type, 'video');
    assert.ok(Math.abs(made.start - 10) < 0.2, `start ${made.start}`);
    await waitFor('three blocks', async () => (await blocks(driver)).length === 3);
  });

  it('moves a clip dragged to another time, and undoes and redoes the move with the keys', async () => {
    const block = await driver.executeScript('return document.querySelector("[data-testid=clip-block][data-clip-id=v1]");');
    const lane = await driver.executeScript('return document.querySelector("[data-testid=lane][data-track-id=\\"0\\"]").getBoundingClientRect();');
    // grabbed 10 px into the block (1 s), dropped at 31 s: the clip starts at 30 s
    await driver.executeScript(DRAG_SCRIPT, block, lane.left + 310, lane.top + lane.height / 2);
    let doc = await waitSnapshot(dir, (d) => d.clips.find((c) => c.id === 'v1')?.start === 30, 'v1 at 30 s');
    assert.equal(doc.clips.find((c) => c.id === 'v1').trackId, 0);
    await sleep(700); // the move becomes its own undo step

    await driver.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL).perform();
    doc = await waitSnapshot(dir, (d) => d.clips.find((c) => c.id === 'v1')?.start === 0, 'v1 back at 0 s');
    assert.ok(doc.clips.some((c) => c.name === 'still.png'), 'the earlier drop stays');
    await driver.actions().keyDown(Key.CONTROL).sendKeys('y').keyUp(Key.CONTROL).perform();
    await waitSnapshot(dir, (d) => d.clips.find((c) => c.id === 'v1')?.start === 30, 'v1 at 30 s again');
  });

  it('selects the clips inside a rubber band drawn over the lanes', async () => {
    const scroll = await driver.executeScript('return document.querySelector("[data-testid=timeline-scroll]").getBoundingClientRect();');
    const list = await blocks(driver);
    const audio = list.find((b) => b.id === 'a1');
    // From the empty space beside " Add Track" (clear of the scroll bar) up
    // across the audio block's lower half.
    const add = await driver.executeScript('return document.querySelector("[data-testid=add-track]").getBoundingClientRect();');
    const from = { x: Math.round(audio.left + 5 - scroll.left), y: Math.round(add.top + add.height / 2 - scroll.top) };
    const to = { x: Math.round(audio.left + 15 - scroll.left), y: Math.round(audio.top + audio.height / 2 - scroll.top) };
    const body = await driver.executeScript('return document.querySelector("[data-testid=timeline-scroll]");');
    const origin = { x: Math.round(-scroll.width / 2), y: Math.round(-scroll.height / 2) };
    // One move at a time: the engine reports each step as a mousemove.
    let actions = driver.actions().move({ origin: body, x: origin.x + from.x, y: origin.y + from.y }).press();
    for (let i = 1; i <= 5; i++) {
      actions = actions.move({
        origin: body,
        x: origin.x + Math.round(from.x + ((to.x - from.x) * i) / 5),
        y: origin.y + Math.round(from.y + ((to.y - from.y) * i) / 5),
      });
    }
    await actions.release().perform();
    const selected = (await blocks(driver)).filter((b) => b.selected).map((b) => b.id);
    assert.deepEqual(selected, ['a1']);
  });

  it('takes an effect and a transition dropped from the library on a clip block', async () => {
    const block = () => driver.executeScript('return document.querySelector("[data-testid=clip-block][data-clip-id=v1]");');
    await clickEl(driver, await block(), 'the video block');
    await clickSeen(driver, await byId(driver, 'library-tab-Effects'), 'the Effects tab');
    const tile = await waitFor('the blur tile', () => driver.executeScript(
      'return document.querySelector("[data-testid=effect-tile][data-id=blur]");'));
    const dropOn = async (source) => {
      const r = await driver.executeScript('return arguments[0].getBoundingClientRect();', await block());
      await driver.executeScript(DRAG_SCRIPT, source, r.left + r.width / 2, r.top + r.height / 2);
    };
    await dropOn(tile);
    await waitFor('the effect strip', () => driver.executeScript(
      'return !!document.querySelector("[data-testid=clip-block][data-clip-id=v1] [data-testid=effect-strip]");'));
    await clickSeen(driver, await byId(driver, 'library-tab-Transitions'), 'the Transitions tab');
    const transition = await waitFor('the dissolve tile', () => driver.executeScript(
      'return document.querySelector("[data-testid=transition-tile][data-id=dissolve]");'));
    await dropOn(transition);
    const doc = await waitSnapshot(dir, (d) => (d.clips.find((c) => c.id === 'v1')?.transitions ?? []).length === 1, 'the transition on v1');
    const v1 = doc.clips.find((c) => c.id === 'v1');
    assert.deepEqual(v1.effects.map((e) => [e.name, e.category]), [['blur', 'video']]);
    assert.deepEqual(v1.transitions.map((t) => [t.name, t.duration]), [['dissolve', 0.5]]);
    // The lane under the block saw neither drop: no clip was added.
    assert.equal(doc.clips.length, 3);
    assert.equal(await driver.executeScript(
      'return !!document.querySelector("[data-testid=clip-block][data-clip-id=v1] [data-testid=transition-marker]");'), true);
    await clickSeen(driver, await byId(driver, 'library-tab-Media'), 'the Media tab');
  });

  it('takes Ctrl+T, Ctrl+Q, Ctrl+W and the zoom keys in the page, not in the host', async () => {
    const press = (k) => driver.actions().keyDown(Key.CONTROL).sendKeys(k).keyUp(Key.CONTROL).perform();
    await press('t');
    await waitFor('the snap toast', async () => (await driver.executeScript(
      'const t = document.querySelector("[data-testid=toast]"); return t && t.textContent;')) === 'Magnetic Snap: ON');
    await press('t');
    await waitFor('snap off', () => driver.executeScript(
      'const t = document.querySelector("[data-testid=toast]"); return t && t.textContent === "Magnetic Snap: OFF";'));
    await press('q');
    await press('w');
    await sleep(300);
    // The window is still there and answers.
    assert.equal(await driver.executeScript('return !!document.querySelector("[data-testid=timeline]");'), true);
    const zoom = () => driver.executeScript('return document.querySelector("[data-testid=zoom-value]").textContent;');
    await press('=');
    await waitFor('zoom 20', async () => (await zoom()) === '20');
    await press('-');
    await press('-');
    await waitFor('zoom 1', async () => (await zoom()) === '1');
    await press('=');
    await waitFor('zoom 11', async () => (await zoom()) === '11');
  });

  it('a Delete after leaving the editor with an asset selected deletes nothing', async () => {
    const card = await driver.executeScript('return document.querySelector("[data-testid=asset-card][data-name=\\"tone.mp3\\"]");');
    await clickEl(driver, card, 'the tone card');
    await waitFor('the card selected', () => driver.executeScript('return arguments[0].dataset.selected === "true";', card));
    await clickSeen(driver, await byId(driver, 'back-button'), 'BACK');
    await byId(driver, 'project-manager');
    await driver.actions().sendKeys(Key.DELETE).perform();
    await sleep(800);
    assert.ok(fs.existsSync(path.join(dir, 'videos', 'tone.mp3')));
    assert.ok(fs.existsSync(path.join(dir, 'videos', 'clip.mp4')));
    await openProject(driver, dir);
    await driver.actions().sendKeys(Key.DELETE).perform();
    await sleep(800);
    assert.ok(fs.existsSync(path.join(dir, 'videos', 'tone.mp3')));
  });
});
