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
import {
  byId, clickEl, clickSeen, configure, dragFileFromDesktop, ffmpeg, openFromManager, pressAndSettle, realPointerDrag, waitSnapshot, writeProjectConfig,
} from './fixtures.mjs';
import { sameAcrossFrame, startApp, waitFor } from './harness.mjs';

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
    await openFromManager(driver, dir);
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
      return imgs.every((i) => i && i.complete && i.naturalWidth > 0);`));
    await waitFor('the waveform peaks', async () =>
      Number(await driver.executeScript('const w = document.querySelector("[data-testid=waveform]"); return w ? w.dataset.peaks : 0;')) > 0);
    const time = await driver.executeScript('return document.querySelector("[data-testid=time-display]").textContent;');
    assert.equal(time, '00:00.00');
    laneLeft = await driver.executeScript('return document.querySelector("[data-testid=lane]").getBoundingClientRect().left;');
  });

  it('makes a clip from a media card dropped on a lane', async () => {
    const card = await waitFor('the media card of still.png', () => driver.executeScript(
      'return document.querySelector("[data-testid=asset-card][data-name=\\"still.png\\"]");'));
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
    // The move is its own undo step now: the undo recorder and the auto-save
    // both wait 500 ms after the last change, the recorder's timer set first,
    // so the snapshot of the move is written after the step is recorded.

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
    await pressAndSettle(driver, () => press('w'), 'w');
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
    const pressDelete = () => pressAndSettle(driver, () => driver.actions().sendKeys(Key.DELETE).perform(), 'Delete');
    await pressDelete();
    assert.ok(fs.existsSync(path.join(dir, 'videos', 'tone.mp3')));
    assert.ok(fs.existsSync(path.join(dir, 'videos', 'clip.mp4')));
    await openFromManager(driver, dir);
    await pressDelete();
    assert.ok(fs.existsSync(path.join(dir, 'videos', 'tone.mp3')));
  });
});

// Where things land, with real pointer input: the time under the pointer is
// read from the ruler as drawn (its labelled ticks), the row from the lanes.
describe('timeline geometry', () => {
  let app;
  let driver;
  let dir;
  let home;

  function writeGeometryProject(workspace) {
    const d = path.join(workspace, 'Geometry');
    fs.mkdirSync(path.join(d, 'videos'), { recursive: true });
    writeProjectConfig(d, 'Geometry');
    makeMedia(path.join(d, 'videos'));
    const text = (over) => clip({ name: 'Hello', type: 'text', trackId: 1, dimensions: null, color: 'bg-amber-600', font: 'Sans', font_size: 14, ...over });
    const doc = {
      projectName: 'Geometry',
      assets: [],
      clips: [
        clip({ id: 'v1', start: 0, duration: 3, originalduration: 3 }),
        text({ id: 't1', start: 1, duration: 4 }),
        text({ id: 't2', start: 40, duration: 3 }),
      ],
      tracks: [{ id: 0, type: 'video' }, { id: 1, type: 'text' }],
      lastModified: 1,
    };
    fs.writeFileSync(path.join(d, 'main1.project'), JSON.stringify(doc));
    return d;
  }

  const rect = (selector) => driver.executeScript(`const e = document.querySelector(arguments[0]);
    if (!e) return null; const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };`, selector);
  const zoom = async () => Number(await driver.executeScript('return document.querySelector("[data-testid=zoom-value]").textContent;'));
  // Client x of a labelled tick of the ruler, as drawn.
  const tickX = (label) => driver.executeScript(`const l = Array.from(document.querySelectorAll('[data-testid=ruler-label]')).find((s) => s.textContent === arguments[0]);
    return l ? l.parentElement.getBoundingClientRect().left : null;`, label);
  const lastLaneBottom = () => driver.executeScript(
    'return Math.max(...Array.from(document.querySelectorAll("[data-testid=lane]")).map((l) => l.getBoundingClientRect().bottom));');

  // An HTML5 drag with the real pointer: a press on `from`, a walk in steps
  // to page point (x, y), a release. The window fills the screen, so page and
  // screen points agree; the engine's drags follow the X pointer only.
  async function pointerDrag(from, x, y) {
    const r = await driver.executeScript(`arguments[0].scrollIntoView({ block: 'nearest' });
      const r = arguments[0].getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`, from);
    await realPointerDrag(driver, r, r, [x, y], 20);
  }


  // The clip of that name (on that track) once a snapshot holds it.
  const placed = async (name, trackId) => {
    const is = (c) => c.name === name && (trackId === undefined || c.trackId === trackId);
    return (await waitSnapshot(dir, (d) => d.clips.some(is), `a clip ${name}`)).clips.find(is);
  };
  const makeFile = (name, args) => {
    const file = path.join(home, name);
    ffmpeg(['-f', 'lavfi', '-i', ...args, file]);
    return file;
  };
  const near = (t, target, z) => assert.ok(Math.abs(t - target) <= 1 / z + 1e-9, `start ${t}, pointer at ${target} s (zoom ${z})`);

  before(async () => {
    app = await startApp();
    driver = app.driver;
    home = app.home;
    const { workspace } = await configure(app);
    dir = writeGeometryProject(workspace);
    await openFromManager(driver, dir);
    await waitFor('two rows', () => driver.executeScript('return document.querySelectorAll("[data-testid=track-row]").length === 2;'));
  });
  after(async () => { await app?.stop(); });

  it('a rubber band over the upper half of the text lane selects the text clip under it alone', async () => {
    const scroll = await rect('[data-testid=timeline-scroll]');
    const t1 = await rect('[data-testid=clip-block][data-clip-id=t1]');
    const textLane = await rect('[data-testid=lane][data-track-id="1"]');
    const body = await driver.executeScript('return document.querySelector("[data-testid=timeline-scroll]");');
    // From the free space below the lanes up into the text lane's upper half,
    // across t1 between 1.7 s and 2.7 s: v1 lies above it at those times, t2
    // far to the right.
    const from = { x: t1.left + 7, y: textLane.bottom + 40 };
    const to = { x: t1.left + 17, y: textLane.top + 12 };
    const origin = { x: scroll.left + scroll.width / 2, y: scroll.top + scroll.height / 2 };
    let actions = driver.actions().move({ origin: body, x: Math.round(from.x - origin.x), y: Math.round(from.y - origin.y) }).press();
    for (let i = 1; i <= 5; i++) {
      actions = actions.move({ origin: body, x: Math.round(from.x + ((to.x - from.x) * i) / 5 - origin.x), y: Math.round(from.y + ((to.y - from.y) * i) / 5 - origin.y) });
    }
    await actions.release().perform();
    const selected = (await blocks(driver)).filter((b) => b.selected).map((b) => b.id);
    assert.deepEqual(selected, ['t1']);
  });

  it('a card dropped over a lane lands at the ruler time under the pointer', async () => {
    const card = await waitFor('the media card of still.png', () => driver.executeScript(
      'return document.querySelector("[data-testid=asset-card][data-name=\\"still.png\\"]");'));
    const lane = await rect('[data-testid=lane][data-track-id="0"]');
    const x = await tickX('01:00.00');
    await pointerDrag(card, x, lane.top + lane.height - 10);
    const made = await placed('still.png');
    assert.equal(made.trackId, 0);
    near(made.start, 60, await zoom());
    assert.equal(made.duration, 10);
  });

  it('a card dropped below the lanes lands at the ruler time on a new track', async () => {
    const card = await driver.executeScript('return document.querySelector("[data-testid=asset-card][data-name=\\"clip.mp4\\"]");');
    const x = await tickX('00:30.00');
    await pointerDrag(card, x, (await lastLaneBottom()) + 30);
    near((await placed('clip.mp4', 2)).start, 30, await zoom());
  });

  it('a JPEG dropped from the desktop onto the lower half of a lane lands there, 10 s long', async () => {
    const file = makeFile('shot.jpg', ['testsrc=size=64x48', '-frames:v', '1']);
    const lane = await rect('[data-testid=lane][data-track-id="0"]');
    await dragFileFromDesktop(driver, file, Math.round(await tickX('01:30.00')), Math.round(lane.bottom - 12));
    const made = await placed('shot.jpg');
    assert.equal(made.trackId, 0);
    near(made.start, 90, await zoom());
    assert.equal(made.duration, 10);
  });

  it('a file dropped from the desktop below the lanes of a scrolled timeline lands at the ruler time on a new track', async () => {
    const file = makeFile('take.mp4', ['testsrc=size=64x48:rate=24:duration=3', '-c:v', 'libx264', '-pix_fmt', 'yuv420p']);
    // scrolled right by 400 px (40 s) and down to the end
    await driver.executeScript('const s = document.querySelector("[data-testid=timeline-scroll]"); s.scrollLeft = 400; s.scrollTop = s.scrollHeight;');
    await waitFor('the scrolled timeline drawn at rest', () => sameAcrossFrame(driver, `
      const s = document.querySelector('[data-testid=timeline-scroll]');
      const l = Array.from(document.querySelectorAll('[data-testid=ruler-label]')).find((e) => e.textContent === '02:00.00');
      const lanes = Array.from(document.querySelectorAll('[data-testid=lane]')).map((e) => e.getBoundingClientRect().bottom);
      return s.scrollLeft > 0 && l ? [s.scrollLeft, s.scrollTop, l.parentElement.getBoundingClientRect().left, lanes] : null;`));
    await dragFileFromDesktop(driver, file, Math.round(await tickX('02:00.00')), Math.round((await lastLaneBottom()) + 30));
    const made = await placed('take.mp4');
    assert.equal(made.trackId, 3);
    near(made.start, 120, await zoom());
  });
  it('keeps the ruler labels apart at every zoom', async () => {
    const press = (k) => driver.actions().keyDown(Key.CONTROL).sendKeys(k).keyUp(Key.CONTROL).perform();
    for (const [key, want] of [['=', 20], ['-', 10], ['-', 1], ['=', 11], ['-', 1]]) {
      await press(key);
      await waitFor(`zoom ${want}`, async () => (await zoom()) === want);
      const boxes = await driver.executeScript(`return Array.from(document.querySelectorAll('[data-testid=ruler-label]'))
        .map((l) => { const r = l.getBoundingClientRect(); return [r.left, r.right]; });`);
      assert.ok(boxes.length >= 2, `${boxes.length} labels`);
      for (let i = 1; i < boxes.length; i++) assert.ok(boxes[i - 1][1] < boxes[i][0], `labels ${i - 1} and ${i} overlap at zoom ${want}`);
    }
  });

});
