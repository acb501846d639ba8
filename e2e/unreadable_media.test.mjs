// Media the program cannot read, or reads at the edges, driven through the
// real program: a truncated MP4, an empty one and a text file named .mp4
// imported in one go through the real open dialog and dropped from the
// desktop give one notice naming them and blocks marked unreadable, and an
// export that would draw them is refused before its first frame; a 1 × 1 and
// a 4097 × 2 video are drawn in the export; a 24 fps source in a 30 fps
// project shows, in each exported frame, the source frame on display then.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { clickEl, configure, dragFileFromDesktop, ffmpeg, openFromManager, toastText, writeSnapshot } from './fixtures.mjs';
import { answerDialog, shownWindow, startApp, waitFor } from './harness.mjs';

const W = 320;
const H = 240;

function clip(over) {
  return {
    type: 'video', start: 0, duration: 1, originalduration: 1, maxduration: 1, beginmoment: 0,
    color: 'bg-blue-600', trackId: 0, dimensions: null, font: null, font_size: null, font_shine: null,
    font_color: '#ffffff', mute: true, ...over,
  };
}

// A project folder with its settings, its media and one snapshot.
function writeProject(workspace, name, { fps, clips, media, assets = [] }) {
  const dir = path.join(workspace, name);
  const videos = path.join(dir, 'videos');
  fs.mkdirSync(videos, { recursive: true });
  fs.writeFileSync(path.join(dir, 'projectConfig.json'), JSON.stringify(
    { name, width: W, height: H, fps, backgroundColor: '#000000', sampleRate: 48000 }, null, 2));
  media(videos);
  const tracks = [...new Set(clips.map((c) => c.trackId))].map((id) => ({ id, type: 'video' }));
  writeSnapshot(dir, { projectName: name, assets, clips, tracks, lastModified: Date.now() });
  return dir;
}

function overlayShown(driver) {
  return driver.executeScript('return !!document.querySelector("[data-testid=render-overlay]");');
}

// Presses "Export video".
async function pressExport(driver) {
  const button = await driver.executeScript('return document.querySelector(\'button[title="Export video"]\');');
  await clickEl(driver, button, 'the export button');
}

// Presses "Export video", answers the save dialog with `target` and waits for the file.
async function exportTo(driver, target) {
  await pressExport(driver);
  await answerDialog('Export Final Video', [{ key: 'ctrl+a', wait: 0 }, { type: target }, { key: 'Return' }]);
  await waitFor('the exported file', () => fs.existsSync(target), 300000);
  await waitFor('the overlay to close', async () => !(await overlayShown(driver)), 30000);
}

// Frame n of a video as grey bytes (W × H).
function greyFrame(file, n) {
  return execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select=eq(n\\,${n})`, '-frames:v', '1',
    '-f', 'rawvideo', '-pix_fmt', 'gray', '-'], { maxBuffer: 16 << 20 });
}

// How many pixels of a grey frame are lit (well above black).
const litPixels = (grey) => grey.reduce((n, v) => n + (v > 40 ? 1 : 0), 0);

// The mean grey level of a frame's middle 20 × 20 pixels.
function middleGrey(file, n) {
  const g = greyFrame(file, n);
  let sum = 0;
  for (let y = H / 2 - 10; y < H / 2 + 10; y++) for (let x = W / 2 - 10; x < W / 2 + 10; x++) sum += g[y * W + x];
  return sum / 400;
}

// Records every toast text the page shows from now on, in order.
function recordToasts(driver) {
  return driver.executeScript(`
    window.__toasts = [];
    const seen = () => {
      const t = document.querySelector('[data-testid=toast]');
      const text = t ? t.textContent : null;
      if (text && text !== window.__toasts[window.__toasts.length - 1]) window.__toasts.push(text);
      if (!text) window.__toasts.push(null);
    };
    new MutationObserver(seen).observe(document.body, { childList: true, subtree: true, characterData: true });`);
}

describe('media at the edges', () => {
  let app;
  let driver;
  let workspace;

  before(async () => {
    app = await startApp();
    driver = app.driver;
    ({ workspace } = await configure(app));
    fs.mkdirSync(path.join(app.home, 'out'));
  });
  after(async () => { await app?.stop(); });

  it('three unreadable files dropped together: one notice names them, their clips are marked, the export is refused before its first frame', async () => {
    const incoming = path.join(app.home, 'incoming');
    fs.mkdirSync(incoming);
    // A video cut in half (its index, written last, is gone), an empty file and a text file.
    const whole = path.join(app.home, 'whole.mp4');
    ffmpeg(['-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=24:duration=2', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', whole]);
    const bytes = fs.readFileSync(whole);
    fs.writeFileSync(path.join(incoming, 'cut.mp4'), bytes.subarray(0, bytes.length >> 1));
    fs.writeFileSync(path.join(incoming, 'empty.mp4'), '');
    fs.writeFileSync(path.join(incoming, 'notes.mp4'), 'These are notes, not a video.\n');
    const names = ['cut.mp4', 'empty.mp4', 'notes.mp4'];
    // Clips of those names wait on the timeline for their files.
    const dir = writeProject(workspace, 'Unreadable', {
      fps: 24,
      clips: names.map((name, k) => clip({ id: name, name, start: k * 2, duration: 2 })),
      media: () => {},
    });
    await openFromManager(driver, dir);
    await recordToasts(driver);
    await dragFileFromDesktop(driver, names.map((n) => path.join(incoming, n)), 150, 300);
    await waitFor('the copies', () => names.every((n) => fs.existsSync(path.join(dir, 'videos', n))));
    const notice = 'Could not read as media: cut.mp4, empty.mp4, notes.mp4';
    await waitFor('the notice', async () => (await toastText(driver)) === notice, 60000);
    const marked = () => driver.executeScript(`return Array.from(document.querySelectorAll('[data-testid=clip-block]'))
      .filter((b) => b.dataset.unreadable === 'true' && b.querySelector('[data-testid=clip-unreadable]')).map((b) => b.dataset.clipId).sort();`);
    await waitFor('the marked blocks', async () => (await marked()).length === 3);
    assert.deepEqual(await marked(), names);
    const toasts = await driver.executeScript('return window.__toasts;');
    assert.deepEqual(toasts.filter((t) => t && t.startsWith('Could not read')), [notice], `toasts: ${JSON.stringify(toasts)}`);

    await pressExport(driver);
    const refusal = 'Cannot export: these files could not be read as media: cut.mp4, empty.mp4, notes.mp4';
    await waitFor('the refusal', async () => (await toastText(driver)) === refusal);
    await waitFor('the overlay to close', async () => !(await overlayShown(driver)));
    assert.equal(shownWindow('Export Final Video'), null, 'no file is asked for');
    assert.equal(fs.existsSync(path.join(dir, 'export_frames')), false, 'no frame was made');
  });

  it('a 1 × 1 and a 4097 × 2 video are drawn in the export', async () => {
    const green = (size, file) => ffmpeg(['-f', 'lavfi', '-i', 'color=c=0x30C060:s=64x16:r=24:d=1', '-vf', `scale=${size}`,
      '-c:v', 'libx264', '-pix_fmt', 'yuv444p', file]);
    const dir = writeProject(workspace, 'Tiny', {
      fps: 24,
      clips: [
        clip({ id: 'tiny', name: 'tiny.mp4', dimensions: { x: 1, y: 1 } }),
        clip({ id: 'wide', name: 'wide.mp4', start: 1, dimensions: { x: 4097, y: 2 } }),
      ],
      media: (videos) => {
        green('1:1', path.join(videos, 'tiny.mp4'));
        green('4097:2', path.join(videos, 'wide.mp4'));
      },
    });
    await openFromManager(driver, dir);
    const target = path.join(app.home, 'out', 'tiny.mp4');
    await exportTo(driver, target);
    for (const [n, what] of [[12, '1 × 1'], [36, '4097 × 2']]) {
      const lit = litPixels(greyFrame(target, n));
      assert.ok(lit >= W * H * 0.5, `the ${what} video lights ${lit} of ${W * H} pixels in frame ${n}`);
    }
  });

  it('a 24 fps source in a 30 fps project: each exported frame shows the source frame on display at its instant', async () => {
    // Source frame k is the solid grey of luma 20 + 8k (k = 0 … 23).
    const dir = writeProject(workspace, 'Rates', {
      fps: 30,
      clips: [clip({ id: 'grey', name: 'grey24.mp4', start: 0, duration: 0.5, originalduration: 1, dimensions: { x: W, y: H } })],
      media: (videos) => ffmpeg(['-f', 'lavfi', '-i', `color=c=black:s=${W}x${H}:r=24:d=1,geq=lum='20+N*8':cb=128:cr=128`,
        '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', '6', path.join(videos, 'grey24.mp4')]),
    });
    await openFromManager(driver, dir);
    const target = path.join(app.home, 'out', 'rates.mp4');
    await exportTo(driver, target);
    const source = path.join(dir, 'videos', 'grey24.mp4');
    const shown = [];
    const want = [];
    const levels = Array.from({ length: 24 }, (_, k) => middleGrey(source, k));
    for (let i = 0; i < 15; i++) {
      const g = middleGrey(target, i);
      let best = 0;
      levels.forEach((v, k) => { if (Math.abs(v - g) < Math.abs(levels[best] - g)) best = k; });
      shown.push(best);
      // Exported frame i is the instant i / 30 s; source frame k shows from k / 24 s.
      want.push(Math.floor((i * 24) / 30 + 1e-9));
    }
    assert.deepEqual(shown, want);
  });
});
