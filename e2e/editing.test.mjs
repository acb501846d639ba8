// Clip editing through the real program, on a project with generated media:
// a volume lane opened from the clip menu takes a key by a click and a drag
// (and the snapshot on disk holds it); a trim handle dragged shortens a clip;
// Alt+S splits at the playhead; Ctrl+C / Ctrl+V paste at the playhead; the
// inspector's opacity and position fields change what the program monitor
// shows; "Separate Audio" puts the MP3 on a new audio track; Delete removes
// the selection and Ctrl+Z brings it back.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { Key } from 'selenium-webdriver';
import { clickSeen, configure, ffmpeg, latestSnapshot, openFromManager, waitSnapshot, writeProjectConfig } from './fixtures.mjs';
import { startApp, waitFor } from './harness.mjs';

// A 6-s video with sound and its extracted sound, a 3-s tone, a red picture
// filling a 1080p frame.
function makeMedia(dir) {
  const videos = path.join(dir, 'videos');
  fs.mkdirSync(videos, { recursive: true });
  fs.mkdirSync(path.join(dir, 'extracted_audios'), { recursive: true });
  ffmpeg(['-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=24:duration=6', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=6',
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', path.join(videos, 'clip.mp4')]);
  ffmpeg(['-i', path.join(videos, 'clip.mp4'), '-vn', '-c:a', 'libmp3lame', path.join(dir, 'extracted_audios', 'clip.mp3')]);
  ffmpeg(['-f', 'lavfi', '-i', 'sine=frequency=220:duration=3', '-c:a', 'libmp3lame', path.join(videos, 'tone.mp3')]);
  ffmpeg(['-f', 'lavfi', '-i', 'color=c=red:s=1920x1080', '-frames:v', '1', path.join(videos, 'red.png')]);
}

function clip(over) {
  return { name: 'clip.mp4', type: 'video', start: 0, duration: 6, originalduration: 6, maxduration: 6, beginmoment: 0,
    color: 'bg-blue-600', trackId: 0, dimensions: { x: 320, y: 240 }, scale: 1, font: null, font_size: null, font_shine: null,
    font_color: '#ffffff', ...over };
}

function writeProject(workspace, name) {
  const dir = path.join(workspace, name);
  fs.mkdirSync(path.join(dir, 'exports'), { recursive: true });
  writeProjectConfig(dir, name);
  makeMedia(dir);
  const doc = {
    projectName: name,
    assets: [],
    clips: [
      clip({ id: 'v1' }),
      clip({ id: 'a1', name: 'tone.mp3', type: 'audio', duration: 3, originalduration: 3, maxduration: 3, trackId: 1, dimensions: null, color: 'bg-emerald-600' }),
      clip({ id: 'pic', name: 'red.png', start: 20, duration: 10, originalduration: 10, maxduration: 10, trackId: 2, dimensions: { x: 1920, y: 1080 }, color: 'bg-rose-600' }),
    ],
    tracks: [{ id: 0, type: 'video' }, { id: 1, type: 'audio' }, { id: 2, type: 'video' }],
    lastModified: 1,
  };
  fs.writeFileSync(path.join(dir, 'main1.project'), JSON.stringify(doc));
  return dir;
}



const byTestId = (driver, id, extra = '') =>
  waitFor(`element ${id}${extra}`, () => driver.executeScript(`return document.querySelector('[data-testid="${id}"]${extra}');`));

const blockOf = (driver, id) => byTestId(driver, 'clip-block', `[data-clip-id="${id}"]`);

const rect = (driver, el) => driver.executeScript(
  'const r = arguments[0].getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height };', el);

const toast = (driver) => driver.executeScript('const t = document.querySelector("[data-testid=toast]"); return t ? t.textContent : null;');

function waitToast(driver, text) {
  return waitFor(`the toast "${text}"`, async () => (await toast(driver)) === text);
}

// The pointer at a point of the window (CSS pixels), from the page's top-left corner.
function at(driver, x, y) {
  return driver.executeScript('return document.body;').then((body) =>
    driver.executeScript('return [window.innerWidth, window.innerHeight];').then(([w, h]) =>
      ({ origin: body, x: Math.round(x - w / 2), y: Math.round(y - h / 2) })));
}

async function seek(driver, t) {
  await driver.executeScript('window.__reelmintPreview.seek(arguments[0]);', t);
  await waitFor(`the playhead at ${t} s`, () => driver.executeScript(
    'const s = window.__reelmintPreview.state(); return s.clock === arguments[0] && s.currentTime === arguments[0];', t));
}

async function clickClip(driver, id) {
  const b = await rect(driver, await blockOf(driver, id));
  // Below the middle, clear of the fade handles and the name.
  await driver.actions().move(await at(driver, b.left + b.width / 2, b.top + b.height * 0.75)).click().perform();
}

// The driver's context click ends with a primary-button click, which no
// right-click makes (and which closes the menu): the engine's contextmenu
// event is dispatched on the block instead.
async function openMenu(driver, block) {
  await driver.executeScript(`
    const b = arguments[0];
    const r = b.getBoundingClientRect();
    b.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: r.left + r.width / 2, clientY: r.top + r.height * 0.75 }));`, block);
  await byTestId(driver, 'clip-menu');
}

const press = (driver, mod, key) => driver.actions().keyDown(mod).sendKeys(key).keyUp(mod).perform();

describe('clip editing', () => {
  let app;
  let driver;
  let dir;

  before(async () => {
    app = await startApp();
    driver = app.driver;
    const { workspace } = await configure(app);
    dir = writeProject(workspace, 'Edit');
    await openFromManager(driver, dir);
    await blockOf(driver, 'v1');
    await blockOf(driver, 'pic');
  });
  after(async () => { await app?.stop(); });

  it('opens a volume lane from the clip menu, adds a key by a click and drags it; the snapshot holds it', async () => {
    const block = await blockOf(driver, 'v1');
    await openMenu(driver, block);
    const keyframable = await byTestId(driver, 'clip-menu-keyframable');
    await driver.actions().move({ origin: keyframable }).perform();
    const volume = await byTestId(driver, 'clip-menu-property-volume');
    await driver.executeScript('arguments[0].click();', volume);
    const lane = await byTestId(driver, 'keyframe-lane', '[data-clip-id="v1"][data-property="volume"]');
    assert.equal(await driver.executeScript('return !!document.querySelector("[data-testid=clip-menu]");'), false, 'the menu closed');
    const badge = await driver.executeScript('return arguments[0].textContent;', lane);
    assert.match(badge, /Editing volume/);

    // At zoom 10, 20 px from the lane's left edge is 2 s; three quarters down
    // (clear of the lane's buttons at the top) is −15 dB.
    const r = await rect(driver, lane);
    await driver.actions().move(await at(driver, r.left + 20, r.top + r.height * 0.75)).perform();
    // The text is the unrounded value under the pointer, in whole CSS pixels here.
    const hover = await waitFor('the hover text', () => driver.executeScript(
      'const t = document.querySelector("[data-testid=lane-tooltip]"); return t && t.textContent;'));
    const m = /^(-?\d+(?:\.\d+)?) dB$/.exec(hover);
    assert.ok(m && Math.abs(Number(m[1]) + 15) < 2, `hover text ${hover}`);
    await driver.actions().move(await at(driver, r.left + 20, r.top + r.height * 0.75)).click().perform();
    let doc = await waitSnapshot(dir, (d) => (d.clips.find((c) => c.id === 'v1')?.keyframes?.volume ?? []).length === 1, 'one volume key');
    let key = doc.clips.find((c) => c.id === 'v1').keyframes.volume[0];
    assert.ok(Math.abs(key.time - 2) < 0.15, `time ${key.time}`);
    assert.ok(Math.abs(key.value + 15) < 2, `value ${key.value}`);
    assert.equal(doc.clips.find((c) => c.id === 'v1').activeKeyframeView, 'volume');

    // The point dragged to 4 s at the lane's bottom: −30 dB.
    const point = await byTestId(driver, 'keyframe-point');
    const p = await rect(driver, point);
    let actions = driver.actions().move(await at(driver, p.left + p.width / 2, p.top + p.height / 2)).press();
    for (let i = 1; i <= 4; i++) {
      actions = actions.move(await at(driver, p.left + p.width / 2 + 5 * i, p.top + p.height / 2 + ((r.top + r.height + 5) - (p.top + p.height / 2)) * (i / 4)));
    }
    await actions.release().perform();
    doc = await waitSnapshot(dir, (d) => {
      const k = d.clips.find((c) => c.id === 'v1')?.keyframes?.volume ?? [];
      return k.length === 1 && k[0].value === -30 && Math.abs(k[0].time - 4) < 0.15;
    }, 'the key dragged to 4 s and -30 dB');
    key = doc.clips.find((c) => c.id === 'v1').keyframes.volume[0];
    assert.ok(Math.abs(key.originalTime - key.time) < 1e-9, 'no speed keys: source time = time');

    await driver.executeScript('arguments[0].click();', await byTestId(driver, 'keyframe-lane-close'));
    await waitSnapshot(dir, (d) => d.clips.find((c) => c.id === 'v1').activeKeyframeView === null, 'the lane closed');
  });

  it('trims a clip with its right handle: 50 px to the left is 1 s', async () => {
    const handle = await driver.executeScript('return document.querySelector(\'[data-testid=clip-block][data-clip-id="v1"] [data-testid=trim-right]\');');
    const h = await rect(driver, handle);
    const x = h.left + h.width / 2;
    const y = h.top + h.height / 2;
    let actions = driver.actions().move(await at(driver, x, y)).press();
    for (let i = 1; i <= 5; i++) actions = actions.move(await at(driver, x - 10 * i, y));
    await actions.release().perform();
    const doc = await waitSnapshot(dir, (d) => Math.abs(d.clips.find((c) => c.id === 'v1').duration - 5) < 1e-6, 'v1 5 s long');
    assert.equal(doc.clips.find((c) => c.id === 'v1').originalduration, doc.clips.find((c) => c.id === 'v1').duration);
  });

  it('splits the selected clip at the playhead with Alt+S', async () => {
    await clickClip(driver, 'v1');
    await seek(driver, 2);
    await press(driver, Key.ALT, 's');
    await waitToast(driver, 'Clip split!');
    const doc = await waitSnapshot(dir, (d) => d.clips.filter((c) => c.name === 'clip.mp4').length === 2, 'two parts');
    const parts = doc.clips.filter((c) => c.name === 'clip.mp4').sort((a, b) => a.start - b.start);
    assert.equal(parts[0].id, 'v1');
    assert.deepEqual([parts[0].start, parts[0].duration], [0, 2]);
    assert.deepEqual([parts[1].start, parts[1].duration, parts[1].beginmoment], [2, 3, 2]);
    assert.deepEqual(parts.map((c) => c.originalduration), [2, 3]);
    const selected = await driver.executeScript('return Array.from(document.querySelectorAll("[data-testid=clip-block][data-selected=true]")).map((b) => b.dataset.clipId);');
    assert.deepEqual(selected, [parts[1].id]);
  });

  it('copies with Ctrl+C and pastes at the playhead with Ctrl+V', async () => {
    await clickClip(driver, 'a1');
    await press(driver, Key.CONTROL, 'c');
    await waitToast(driver, '1 clips copied');
    await seek(driver, 10);
    await press(driver, Key.CONTROL, 'v');
    await waitToast(driver, 'Pasted 1 clips at playhead');
    const doc = await waitSnapshot(dir, (d) => d.clips.some((c) => c.name === 'tone.mp3' && c.start === 10), 'the tone pasted at 10 s');
    const pasted = doc.clips.find((c) => c.name === 'tone.mp3' && c.start === 10);
    assert.notEqual(pasted.id, 'a1');
    assert.equal(pasted.trackId, 1);
  });

  it('changes opacity and position in the inspector, and the program monitor shows it', async () => {
    await clickClip(driver, 'pic');
    await byTestId(driver, 'clip-inspector', '[data-clip-id="pic"]');
    await seek(driver, 25);
    const canvas = await byTestId(driver, 'program-canvas');
    const pixel = async (px, py) => {
      const c = await rect(driver, canvas);
      const file = path.join(app.home, 'shot.png');
      fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'));
      const out = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', file, '-vf',
        `crop=1:1:${Math.round(c.left + (px / 1920) * c.width)}:${Math.round(c.top + (py / 1080) * c.height)}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', 'pipe:1']);
      return Array.from(out);
    };
    const near = (p, rgb, tol) => p.every((v, i) => Math.abs(v - rgb[i]) <= tol);
    await waitFor('red at the centre', async () => near(await pixel(960, 540), [255, 0, 0], 30));

    // Select the field's text with Ctrl+A, type over it, Enter.
    const setField = async (id, text) => {
      const field = await byTestId(driver, id);
      await clickSeen(driver, field, id);
      await press(driver, Key.CONTROL, 'a');
      await driver.actions().sendKeys(text, Key.ENTER).perform();
    };
    await setField('field-opacity', '50');
    let doc = await waitSnapshot(dir, (d) => d.clips.find((c) => c.id === 'pic').keyframes?.opacity?.[0]?.value === 0.5, 'opacity 0.5');
    await waitFor('half red at the centre', async () => near(await pixel(960, 540), [128, 0, 0], 40));

    await setField('field-position-x', '960');
    doc = await waitSnapshot(dir, (d) => d.clips.find((c) => c.id === 'pic').keyframes?.position?.[0]?.value?.x === 960, 'x 960');
    assert.deepEqual(doc.clips.find((c) => c.id === 'pic').keyframes.position[0].value, { x: 960, y: 0 });
    await waitFor('the picture moved to the right half', async () =>
      near(await pixel(400, 540), [0, 0, 0], 30) && near(await pixel(1500, 540), [128, 0, 0], 40));
  });

  it('separates the audio of a video clip onto a new audio track', async () => {
    await openMenu(driver, await blockOf(driver, 'v1'));
    const item = await byTestId(driver, 'clip-menu-audio');
    assert.equal(await item.getText(), 'Separate Audio');
    await driver.executeScript('arguments[0].click();', item);
    await waitToast(driver, 'Audio Extracted');
    const doc = await waitSnapshot(dir, (d) => d.clips.some((c) => c.name === 'clip.mp3'), 'the separated audio');
    const audio = doc.clips.find((c) => c.name === 'clip.mp3');
    assert.equal(audio.type, 'audio');
    assert.equal(doc.tracks.find((t) => t.id === audio.trackId)?.type, 'audio');
    assert.equal(doc.clips.find((c) => c.id === 'v1').mute, true);
    assert.ok(fs.existsSync(path.join(dir, 'videos', 'clip.mp3')), 'the MP3 in the media folder');
    await waitFor('the MP3 in the media list', () => driver.executeScript(
      'return !!document.querySelector(\'[data-testid=asset-card][data-name="clip.mp3"]\');'));
  });

  it('deletes the selection with Delete and brings it back with Ctrl+Z', async () => {
    // The earlier change is its own undo step. The undo recorder and the
    // auto-save both wait 500 ms after the last change of the document, the
    // recorder's timer set first: a snapshot that holds the last change
    // (here the separated sound and its media entry, probed) is written after
    // the recorder has recorded the step.
    await waitSnapshot(dir, (d) => d.clips.some((c) => c.name === 'clip.mp3') &&
      d.assets.some((a) => a.name === 'clip.mp3' && a.duration > 0), 'the separated audio and its probed media entry');
    await clickClip(driver, 'a1');
    await driver.actions().sendKeys(Key.DELETE).perform();
    // (And the deletion's step is recorded once this snapshot is written.)
    await waitSnapshot(dir, (d) => !d.clips.some((c) => c.id === 'a1'), 'a1 deleted');
    assert.ok(fs.existsSync(path.join(dir, 'videos', 'tone.mp3')), 'a clip deletion deletes no file');
    await press(driver, Key.CONTROL, 'z');
    await waitSnapshot(dir, (d) => d.clips.some((c) => c.id === 'a1'), 'a1 back');
  });
});
