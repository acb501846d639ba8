// Opening a project from the manager: the time from the click on its card
// to the editor on screen, for a project of 200 clips and 100 assets.
// Runs the real program through the end-to-end harness (needs an X display:
// run under xvfb-run). Prints the median, minimum and maximum.
import fs from 'node:fs';
import path from 'node:path';
import { median, sleep, startApp, waitFor, waitForPage } from '../e2e/harness.mjs';

const RUNS = 15;
const CLIPS = 200;
const ASSETS = 100;

function key(id, time, value) {
  return { id, time, value, originalTime: time };
}

function makeDocument() {
  const assets = [];
  for (let i = 0; i < ASSETS; i++) {
    const name = `clip_${String(i).padStart(3, '0')}.mp4`;
    assets.push({ name, path: `/videos/${name}`, type: 'video', duration: 12.5, thumbnailUrl: '', dimensions: { x: 1920, y: 1080 } });
  }
  const tracks = [];
  for (let t = 0; t < 8; t++) tracks.push({ id: t, type: t < 6 ? 'video' : 'audio', lock: false, mute: false, visible: true });
  const clips = [];
  for (let i = 0; i < CLIPS; i++) {
    const id = `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
    clips.push({
      id,
      name: assets[i % ASSETS].name,
      type: 'video',
      start: (i % 25) * 5,
      duration: 4.5,
      originalduration: 4.5,
      maxduration: 12.5,
      beginmoment: 1,
      color: 'bg-cyan-500',
      trackId: i % 8,
      dimensions: { x: 1920, y: 1080 },
      scale: 1,
      fadein: 0.5,
      fadeout: 0.5,
      blendmode: 'normal',
      keyframes: {
        opacity: [key(`${id}-o1`, 0, 1), key(`${id}-o2`, 2, 0.5)],
        zoom: [key(`${id}-z1`, 0, 1), key(`${id}-z2`, 4, 1.2)],
        position: [key(`${id}-p1`, 0, { x: 0, y: 0 }), key(`${id}-p2`, 3, { x: 120, y: -40 })],
      },
      effects: [{ id: `${id}-e`, name: 'blur', category: 'video', instanceId: `${id}-i`, intensity: 0.4 }],
      transitions: [{ id: `${id}-t`, name: 'fade', duration: 0.5 }],
    });
  }
  return { projectName: 'Bench', assets, clips, tracks, lastModified: Date.now() };
}

const app = await startApp();
try {
  const { driver, home } = app;
  const settings = path.join(home, 'cfg', 'reelmint_settings');
  const workspace = path.join(home, 'media', 'project_reelmint');
  fs.mkdirSync(settings, { recursive: true });
  fs.writeFileSync(path.join(settings, 'reelmint_settings.json'),
    JSON.stringify({ workspace, gpu: null, shortcuts: '' }, null, 2));
  const project = path.join(workspace, 'Bench');
  fs.mkdirSync(path.join(project, 'videos'), { recursive: true });
  fs.mkdirSync(path.join(project, 'exports'));
  fs.writeFileSync(path.join(project, 'projectConfig.json'), JSON.stringify(
    { name: 'Bench', width: 1920, height: 1080, fps: 30, backgroundColor: '#000000', sampleRate: 48000 }, null, 2));
  const doc = makeDocument();
  for (const a of doc.assets) fs.writeFileSync(path.join(project, 'videos', a.name), '');
  const text = JSON.stringify(doc);
  fs.writeFileSync(path.join(project, `main${Date.now()}.project`), text);

  await driver.executeScript('localStorage.setItem("reelmint_settings_folder", arguments[0]); location.reload();', settings);
  await sleep(300);
  await waitForPage(driver);
  await waitFor('the project card', () => driver.executeScript(
    'return !!document.querySelector("[data-testid=project-card]");'));

  const times = [];
  for (let run = 0; run < RUNS; run++) {
    // Click the card and time until the editor is in the page and the frame
    // that shows it is laid out (what is left of that frame is its paint).
    const ms = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const card = document.querySelector('[data-testid=project-card]');
      const t0 = performance.now();
      const check = () => {
        if (document.querySelector('[data-testid=editor]')) {
          requestAnimationFrame(() => {
            void document.body.offsetHeight;
            done(performance.now() - t0);
          });
          return true;
        }
        return false;
      };
      const obs = new MutationObserver(() => { if (check()) obs.disconnect(); });
      obs.observe(document.getElementById('root'), { childList: true, subtree: true });
      card.click();`);
    times.push(ms);
    // Let the opening's snapshot be written, then go back to the manager.
    await sleep(700);
    await driver.executeScript('document.querySelector("[data-testid=back-button]").click();');
    await waitFor('the manager', () => driver.executeScript(
      'return !!document.querySelector("[data-testid=project-card]");'));
    await sleep(200);
  }
  console.log(`open project (${CLIPS} clips, ${ASSETS} assets, snapshot ${(text.length / 1024).toFixed(0)} KiB), manager to editor shown:`);
  console.log(`  runs ${RUNS}  median ${median(times).toFixed(1)} ms  min ${Math.min(...times).toFixed(1)} ms  max ${Math.max(...times).toFixed(1)} ms  (goal: under 300 ms)`);
} finally {
  await app.stop();
}
