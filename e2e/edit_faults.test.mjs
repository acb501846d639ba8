// Edits through the real program that once went wrong: a clip dragged with
// the real pointer keeps where it was grabbed, over a lane and below the
// lanes; a media card dragged to a lane while its file is still probed
// lands with the file's own length; a document whose clip blends with
// "Screen" (capitalised) opens drawing the screen blend, shows it in the
// inspector, and keeps the field through the next save.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { Key } from 'selenium-webdriver';
import { configure, ffmpeg, latestSnapshot, openFromManager, realPointerDrag, snapshots, toastText, waitSnapshot, writeProjectConfig, writeSnapshot } from './fixtures.mjs';
import { startApp, waitFor } from './harness.mjs';

function clip(over) {
  return { name: 'clip.mp4', type: 'video', start: 0, duration: 4, originalduration: 4, maxduration: 4, beginmoment: 0,
    color: 'bg-blue-600', trackId: 0, dimensions: { x: 320, y: 240 }, scale: 1, font: null, font_size: null, font_shine: null,
    font_color: '#ffffff', ...over };
}

// A project folder holding `clips` on `tracks`, its media made by `make(videos)`.
function writeProject(workspace, name, clips, tracks, make) {
  const dir = path.join(workspace, name);
  const videos = path.join(dir, 'videos');
  fs.mkdirSync(videos, { recursive: true });
  fs.mkdirSync(path.join(dir, 'exports'), { recursive: true });
  writeProjectConfig(dir, name);
  make(videos);
  writeSnapshot(dir, { projectName: name, assets: [], clips, tracks, lastModified: 1 });
  return dir;
}

// A 4-s video with sound.
const makeVideo = (file) => ffmpeg(['-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=24:duration=4', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=4',
  '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', file]);



// The box of the element `selector`, once it is shown (the timeline is not scrolled to it).
const rectOf = (driver, selector) => waitFor(`element ${selector}`, () => driver.executeScript(`const e = document.querySelector(arguments[0]);
  if (!e) return null; const r = e.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };`, selector));

const zoomOf = async (driver) => Number(await driver.executeScript('return document.querySelector("[data-testid=zoom-value]").textContent;'));

// Client x of a time on the lanes, from the ruler's labelled minute tick.
async function xOfTime(driver, seconds) {
  const minute = await driver.executeScript(`const l = Array.from(document.querySelectorAll('[data-testid=ruler-label]')).find((s) => s.textContent === '01:00.00');
    return l ? l.parentElement.getBoundingClientRect().left : null;`);
  assert.ok(minute !== null, 'the ruler shows 01:00.00');
  return minute + (seconds - 60) * (await zoomOf(driver));
}

const lastLaneBottom = (driver) => driver.executeScript(
  'return Math.max(...Array.from(document.querySelectorAll("[data-testid=lane]")).map((l) => l.getBoundingClientRect().bottom));');

describe('a clip dragged with the real pointer keeps where it was grabbed', () => {
  let app;
  let driver;
  let dir;

  before(async () => {
    app = await startApp();
    driver = app.driver;
    const { workspace } = await configure(app);
    dir = writeProject(workspace, 'Grab', [clip({ id: 'v1', start: 10 })], [{ id: 0, type: 'video' }], (videos) => makeVideo(path.join(videos, 'clip.mp4')));
    await openFromManager(driver, dir);
  });
  after(async () => { await app?.stop(); });

  // Grabbed 2 s in, released with the pointer at `pointer` s: the clip starts 2 s before the pointer.
  for (const [road, pointer, below] of [['over its lane', 60, false], ['below the lanes', 80, true]]) {
    it(`${road}: grabbed 2 s in, released at ${pointer} s, it starts at ${pointer - 2} s`, async () => {
      const before = latestSnapshot(dir).clips.find((c) => c.id === 'v1');
      const block = await rectOf(driver, '[data-testid=clip-block][data-clip-id="v1"]');
      const zoom = await zoomOf(driver);
      const press = [block.left + 2 * zoom, block.top + block.height * 0.75];
      const y = below ? (await lastLaneBottom(driver)) + 30 : (await rectOf(driver, `[data-testid=lane][data-track-id="${before.trackId}"]`)).top + 20;
      await realPointerDrag(driver, press, press, [await xOfTime(driver, pointer), y], 24);
      const doc = await waitSnapshot(dir, (d) => d.clips.find((c) => c.id === 'v1').start !== before.start, 'v1 moved');
      const moved = doc.clips.find((c) => c.id === 'v1');
      assert.ok(Math.abs(moved.start - (pointer - 2)) <= 1 / zoom + 1e-9, `start ${moved.start}, pointer at ${pointer} s, grabbed 2 s in (zoom ${zoom})`);
      if (below) assert.notEqual(moved.trackId, before.trackId, 'a new track');
      else assert.equal(moved.trackId, before.trackId);
    });
  }
});

describe('a media card dragged to a lane while its file is still probed', () => {
  let app;
  let driver;
  let dir;
  let hold;

  before(async () => {
    // An ffprobe that waits while the hold file exists before it reads
    // late_take.mp4: the file's probe stays under way, its card spinning,
    // for as long as the test wants, whatever the machine's speed.
    const tools = fs.mkdtempSync(path.join(fs.realpathSync('/tmp'), 'rm-slow-probe-'));
    hold = path.join(tools, 'hold');
    const real = execFileSync('sh', ['-c', 'command -v ffprobe']).toString().trim();
    fs.writeFileSync(path.join(tools, 'ffprobe'),
      `#!/bin/sh\ncase "$*" in *late_take*) while [ -e '${hold}' ]; do sleep 0.05; done ;; esac\nexec '${real}' "$@"\n`, { mode: 0o755 });
    fs.writeFileSync(hold, '');
    app = await startApp({ env: { PATH: `${tools}:${process.env.PATH}` } });
    driver = app.driver;
    const { workspace } = await configure(app);
    dir = writeProject(workspace, 'Late', [clip({ id: 'v1', start: 0 })], [{ id: 0, type: 'video' }], (videos) => {
      makeVideo(path.join(videos, 'clip.mp4'));
      makeVideo(path.join(videos, 'late_take.mp4'));
    });
    await openFromManager(driver, dir);
  });
  after(async () => {
    if (hold) fs.rmSync(path.dirname(hold), { recursive: true, force: true });
    await app?.stop();
  });

  it('lands once the probe has answered, no longer than the file', async () => {
    const card = '[data-testid=asset-card][data-name="late_take.mp4"]';
    await waitFor('the spinning card of late_take.mp4', () => driver.executeScript(
      'const c = document.querySelector(arguments[0]); return !!c && !!c.querySelector("[data-testid=asset-spinner]");', card), 20000);
    // Counts the drops the page receives, to know that the drag has ended.
    await driver.executeScript('window.__drops = 0; window.addEventListener("drop", () => { window.__drops++; }, true);');
    const from = await rectOf(driver, card);
    const lane = await rectOf(driver, '[data-testid=lane][data-track-id="0"]');
    const middle = [from.left + from.width / 2, from.top + from.height / 2];
    await realPointerDrag(driver, middle, middle, [await xOfTime(driver, 30), lane.top + lane.height / 2], 24);
    await waitFor('the drop', () => driver.executeScript('return window.__drops === 1;'));
    assert.equal(await driver.executeScript('return !!document.querySelector(arguments[0] + " [data-testid=asset-spinner]");', card), true,
      'the card still spins at the drop');
    fs.rmSync(hold);
    const real = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0',
      path.join(dir, 'videos', 'late_take.mp4')]).toString());
    const doc = await waitSnapshot(dir, (d) => d.clips.some((c) => c.name === 'late_take.mp4'), 'the late take', 30000);
    const made = doc.clips.find((c) => c.name === 'late_take.mp4');
    assert.equal(made.trackId, 0);
    assert.ok(Math.abs(made.duration - real) < 1e-6 && Math.abs(made.maxduration - real) < 1e-6,
      `the clip runs ${made.duration} s (source limit ${made.maxduration} s) of a ${real}-s file`);
  });
});

describe('a clip blending with "Screen" as the document writes it', () => {
  let app;
  let driver;
  let dir;

  before(async () => {
    app = await startApp();
    driver = app.driver;
    const { workspace } = await configure(app);
    const picture = (over) => clip({ duration: 8, originalduration: 8, maxduration: 8, dimensions: { x: 1920, y: 1080 }, ...over });
    dir = writeProject(workspace, 'Blend', [
      picture({ id: 'green', name: 'green.png', trackId: 0, blendmode: 'Screen', color: 'bg-emerald-600' }),
      picture({ id: 'red', name: 'red.png', trackId: 1, color: 'bg-rose-600' }),
    ], [{ id: 0, type: 'video' }, { id: 1, type: 'video' }], (videos) => {
      for (const [name, colour] of [['green.png', '00ff00'], ['red.png', 'ff0000']]) {
        ffmpeg(['-f', 'lavfi', '-i', `color=c=0x${colour}:s=1920x1080`, '-frames:v', '1', path.join(videos, name)]);
      }
    });
    await openFromManager(driver, dir, { shown: 'program-canvas' });
    await waitFor('the test hook', () => driver.executeScript('return !!window.__reelmintPreview;'));
  });
  after(async () => { await app?.stop(); });

  // The colour the window shows at project pixel (px, py) of the program monitor.
  async function monitorPixel(px, py) {
    const c = await rectOf(driver, '[data-testid=program-canvas]');
    const file = path.join(app.home, 'shot.png');
    fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'));
    return Array.from(execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', file, '-vf',
      `crop=1:1:${Math.round(c.left + (px / 1920) * c.width)}:${Math.round(c.top + (py / 1080) * c.height)}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', 'pipe:1']));
  }

  it('opens without damage, draws green screened over red as yellow, and shows "screen" in the inspector', async () => {
    await driver.executeScript('window.__reelmintPreview.seek(1.5);');
    await waitFor('the frame at 1.5 s', async () => (await driver.executeScript('return window.__reelmintPreview.state();')).lastDraw?.time === 1.5);
    let seen;
    await waitFor('yellow at the centre of the monitor', async () => {
      seen = await monitorPixel(960, 540);
      return seen[0] > 200 && seen[1] > 200 && seen[2] < 60;
    }).catch((e) => { throw new Error(`${e.message}: ${seen}`); });
    const toast = await toastText(driver);
    assert.ok(!toast || !toast.startsWith('Damaged items'), `toast: ${toast}`);
    const block = await rectOf(driver, '[data-testid=clip-block][data-clip-id="green"]');
    await driver.actions().move({ origin: await driver.executeScript('return document.body;'),
      x: Math.round(block.left + block.width / 2 - (await driver.executeScript('return innerWidth;')) / 2),
      y: Math.round(block.top + block.height * 0.75 - (await driver.executeScript('return innerHeight;')) / 2) }).click().perform();
    const shown = await waitFor('the inspector\'s blending mode', () => driver.executeScript(
      'const s = document.querySelector("[data-testid=clip-inspector] [data-testid=field-blend]"); return s ? s.value : null;'));
    assert.equal(shown, 'screen');
  });

  it('keeps "Screen" as written through the next save', async () => {
    const before = snapshots(dir).length;
    // An edit of the other clip: the red picture split at 4 s.
    const block = await rectOf(driver, '[data-testid=clip-block][data-clip-id="red"]');
    const [w, h] = await driver.executeScript('return [innerWidth, innerHeight];');
    await driver.actions().move({ origin: await driver.executeScript('return document.body;'),
      x: Math.round(block.left + block.width / 2 - w / 2), y: Math.round(block.top + block.height * 0.75 - h / 2) }).click().perform();
    await driver.executeScript('window.__reelmintPreview.seek(4);');
    await driver.actions().keyDown(Key.ALT).sendKeys('s').keyUp(Key.ALT).perform();
    const doc = await waitSnapshot(dir, (d) => snapshots(dir).length > before && d.clips.filter((c) => c.name === 'red.png').length === 2, 'the red picture split');
    assert.equal(doc.clips.find((c) => c.id === 'green').blendmode, 'Screen');
  });
});
