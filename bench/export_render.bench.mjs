// Export of a whole timeline through the real program: a 10 s, 30 fps
// project with one video layer (with sound) and a text clip, at 1920x1080
// and at 320x240, exported with "Export video" and the real save dialog.
// Prints frames per second end to end and the median time of each stage of
// a frame (frame grab, draw, read-back + flip, PNG encode, bridge + write)
// and the times of the mix and the assembly.
//   node bench/export_render.bench.mjs   (under an X display; tools/bench.sh runs it under Xvfb)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { median, sleep, startApp, waitFor, waitForPage } from '../e2e/harness.mjs';

const SECONDS = 10;
const FPS = 30;

function ffmpeg(args) {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
}

function writeProject(workspace, name, w, h) {
  const dir = path.join(workspace, name);
  fs.mkdirSync(path.join(dir, 'videos'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'extracted_audios'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'projectConfig.json'), JSON.stringify(
    { name, width: w, height: h, fps: FPS, backgroundColor: '#000000', sampleRate: 48000 }));
  const video = path.join(dir, 'videos', 'scene.mp4');
  ffmpeg(['-f', 'lavfi', '-i', `testsrc2=s=${w}x${h}:r=${FPS}:d=${SECONDS}`, '-f', 'lavfi', '-i', `sine=frequency=440:duration=${SECONDS}`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', video]);
  ffmpeg(['-i', video, '-vn', '-c:a', 'libmp3lame', path.join(dir, 'extracted_audios', 'scene.mp3')]);
  const base = { start: 0, duration: SECONDS, originalduration: SECONDS, maxduration: SECONDS, beginmoment: 0, mute: false };
  const clips = [
    { ...base, id: 'v', name: 'scene.mp4', type: 'video', trackId: 1, color: 'bg-blue-600', dimensions: { x: w, y: h } },
    { ...base, id: 't', name: 'Benchmark', type: 'text', trackId: 0, color: 'bg-purple-600', font: 'sans-serif', font_size: 20 },
  ];
  fs.writeFileSync(path.join(dir, `main${Date.now()}.project`), JSON.stringify({
    projectName: name, assets: [], clips, tracks: [{ id: 0, type: 'text' }, { id: 1, type: 'video' }], lastModified: Date.now(),
  }));
  return dir;
}

function saveDialog() {
  try {
    return execFileSync('xdotool', ['search', '--name', '^Export Final Video$']).toString().trim().split('\n')[0] || null;
  } catch {
    return null;
  }
}

const overlayShown = (driver) => driver.executeScript('return !!document.querySelector("[data-testid=render-overlay]");');

async function exportProject(driver, dir, target) {
  await driver.executeScript('location.reload();');
  await sleep(300);
  await waitForPage(driver);
  const card = await waitFor('the project card', () => driver.executeScript(
    'return Array.from(document.querySelectorAll("[data-testid=project-card]")).find((c) => c.dataset.path === arguments[0]) || null;', dir));
  await card.click();
  await waitFor('the timeline', () => driver.executeScript('return !!document.querySelector("[data-testid=timeline]");'));
  await sleep(1500); // media probes of the opened project settle
  await driver.executeScript('document.querySelector(\'button[title="Export video"]\').click();');
  const win = await waitFor('the save dialog', saveDialog);
  execFileSync('xdotool', ['windowfocus', '--sync', win]);
  await sleep(300);
  execFileSync('xdotool', ['key', 'ctrl+a']);
  execFileSync('xdotool', ['type', '--delay', '5', target]);
  execFileSync('xdotool', ['key', 'Return']);
  await waitFor('the save dialog to close', () => saveDialog() === null);
  const t0 = Date.now();
  await waitFor('the export to end', async () => fs.existsSync(target) && !(await overlayShown(driver)), 1800000);
  const seconds = (Date.now() - t0) / 1000;
  const stages = await driver.executeScript('return window.__reelmintExport.stages();');
  return { seconds, stages };
}

const app = await startApp();
try {
  const settings = path.join(app.home, 'cfg', 'reelmint_settings');
  const workspace = path.join(app.home, 'media', 'project_reelmint');
  for (const d of ['effects', 'transitions', 'fonts', 'presets']) fs.mkdirSync(path.join(settings, d), { recursive: true });
  fs.mkdirSync(workspace, { recursive: true });
  fs.writeFileSync(path.join(settings, 'reelmint_settings.json'), JSON.stringify({ workspace, gpu: null, shortcuts: '' }));
  await app.driver.executeScript('localStorage.setItem("reelmint_settings_folder", arguments[0]);', settings);
  const frames = SECONDS * FPS;
  for (const [w, h] of [[1920, 1080], [320, 240]]) {
    const dir = writeProject(workspace, `bench${w}x${h}`, w, h);
    const target = path.join(app.home, `export_${w}x${h}.mp4`);
    const { seconds, stages } = await exportProject(app.driver, dir, target);
    const m = (k) => (stages[k]?.length ? median(stages[k]) : NaN);
    const one = (k) => (stages[k]?.[0] ?? NaN);
    console.log(`export ${w}x${h}, ${SECONDS} s at ${FPS} fps (${frames} frames), one video layer and a text clip:`);
    console.log(`  ${(frames / seconds).toFixed(2)} frames/s end to end (${seconds.toFixed(1)} s after the save dialog)`);
    console.log(`  median per frame: grab ${m('grab').toFixed(1)} ms, draw ${m('draw').toFixed(1)} ms, read-back + flip ${m('readback').toFixed(1)} ms,` +
      ` PNG encode ${m('encode').toFixed(1)} ms, bridge + write ${m('send').toFixed(1)} ms`);
    console.log(`  mix ${one('mix').toFixed(0)} ms, assembly ${one('assemble').toFixed(0)} ms`);
  }
} finally {
  await app.stop();
}
