// The editor's window and an export that ends early, through the real
// program: the program monitor's transport buttons stay on top and clickable
// at the smallest window with the inspector open and after the timeline was
// enlarged in a taller window; the inspector's drop-downs and number fields
// are readable (pixels of a screenshot, the fields' text fitting them); and
// an export aborted after some frames leaves no frames folder behind, the
// first frame without its overlay measured from the click.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PNG } from 'pngjs';
import { clickEl, configure, ffmpeg, openFromManager, writeProjectConfig, writeSnapshot } from './fixtures.mjs';
import { answerDialog, median, startApp, waitFor } from './harness.mjs';

function clip(over) {
  return { name: 'colours.mp4', type: 'video', start: 0, duration: 4, originalduration: 4, maxduration: 4,
    beginmoment: 0, color: 'bg-blue-600', trackId: 1, dimensions: { x: 320, y: 240 }, font: null,
    font_size: null, font_shine: null, font_color: '#ffffff', mute: false, ...over };
}

// A project of a video (a colour a second, with a tone) under a text clip,
// `seconds` long, in a `width` × `height` frame.
function writeProject(workspace, name, { seconds = 4, width = 1920, height = 1080 } = {}) {
  const dir = path.join(workspace, name);
  const videos = path.join(dir, 'videos');
  fs.mkdirSync(videos, { recursive: true });
  fs.mkdirSync(path.join(dir, 'extracted_audios'), { recursive: true });
  writeProjectConfig(dir, name);
  const config = JSON.parse(fs.readFileSync(path.join(dir, 'projectConfig.json'), 'utf8'));
  fs.writeFileSync(path.join(dir, 'projectConfig.json'), JSON.stringify({ ...config, width, height }, null, 2));
  ffmpeg(['-f', 'lavfi', '-i', `testsrc2=s=320x240:r=24:d=${seconds}`, '-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', path.join(videos, 'colours.mp4')]);
  ffmpeg(['-i', path.join(videos, 'colours.mp4'), '-vn', '-c:a', 'libmp3lame', path.join(dir, 'extracted_audios', 'colours.mp3')]);
  const duration = { duration: seconds, originalduration: seconds, maxduration: seconds };
  writeSnapshot(dir, {
    projectName: name,
    assets: [],
    clips: [
      clip({ id: 'vid', ...duration }),
      clip({ id: 'txt', name: 'HELLO', type: 'text', trackId: 0, dimensions: null, font: 'sans-serif', font_size: 40,
        color: 'bg-purple-600', ...duration }),
    ],
    tracks: [{ id: 0, type: 'text' }, { id: 1, type: 'video' }],
    lastModified: 1,
  });
  return dir;
}

// The pointer at a point of the window (CSS pixels), from the page's top-left corner.
async function at(driver, x, y) {
  const [body, w, h] = await driver.executeScript('return [document.body, innerWidth, innerHeight];');
  return { origin: body, x: Math.round(x - w / 2), y: Math.round(y - h / 2) };
}

function box(driver, id) {
  return driver.executeScript(`const e = document.querySelector('[data-testid="' + arguments[0] + '"]');
    if (!e) return null; const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height };`, id);
}

// Clicks a clip block as a user does, below its middle (clear of its name and fade handles).
async function clickClip(driver, id) {
  const b = await driver.executeScript(`const r = document.querySelector('[data-testid=clip-block][data-clip-id="' + arguments[0] + '"]').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };`, id);
  await driver.actions().move(await at(driver, b.left + Math.min(40, b.width / 2), b.top + b.height * 0.75)).click().perform();
  await waitFor(`the inspector of ${id}`, () => driver.executeScript(
    'const i = document.querySelector("[data-testid=clip-inspector]"); return !!i && i.dataset.clipId === arguments[0];', id));
}

async function resizeWindow(driver, width, height) {
  await driver.manage().window().setRect({ x: 0, y: 0, width, height });
  await waitFor(`a ${width} x ${height} window`, () => driver.executeScript(
    'return innerWidth === arguments[0] && innerHeight === arguments[1];', width, height));
  // Two frames: the panels follow the window's size then.
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
}

const timelineHeight = (driver) => driver.executeScript(
  'return document.querySelector("[data-testid=timeline-resize]").parentElement.getBoundingClientRect().height;');

// Each transport button lies inside the window and is what the pointer finds at its middle.
async function assertTransportReachable(driver, where) {
  for (const id of ['transport-back', 'transport-play', 'transport-forward']) {
    const hit = await driver.executeScript(`
      const b = document.querySelector('[data-testid=' + arguments[0] + ']');
      const r = b.getBoundingClientRect();
      const x = r.left + r.width / 2, y = r.top + r.height / 2;
      const top = document.elementFromPoint(x, y);
      return { inWindow: r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
        topmost: !!top && (top === b || b.contains(top)), at: [x, y], over: top ? top.outerHTML.slice(0, 120) : null };`, id);
    assert.ok(hit.inWindow && hit.topmost, `${where}: ${id} is not the topmost element at its middle: ${JSON.stringify(hit)}`);
  }
  // And a real click on Play plays; another pauses.
  const play = await driver.executeScript('return document.querySelector("[data-testid=transport-play]");');
  const playing = () => driver.executeScript('return window.__reelmintPreview.state().isPlaying;');
  await clickEl(driver, play, `${where}: the play button`);
  await waitFor(`${where}: playing`, playing);
  await clickEl(driver, play, `${where}: the play button`);
  await waitFor(`${where}: paused`, async () => !(await playing()));
}

// Luminance (0 to 255) of the pixels of a screenshot inside a box of CSS pixels (at a device scale of 1).
function luminances(png, b, inset = 3) {
  const out = [];
  for (let y = Math.ceil(b.top + inset); y < Math.floor(b.top + b.height - inset); y++) {
    for (let x = Math.ceil(b.left + inset); x < Math.floor(b.left + b.width - inset); x++) {
      const i = (y * png.width + x) * 4;
      out.push(0.2126 * png.data[i] + 0.7152 * png.data[i + 1] + 0.0722 * png.data[i + 2]);
    }
  }
  return out.sort((a, b2) => a - b2);
}

// Two frames of the page: what changed is laid out and drawn then.
const twoFrames = (driver) =>
  driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');

describe('the editor window', { concurrency: false }, () => {
  let app;
  let driver;
  let workspace;
  let rect;
  let dir;

  before(async () => {
    app = await startApp();
    driver = app.driver;
    const { settings, workspace: w } = await configure(app);
    workspace = w;
    // An installed font, so that "Font Family" offers one.
    fs.copyFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', path.join(settings, 'fonts', 'DejaVuSans.ttf'));
    rect = await driver.manage().window().getRect();
    dir = writeProject(workspace, 'Window');
    await openFromManager(driver, dir, { shown: 'program-canvas' });
  });

  after(async () => {
    await app?.stop();
  });

  it('keeps every transport button on top and clickable at 800 x 600 with the inspector open, and after the timeline was enlarged in a taller window', async () => {
    try {
      await clickClip(driver, 'vid');
      await resizeWindow(driver, 800, 600);
      await assertTransportReachable(driver, '800 x 600 with the inspector');

      // The timeline dragged to 560 px by its edge in a 720 px window.
      await resizeWindow(driver, 1280, 720);
      const edge = await box(driver, 'timeline-resize');
      const x = edge.left + 200;
      await driver.actions()
        .move(await at(driver, x, edge.top + edge.height / 2)).press()
        .move(await at(driver, x, 400)).move(await at(driver, x, 720 - 560)).release().perform();
      await waitFor('a 560 px timeline', async () => Math.abs((await timelineHeight(driver)) - 560) < 1.5);

      await resizeWindow(driver, 800, 600);
      const shown = await timelineHeight(driver);
      const monitor = await box(driver, 'program-monitor');
      assert.ok(shown < 560 && monitor.height >= 56, `in 800 x 600 the timeline is ${shown} px and the monitor ${monitor.height} px high`);
      await assertTransportReachable(driver, '800 x 600 after the timeline was enlarged');

      // The height as set comes back with the taller window.
      await resizeWindow(driver, 1280, 720);
      assert.ok(Math.abs((await timelineHeight(driver)) - 560) < 1.5, 'the timeline keeps its set height');
    } finally {
      await driver.manage().window().setRect(rect);
    }
  });
  it('draws the inspector\'s drop-downs dark with light text, and its number fields without arrows over their digits', async () => {
    for (const [clipId, selectId, fields] of [
      ['vid', 'field-blend', { 'field-zoom': '1.00', 'field-speed': '1.00', 'field-opacity': '100' }],
      ['txt', 'field-font', { 'field-font-size': '40' }],
    ]) {
      await clickClip(driver, clipId);
      await driver.executeScript('document.querySelector(\'[data-testid="\' + arguments[0] + \'"]\').scrollIntoView({ block: "center" });', selectId);
      await twoFrames(driver);
      const b = await box(driver, selectId);
      const shot = PNG.sync.read(Buffer.from(await driver.takeScreenshot(), 'base64'));
      const lum = luminances(shot, b);
      const field = median(lum);
      const text = lum[Math.floor(lum.length * 0.995)];
      assert.ok(field < 70 && text - field > 110,
        `${selectId}: its face is ${field.toFixed(0)} and its brightest text ${text.toFixed(0)} (of 255): not light text on a dark field`);

      // Each number field shows its whole value, with nothing drawn over it:
      // no pixel of the field is lighter than its own text (the engine's spin
      // arrows are a white box over the last digits).
      for (const [id, value] of Object.entries(fields)) {
        const shown = await driver.executeScript(`const e = document.querySelector('[data-testid="' + arguments[0] + '"]');
          e.scrollIntoView({ block: 'center' });
          return e.value;`, id);
        assert.equal(shown, value, id);
        await twoFrames(driver);
        const pixels = luminances(PNG.sync.read(Buffer.from(await driver.takeScreenshot(), 'base64')), await box(driver, id), 2);
        const lightest = pixels[pixels.length - 1];
        assert.ok(lightest < 240, `${id}: something lighter (${lightest.toFixed(0)} of 255) than its text is drawn over "${value}"`);
      }
    }
  });

  it('an aborted export removes the frames it made; the page paints without the overlay right after the click', async (t) => {
    const project = writeProject(workspace, 'Abort', { seconds: 8 });
    await openFromManager(driver, project, { shown: 'program-canvas' });
    const target = path.join(app.home, 'out', 'abort.mp4');
    fs.mkdirSync(path.dirname(target), { recursive: true });
    const button = await driver.executeScript('return document.querySelector(\'button[title="Export video"]\');');
    await clickEl(driver, button, 'the export button');
    await waitFor('the overlay', () => driver.executeScript('return !!document.querySelector("[data-testid=render-overlay]");'));
    await answerDialog('Export Final Video', [{ key: 'ctrl+a', wait: 0 }, { type: target }, { key: 'Return' }]);
    const frames = path.join(project, 'export_frames');
    await waitFor('some frames', () => fs.existsSync(frames) && fs.readdirSync(frames).length >= 5, 300000);

    // The first frame after the click, and whether the overlay was still in it.
    await driver.executeScript(`
      const probe = (window.__abortProbe = { clickedAt: null, firstFrame: null });
      window.addEventListener('click', (e) => {
        if (probe.clickedAt !== null || !(e.target instanceof Element) || !e.target.closest('[data-testid=render-abort]')) return;
        probe.clickedAt = performance.now();
        requestAnimationFrame(() => {
          probe.firstFrame = { after: performance.now() - probe.clickedAt, overlay: !!document.querySelector('[data-testid=render-overlay]') };
        });
      }, true);`);
    const abort = await driver.executeScript('return document.querySelector("[data-testid=render-abort]");');
    await clickEl(driver, abort, 'Abort Mission');
    const first = await waitFor('the first frame after the click', () => driver.executeScript('return window.__abortProbe.firstFrame;'));
    t.diagnostic(`first frame after Abort: ${first.after.toFixed(0)} ms after the click`);
    assert.equal(first.overlay, false, 'the overlay is gone in the first frame after the click');

    await waitFor('the frames folder to be removed', () => !fs.existsSync(frames), 30000);
    await waitFor('the export to end', async () => !(await driver.executeScript('return window.__reelmintExport.running();')), 30000);
    for (const left of ['export_frames', 'export_audio_mix.wav', 'export_video_only.mp4']) {
      assert.equal(fs.existsSync(path.join(project, left)), false, `${left} is left behind`);
    }
    assert.equal(fs.existsSync(target), false, 'no file is written');
  });
});
