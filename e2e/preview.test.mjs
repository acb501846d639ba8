// The preview through the real program: known frames (solid-colour pictures,
// a text clip, a video whose seconds are distinct colours) composed off
// screen as an export renders them, with pixels read back; and the
// program monitor of a project with a 1080p video with a tone and a picture
// on two tracks: the right colours at a seek (from a screenshot), Space plays
// (clock, playhead, running audio context, a player started at the playhead)
// and Space again pauses and silences; a drop painted by the timeline before
// the monitor draws it; the transport buttons kept in view at small window
// sizes with the timeline enlarged.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { Key } from 'selenium-webdriver';
import { clickEl, clickSeen, configure, ffmpeg, openFromManager, writeProjectConfig, writeSnapshot } from './fixtures.mjs';
import { frames, sameAcrossFrame, startApp, waitFor } from './harness.mjs';

const SECOND_COLOURS = ['red', 'lime', 'blue'];
const RGB = { red: [255, 0, 0], lime: [0, 255, 0], blue: [0, 0, 255], yellow: [255, 255, 0] };

// A 6-s 1920x1080 video, one colour a second (red, green, blue, twice), with a 440 Hz tone; its sound
// as the program extracts it; a yellow square picture; solid pictures for
// the blend tests.
function makeMedia(dir) {
  const videos = path.join(dir, 'videos');
  fs.mkdirSync(videos, { recursive: true });
  fs.mkdirSync(path.join(dir, 'extracted_audios'), { recursive: true });
  const inputs = [...SECOND_COLOURS, ...SECOND_COLOURS].flatMap((c) => ['-f', 'lavfi', '-i', `color=c=${c}:s=1920x1080:r=24:d=1`]);
  ffmpeg([...inputs, '-f', 'lavfi', '-i', 'sine=frequency=440:duration=6',
    '-filter_complex', '[0:v][1:v][2:v][3:v][4:v][5:v]concat=n=6:v=1:a=0[v]', '-map', '[v]', '-map', '6:a',
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', path.join(videos, 'colours.mp4')]);
  ffmpeg(['-i', path.join(videos, 'colours.mp4'), '-vn', '-c:a', 'libmp3lame', path.join(dir, 'extracted_audios', 'colours.mp3')]);
  ffmpeg(['-f', 'lavfi', '-i', 'color=c=yellow:s=400x400', '-frames:v', '1', path.join(videos, 'square.png')]);
  const solid = (name, hex, size) =>
    ffmpeg(['-f', 'lavfi', '-i', `color=c=0x${hex}:s=${size}`, '-frames:v', '1', path.join(videos, name)]);
  solid('full_red.png', 'ff0000', '1920x1080');
  solid('small_blue.png', '0000ff', '200x200');
  solid('under.png', 'c86432', '1920x1080'); // (200, 100, 50)
  solid('over.png', '6496c8', '1920x1080'); // (100, 150, 200)
  ffmpeg(['-f', 'lavfi', '-i', 'color=c=red:s=1920x540', '-f', 'lavfi', '-i', 'color=c=blue:s=1920x540',
    '-filter_complex', '[0:v][1:v]vstack', '-frames:v', '1', path.join(videos, 'halves.png')]);
  ffmpeg(['-f', 'lavfi', '-i', 'color=c=red@0.5:s=1920x1080,format=rgba', '-frames:v', '1', path.join(videos, 'half_alpha.png')]);
}

function clip(over) {
  return { id: over.id, name: 'colours.mp4', type: 'video', start: 0, duration: 6, originalduration: 6, maxduration: 6,
    beginmoment: 0, color: 'bg-blue-600', trackId: 0, dimensions: { x: 1920, y: 1080 }, scale: 1, font: null,
    font_size: null, font_shine: null, font_color: '#ffffff', ...over };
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
      clip({ id: 'pic', name: 'square.png', trackId: 0, duration: 8, dimensions: { x: 400, y: 400 }, color: 'bg-amber-600' }),
      clip({ id: 'vid', trackId: 1 }),
    ],
    tracks: [{ id: 0, type: 'video' }, { id: 1, type: 'video' }],
    lastModified: 1,
  };
  writeSnapshot(dir, doc);
  return dir;
}

const openProject = (driver, dir) => openFromManager(driver, dir, { shown: 'program-canvas' });

const state = (driver) => driver.executeScript('return window.__reelmintPreview.state();');

// ---- colour arithmetic: blending on the encoded values, as the monitor shows ----------

/** The expected colour of top colour c (alpha a) blended over d, on the encoded values (0 to 1). */
function blend(mode, c, d, a = 1) {
  return c.map((cv, i) => {
    const C = cv / 255;
    const D = d[i] / 255;
    let r;
    if (mode === 'normal') r = C * a + D * (1 - a);
    else if (mode === 'screen') r = C + D * (1 - C);
    else if (mode === 'add') r = C * a + D;
    else r = D * (C * a + 1 - a); // multiply
    return 255 * Math.min(1, Math.max(0, r));
  });
}

const isNear = (actual, want, tol) => want.every((v, i) => Math.abs(actual[i] - v) <= tol);

function near(actual, want, tol, what) {
  const ok = isNear(actual, want, tol);
  assert.ok(ok, `${what}: got ${actual.slice(0, 3)} want ${want.map((v) => Math.round(v))} (±${tol})`);
}

// The boxes of the panels beside and under the monitors (a script's body).
const LAYOUT = `return ['source-monitor', 'program-monitor', 'program-frame', 'clip-inspector', 'timeline-resize'].map((id) => {
  const e = document.querySelector('[data-testid=' + id + ']');
  const r = e && (id === 'timeline-resize' ? e.parentElement : e).getBoundingClientRect();
  return r ? [r.left, r.top, r.right, r.bottom] : null;
});`;

describe('preview', () => {
  let app;
  let driver;
  let dir;

  before(async () => {
    app = await startApp();
    driver = app.driver;
    await driver.manage().setTimeouts({ script: 60000 });
    const { workspace } = await configure(app);
    dir = writeProject(workspace, 'Preview');
    await openProject(driver, dir);
    await waitFor('the test hook', () => driver.executeScript('return !!window.__reelmintPreview;'));
    // The page's console lines, for the failure messages.
    await driver.executeScript(`window.__logs = []; for (const k of ['log', 'warn', 'error']) { const o = console[k]; console[k] = (...a) => { window.__logs.push((k + ' ' + a.map(String).join(' ')).slice(0, 200)); o(...a); }; }`);
  });
  after(async () => { await app?.stop(); });

  function offscreen(req) {
    return driver.executeScript('return window.__reelmintPreview.renderOffscreen(arguments[0]);',
      { width: 1920, height: 1080, time: 0.5, projectPath: dir, ...req });
  }

  describe('compositor pixels (as an export draws)', () => {
    it('a full-frame picture covers the corners exactly; beyond a small layer the clear colour shows', async () => {
      const px = await offscreen({
        clips: [clip({ id: 'r', name: 'full_red.png', dimensions: { x: 1920, y: 1080 } })],
        points: [[0, 0], [1919, 0], [0, 1079], [1919, 1079], [960, 540]],
      });
      for (const p of px) near(p, RGB.red, 2, 'corner');
    });

    it('places a 200 × 200 layer at position (100, 50): centre at (1060, 590)', async () => {
      const px = await offscreen({
        clips: [clip({ id: 'b', name: 'small_blue.png', dimensions: { x: 200, y: 200 },
          keyframes: { position: [{ id: 'k', time: 0, value: { x: 100, y: 50 } }] } })],
        points: [[1060, 590], [962, 492], [1158, 688], [955, 590], [1165, 590], [1060, 485], [1060, 695]],
      });
      for (const p of px.slice(0, 3)) near(p, RGB.blue, 2, 'inside');
      for (const p of px.slice(3)) near(p, [0, 0, 0], 0, 'outside');
    });

    for (const mode of ['normal', 'screen', 'add', 'multiply']) {
      it(`blends "${mode}" on the encoded values, as the monitor shows`, async () => {
        const a = mode === 'screen' ? 1 : 0.6; // the screen formula ignores opacity
        const [p] = await offscreen({
          clips: [
            clip({ id: 'top', name: 'over.png', blendmode: mode, keyframes: { opacity: [{ id: 'o', time: 0, value: a }] } }),
            clip({ id: 'under', name: 'under.png', trackId: 1 }),
          ],
          points: [[700, 300]],
        });
        near(p, blend(mode, [100, 150, 200], [200, 100, 50], a), 3, mode);
      });
    }

    it('keeps a picture upright, and a half-transparent one blended by its own alpha', async () => {
      for (const [name, point, want, what] of [
        ['halves.png', [960, 100], RGB.red, 'top half'],
        ['halves.png', [960, 980], RGB.blue, 'bottom half'],
        ['half_alpha.png', [960, 540], [127.5, 0, 0], 'red at half alpha over the clear colour'],
      ]) {
        const [p] = await offscreen({ clips: [clip({ id: 'p', name })], points: [point] });
        near(p, want, 3, `${name}, ${what}`);
      }
    });

    it('fades a layer in: a quarter through a 2-s fade-in it shows at 0.25', async () => {
      const [p] = await offscreen({
        time: 1.5,
        clips: [
          clip({ id: 'top', name: 'over.png', start: 1, fadein: 2 }),
          clip({ id: 'under', name: 'under.png', trackId: 1 }),
        ],
        points: [[100, 100]],
      });
      near(p, blend('normal', [100, 150, 200], [200, 100, 50], 0.25), 3, 'fade');
    });

    it('draws a text clip over W × H/4 with its background', async () => {
      const px = await offscreen({
        clips: [clip({ id: 't', type: 'text', name: 'Hi', font_size: 14, font_bgcolor: '#00ff00', dimensions: null })],
        points: [[20, 540], [20, 410], [20, 670], [20, 400], [20, 680]],
      });
      for (const p of px.slice(0, 3)) near(p, RGB.lime, 2, 'text background');
      for (const p of px.slice(3)) near(p, [0, 0, 0], 0, 'outside the text layer');
    });

    it('shows the video frame of the source time', async () => {
      for (const [time, over, colour] of [
        [0.5, {}, 'red'],
        [1.5, {}, 'lime'],
        [1.5, { start: 1, beginmoment: 1 }, 'lime'],
        [1.5, { start: 1, beginmoment: 1.7 }, 'blue'],
      ]) {
        const [p] = await offscreen({ time, clips: [clip({ id: 'v', ...over })], points: [[960, 540]] });
        near(p, RGB[colour], 24, `video at ${time} ${JSON.stringify(over)}`);
      }
    });
  });

  describe('program monitor', () => {
    async function pixelAt(x, y) {
      const png = await driver.takeScreenshot();
      const file = path.join(app.home, 'shot.png');
      fs.writeFileSync(file, Buffer.from(png, 'base64'));
      const out = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', file, '-vf',
        `crop=1:1:${Math.round(x)}:${Math.round(y)}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', 'pipe:1']);
      return Array.from(out);
    }

    it('shows the composed picture of a seek', async () => {
      await driver.executeScript('window.__reelmintPreview.seek(1.5);');
      await waitFor('the frame at 1.5 s', async () => (await state(driver)).lastDraw?.time === 1.5);
      const r = await driver.executeScript('const r = document.querySelector("[data-testid=program-canvas]").getBoundingClientRect(); return [r.left, r.top, r.width, r.height];');
      const [left, top, width, height] = r;
      const at = (px, py) => pixelAt(left + (px / 1920) * width, top + (py / 1080) * height);
      // The drawn frame reaches the screen a moment after the draw: the
      // screen is read until it shows the colours (or the wait runs out and
      // the checks below say what it showed).
      const onScreen = (what, points) => waitFor(what, async () => {
        for (const [px, py, rgb, tol] of points) if (!isNear(await at(px, py), rgb, tol)) return false;
        return true;
      }).catch(() => {});
      // The picture (top track) is drawn 400 × 400 in the middle; the video fills the rest.
      await onScreen('the frame at 1.5 s on screen', [[960, 540, RGB.yellow, 30], [200, 200, RGB.lime, 40]]);
      near(await at(960, 540), RGB.yellow, 30, 'the picture at the centre');
      near(await at(200, 200), RGB.lime, 40, 'the video at 1.5 s');
      await driver.executeScript('window.__reelmintPreview.seek(0.5);');
      await waitFor('the frame at 0.5 s', async () => (await state(driver)).lastDraw?.time === 0.5);
      await onScreen('the frame at 0.5 s on screen', [[200, 200, RGB.red, 40]]);
      near(await at(200, 200), RGB.red, 40, 'the video at 0.5 s');
    });

    it('draws into a buffer of the size the picture is shown at, in device pixels, never above the project size', async () => {
      const [width, height, shownW, shownH, ratio] = await driver.executeScript(
        'const c = document.querySelector("[data-testid=program-canvas]"); const r = c.getBoundingClientRect(); return [c.width, c.height, r.width, r.height, devicePixelRatio];');
      const scale = Math.min(1, Math.max((shownW * ratio) / 1920, (shownH * ratio) / 1080));
      assert.ok(Math.abs(width - 1920 * scale) <= 2 && Math.abs(height - 1080 * scale) <= 2,
        `buffer ${width}×${height}, shown ${shownW}×${shownH} at ${ratio}`);
    });

    it('moves a layer picked with a right-click by dragging over the picture', async () => {
      await driver.executeScript('window.__reelmintPreview.seek(1.5);');
      await waitFor('the frame at 1.5 s', async () => (await state(driver)).lastDraw?.time === 1.5);
      const canvas = await driver.executeScript('return document.querySelector("[data-testid=program-canvas]");');
      const [left, top, width, height] = await driver.executeScript('const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width, r.height];', canvas);
      // A right-click at the canvas centre, which lies on the picture (the top layer). The driver's
      // own context click also sends a left click afterwards, which a real right-click does not:
      // the context-menu event is sent alone.
      await driver.executeScript(`const c = arguments[0]; const r = c.getBoundingClientRect();
        c.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2,
          clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 }));`, canvas);
      const item = await waitFor('the Clip Actions menu', () => driver.executeScript(
        'const m = document.querySelector("[data-testid=clip-actions-menu]"); return m && m.textContent.includes("Clip Actions") ? Array.from(m.querySelectorAll("button")).find((b) => b.textContent.includes("Set Position (Transform)")) : null;'));
      await clickSeen(driver, item, 'Set Position (Transform)');
      await waitFor('the menu to close', async () => !(await driver.executeScript('return !!document.querySelector("[data-testid=clip-actions-menu]");')));
      const outline = () => driver.executeScript('const r = document.querySelector("[data-testid=transform-outline] rect"); return r ? [Number(r.getAttribute("x")), Number(r.getAttribute("width"))] : null;');
      assert.deepEqual(await outline(), [0, 400]);
      assert.equal(await driver.executeScript('return arguments[0].style.cursor;', canvas), 'move');
      // 100 screen pixels to the right, in steps; the position grows by the pointer's movement, unscaled.
      const a = driver.actions({ async: true });
      await a.move({ origin: canvas, x: 0, y: 0 }).press().perform();
      for (let dx = 20; dx <= 100; dx += 20) await driver.actions({ async: true }).move({ origin: canvas, x: dx, y: 0 }).perform();
      await driver.actions({ async: true }).release().perform();
      await waitFor('the outline at x 100', async () => (await outline())?.[0] === 100);
      // The click that ends the drag reaches the frame too and toggles playback (as a click on it
      // does): pause, and draw 1.5 s again.
      assert.equal((await state(driver)).isPlaying, true);
      await driver.executeScript('document.querySelector("[data-testid=transport-play]").click();');
      await waitFor('paused', async () => !(await state(driver)).isPlaying);
      await driver.executeScript('window.__reelmintPreview.seek(1.5);');
      await waitFor('the frame at 1.5 s', async () => (await state(driver)).lastDraw?.time === 1.5);
      // The picture spanned project x 760..1160; now 860..1260.
      let seen;
      await waitFor('the picture moved right on screen', async () => {
        const png = await driver.takeScreenshot();
        const file = path.join(app.home, 'shot.png');
        fs.writeFileSync(file, Buffer.from(png, 'base64'));
        const px = (x, y) => Array.from(execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', file, '-vf',
          `crop=1:1:${Math.round(left + (x / 1920) * width)}:${Math.round(top + (y / 1080) * height)}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', 'pipe:1']));
        const moved = px(1220, 540);
        const uncovered = px(800, 540);
        seen = [moved, uncovered];
        return moved[0] > 200 && moved[1] > 200 && moved[2] < 60 && uncovered[0] < 80 && uncovered[1] > 150;
      }).catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(seen)}`); });
    });

    it('a drop is painted by the timeline first; the monitor draws the new state after that frame', async () => {
      await driver.executeScript('window.__reelmintPreview.seek(0.5);');
      await waitFor('the frame at 0.5 s', async () => (await state(driver)).lastDraw?.time === 0.5);
      // The timeline at rest: that frame painted and the next.
      await frames(driver, 2);
      // The video goes to 2 s on its lane, then back to 0 s.
      for (const seconds of [2, 0]) {
        const r = await driver.executeAsyncScript(`
          const [seconds, done] = [arguments[0], arguments[arguments.length - 1]];
          const frame = () => new Promise((res) => requestAnimationFrame(() => res()));
          const block = document.querySelector('[data-testid=clip-block][data-clip-id="vid"]');
          const lane = document.querySelector('[data-testid=lane][data-track-id="1"]');
          const zoom = Number(document.querySelector('[data-testid=zoom-value]').textContent);
          (async () => {
            await frame();
            const lr = lane.getBoundingClientRect();
            const left0 = block.getBoundingClientRect().left;
            const dt = new DataTransfer();
            block.dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: dt, clientX: left0 + 1, clientY: lr.top + 5 }));
            const t0 = performance.now();
            lane.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt, clientX: lr.left + seconds * zoom + 1, clientY: lr.top + 10 }));
            block.dispatchEvent(new DragEvent('dragend', { bubbles: true, dataTransfer: dt }));
            // The first frame after the drop: the block has moved, and the monitor has not begun its draw.
            await frame();
            const movedBy = block.getBoundingClientRect().left - left0;
            const log = window.__reelmintPreview.drawLog;
            const begunInFrame = log.some((d) => d.startedAt >= t0);
            const shown = performance.now();
            const end = performance.now() + 20000;
            while (!log.some((d) => d.startedAt >= t0) && performance.now() < end) await new Promise((res) => setTimeout(res, 10));
            const draw = log.find((d) => d.startedAt >= t0) ?? null;
            done({ movedBy, begunInFrame, drawnAfterFrame: draw ? draw.startedAt >= shown : null, zoom });
          })();`, seconds);
        // Towards its new place (right, then back left), in the very frame after the drop.
        const direction = seconds === 2 ? 1 : -1;
        assert.ok(r.movedBy * direction >= 1, `the block moved ${r.movedBy} px in the frame after the drop, want ${direction * 2 * r.zoom}`);
        assert.equal(r.begunInFrame, false, 'the monitor began drawing before the frame that shows the drop');
        assert.equal(r.drawnAfterFrame, true, 'the monitor drew the new state after that frame');
      }
    });

    // A mouse press on the timeline's background: no clip selected, so no inspector.
    async function selectNothing() {
      await driver.executeScript(`const bg = document.querySelector('[data-testid=timeline] [data-background=true]');
        const r = bg.getBoundingClientRect();
        bg.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, clientX: r.right - 5, clientY: r.bottom - 5 }));
        window.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: r.right - 5, clientY: r.bottom - 5 }));`);
      await waitFor('no inspector', async () => !(await driver.executeScript('return !!document.querySelector("[data-testid=clip-inspector]");')));
    }

    it('keeps the transport buttons visible and clickable, and the picture inside its panel, with the timeline enlarged', async () => {
      const rect = await driver.manage().window().getRect();
      const timelineTo = (height) => driver.executeScript(`
        const edge = document.querySelector('[data-testid=timeline-resize]');
        const r = edge.getBoundingClientRect();
        edge.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, clientX: r.left + 10, clientY: r.top + 2 }));
        window.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: r.left + 10, clientY: innerHeight - arguments[0] }));
        window.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));`, height);
      // No clip selected, so no inspector beside the monitors.
      await selectNothing();
      try {
        for (const [width, height] of [[800, 600], [1280, 720]]) {
          await driver.manage().window().setRect({ x: 0, y: 0, width, height });
          await waitFor(`a ${width} x ${height} window`, () => driver.executeScript(
            'return innerWidth === arguments[0] && innerHeight === arguments[1];', width, height));
          for (const timeline of [300, Math.floor(0.8 * height) - 2]) {
            await timelineTo(timeline);
            // What the window shows once the panels have followed its size: the layout the same two frames in a row.
            await waitFor(`${width} x ${height}, timeline ${timeline} px: the layout at rest`, () => sameAcrossFrame(driver, LAYOUT));
            const where = `${width} x ${height}, timeline ${timeline} px`;
            const boxes = await driver.executeScript(`
              const box = (id) => { const r = document.querySelector('[data-testid=' + id + ']').getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
              return { panel: box('program-monitor'), frame: box('program-frame'), timeline: document.querySelector('[data-testid=timeline-resize]').parentElement.getBoundingClientRect().height };`);
            assert.ok(Math.abs(boxes.timeline - timeline) < 2, `${where}: the timeline is ${boxes.timeline} px high`);
            const [pl, pt, pr, pb] = boxes.panel;
            const [fl, ft, fr, fb] = boxes.frame;
            // (With no room left above the buttons the picture is not shown at all.)
            const shown = fr > fl;
            assert.ok(!shown || (fl >= pl - 0.5 && ft >= pt - 0.5 && fr <= pr + 0.5 && fb <= pb + 0.5),
              `${where}: the picture ${boxes.frame} lies outside its panel ${boxes.panel}`);
            assert.ok(shown || pb - pt < 56 + 24 + 64, `${where}: no picture in a panel ${pb - pt} px high`);
            for (const id of ['transport-back', 'transport-play', 'transport-forward']) {
              const hit = await driver.executeScript(`
                const b = document.querySelector('[data-testid=' + arguments[0] + ']');
                const r = b.getBoundingClientRect();
                const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
                return { inside: r.top >= arguments[1][1] && r.bottom <= arguments[1][3] && r.left >= arguments[1][0] && r.right <= arguments[1][2],
                  hit: !!top && (top === b || b.contains(top)), over: top ? top.outerHTML.slice(0, 120) : null };`, id, boxes.panel);
              assert.ok(hit.inside && hit.hit, `${where}: ${id} is covered or cut off: ${JSON.stringify(hit)}`);
            }
            // A real click on the play button plays, and another pauses.
            const play = await driver.executeScript('return document.querySelector("[data-testid=transport-play]");');
            await clickEl(driver, play, 'the play button');
            await waitFor(`${where}: playing`, async () => (await state(driver)).isPlaying);
            await clickEl(driver, play, 'the play button');
            await waitFor(`${where}: paused`, async () => !(await state(driver)).isPlaying);
          }
        }
      } finally {
        await driver.manage().window().setRect(rect);
        await timelineTo(300);
      }
    });

    it('keeps the program monitor 120 px or more in an 800 px window with the inspector open', async () => {
      const rect = await driver.manage().window().getRect();
      const block = await driver.executeScript('return document.querySelector("[data-testid=clip-block][data-clip-id=vid]");');
      await clickEl(driver, block, 'the video clip');
      await waitFor('the inspector', () => driver.executeScript('return !!document.querySelector("[data-testid=clip-inspector]");'));
      try {
        await driver.manage().window().setRect({ x: 0, y: 0, width: 800, height: 600 });
        await waitFor('an 800 px window', () => driver.executeScript('return innerWidth === 800;'));
        await waitFor('the layout at rest', () => sameAcrossFrame(driver, LAYOUT));
        const boxes = await driver.executeScript(`
          const box = (id) => { const r = document.querySelector('[data-testid=' + id + ']').getBoundingClientRect(); return { left: r.left, right: r.right }; };
          return { source: box('source-monitor'), program: box('program-monitor'), inspector: box('clip-inspector') };`);
        const { source, program, inspector } = boxes;
        assert.ok(program.right - program.left >= 119.5, `the program monitor is ${program.right - program.left} px wide: ${JSON.stringify(boxes)}`);
        assert.ok(source.right <= program.left + 0.5 && program.right <= inspector.left + 0.5, `the panels overlap: ${JSON.stringify(boxes)}`);
        assert.ok(inspector.right <= 800.5 && inspector.right - inspector.left >= 299.5, `the inspector is cut off: ${JSON.stringify(boxes)}`);
      } finally {
        await driver.manage().window().setRect(rect);
        await selectNothing();
      }
    });

    it('Space plays with sound from the playhead; Space again pauses and silences', async () => {
      // Half a second into the video, wherever the drops above left it (a drop lands within a
      // pixel of the pointer, which at this zoom is a tenth of a second).
      const vidStart = await driver.executeScript(`const b = document.querySelector('[data-testid=clip-block][data-clip-id="vid"]');
        return parseFloat(b.style.left) / Number(document.querySelector('[data-testid=zoom-value]').textContent);`);
      await driver.executeScript('window.__reelmintPreview.seek(arguments[0]);', vidStart + 0.5);
      const playhead = () => driver.executeScript('const p = document.querySelector("[data-testid=playhead]"); return p ? p.style.transform : null;');
      const before = await playhead();
      await driver.actions().sendKeys(Key.SPACE).perform();
      const s1 = await waitFor('a started player', async () => {
        const s = await state(driver);
        return s.isPlaying && s.players.some((p) => p.id === 'vid' && p.started) ? s : null;
      }).catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await state(driver))} ${JSON.stringify(await driver.executeScript('return window.__logs.slice(-10)'))}`); });
      assert.equal(s1.audioContext, 'running');
      assert.deepEqual(s1.players.map((p) => p.id), ['vid'], 'only the video is heard; the picture never');
      const vid = s1.players.find((p) => p.id === 'vid');
      // Started where the playhead was once its sound had loaded (0.5 s or a little later), and
      // the sound's position now matches the clock.
      // (The clock moves by animation frames, which come slowly on a loaded machine: the bound is loose.)
      assert.ok(vid.start.offset >= 0.5 - 1e-9 && vid.start.offset < 5, `offset ${vid.start.offset} (the video starts at ${vidStart} s)`);
      const heard = vid.start.offset + (s1.audioTime - vid.start.startedAt) * vid.rate;
      assert.ok(Math.abs(heard - s1.clock) < 1, `sound at ${heard} s, clock at ${s1.clock} s`);
      const c0 = (await state(driver)).clock;
      const s2 = await waitFor('the clock to advance', async () => {
        const s = await state(driver);
        return s.clock - c0 > 0.5 ? s : null;
      });
      assert.ok(s2.audioTime > s1.audioTime, 'the audio clock runs');
      assert.notEqual(await playhead(), before, 'the playhead moved');

      await driver.actions().sendKeys(Key.SPACE).perform();
      const s3 = await waitFor('paused and silent', async () => {
        const s = await state(driver);
        return !s.isPlaying && s.players.every((p) => !p.started) ? s : null;
      });
      // The clock moves by animation frames: a few frames later it stands where it stopped.
      await frames(driver, 10);
      assert.equal((await state(driver)).clock, s3.clock, 'the clock stands');
    });
  });
});
