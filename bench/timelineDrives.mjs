// The timeline benchmarks' shared parts: a real 1080p video for the first
// clip of the benchmark project, and page scripts (run through
// executeAsyncScript) for clip drops on a lane and for the playhead knob
// dragged across the lanes.
import fs from 'node:fs';
import path from 'node:path';
import { ffmpeg, openBenchProject } from '../e2e/fixtures.mjs';
import { waitFor } from '../e2e/harness.mjs';

// Opens the benchmark project holding `doc` (of `clips` clips) whose clip 0
// ("shot_0.mp4") is a real 1080p H.264 video of `seconds` seconds, so that
// the program monitor draws a picture as in a loaded project.
export async function openWithVideo(app, doc, clips, seconds) {
  const { driver, home } = app;
  const videos = path.join(home, 'media', 'project_reelmint', 'Bench', 'videos');
  fs.mkdirSync(videos, { recursive: true });
  ffmpeg(['-f', 'lavfi', '-i', `testsrc2=s=1920x1080:r=24:d=${seconds}`, '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', '48',
    path.join(videos, 'shot_0.mp4')]);
  await openBenchProject(driver, home, doc);
  // Only the blocks in and near the view are drawn.
  await waitFor(`the rows of ${clips} clips and their blocks`, () => driver.executeScript(
    'return document.querySelectorAll("[data-testid=track-row]").length > 0 && !!document.querySelector("[data-testid=clip-block]");'), 30000);
}

// Drops the first clip of a track (`clipId`) alternately at `far` seconds
// and at 0 s on its lane, `count` times. Answers per drop: `handled` (the
// drop handled and rendered by React), `painted` (to the frame painted after
// it: two animation frames, the one that draws, then the next), `moved`
// (whether the block had moved in the first of them) and, when `settle` is
// set, `picture` (to the end of the program monitor's first draw begun after
// the drop) and `drawnAfterPaint` (whether that draw began after the first
// frame), waiting for that picture before the next drop; otherwise drops
// follow 100 ms apart.
export const DROP_SCRIPT = `
  const [clipId, trackId, far, count, settle, done] = [...arguments];
  const frame = () => new Promise((r) => requestAnimationFrame((t) => r(t)));
  const log = window.__reelmintPreview?.drawLog ?? [];
  const pictureAfter = (t0) => log.find((d) => (d.startedAt ?? d.at) >= t0);
  const out = [];
  (async () => {
    for (let i = 0; i < count; i++) {
      const block = document.querySelector('[data-testid=clip-block][data-clip-id="' + clipId + '"]');
      const lane = document.querySelector('[data-testid=lane][data-track-id="' + trackId + '"]');
      const lr = lane.getBoundingClientRect();
      const br = block.getBoundingClientRect();
      const dt = new DataTransfer();
      block.dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: dt, clientX: br.left + 1, clientY: br.top + 5 }));
      const targetSeconds = i % 2 === 0 ? far : 0;
      const zoom = Number(document.querySelector('[data-testid=zoom-value]').textContent);
      await frame();
      const t0 = performance.now();
      lane.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt, clientX: lr.left + targetSeconds * zoom + 1, clientY: lr.top + 10 }));
      block.dispatchEvent(new DragEvent('dragend', { bubbles: true, dataTransfer: dt }));
      const handled = performance.now() - t0;
      await frame();
      const shown = performance.now();
      const moved = Math.abs(block.getBoundingClientRect().left - br.left) > 1;
      await frame();
      const painted = performance.now() - t0;
      const drop = { handled, painted, moved, picture: null, drawnAfterPaint: null };
      if (settle) {
        const end = performance.now() + 10000;
        while (!pictureAfter(t0) && performance.now() < end) await new Promise((r) => setTimeout(r, 5));
        const d = pictureAfter(t0);
        if (d) Object.assign(drop, { picture: d.at - t0, drawnAfterPaint: d.startedAt >= shown });
        await new Promise((r) => setTimeout(r, 300));
      } else {
        await new Promise((r) => setTimeout(r, 100));
      }
      out.push(drop);
    }
    done(out);
  })();`;

// Drags the playhead knob `steps` pointer moves, one per animation frame,
// `stepPx` pixels apart and back to the start every `spanPx` pixels. Answers
// the work of each move (handler, style and layout) and the intervals
// between animation frames, in ms.
export const KNOB_SCRIPT = `
  const [steps, stepPx, spanPx, done] = [...arguments];
  const knob = document.querySelector('[data-testid=playhead-knob]');
  const head = document.querySelector('[data-testid=playhead]');
  const r = knob.getBoundingClientRect();
  knob.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, clientX: r.left + 8, clientY: r.top + 8 }));
  const work = [];
  const intervals = [];
  let last = null;
  let i = 0;
  const step = (stamp) => {
    if (last !== null) intervals.push(stamp - last);
    last = stamp;
    const t0 = performance.now();
    window.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: r.left + 8 + ((i * stepPx) % spanPx), clientY: r.top + 8 }));
    head.getBoundingClientRect();
    document.querySelector('[data-testid=time-display]').getBoundingClientRect();
    work.push(performance.now() - t0);
    if (++i < steps) requestAnimationFrame(step);
    else {
      window.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
      done({ work, intervals });
    }
  };
  requestAnimationFrame(step);`;
