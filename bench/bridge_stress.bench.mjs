// Stress of the bridge's answer paths: many multi-MB export frames through
// the request form with several in flight, slow video frame calls through
// script messages, and pages that reload while answers are still owed (the
// answers of a page that has gone are dropped). The program must stay up and
// answer the next call; run it with an AddressSanitizer build and with the
// web engine's allocator off to catch a reply used or released twice:
//   REELMINT_BINARY=build-asan/reelmint Malloc=1 ASAN_OPTIONS=detect_leaks=0 \
//     xvfb-run -a node bench/bridge_stress.bench.mjs
// Counts: BRIDGE_STRESS_FRAMES (2000), BRIDGE_STRESS_VIDEO (500), BRIDGE_STRESS_RELOADS (5).
import fs from 'node:fs';
import path from 'node:path';
import { ffmpeg } from '../e2e/fixtures.mjs';
import { invoke, startApp, waitFor, waitForPage } from '../e2e/harness.mjs';

const FRAMES = Number(process.env.BRIDGE_STRESS_FRAMES ?? 2000);
const VIDEO = Number(process.env.BRIDGE_STRESS_VIDEO ?? 500);
const RELOADS = Number(process.env.BRIDGE_STRESS_RELOADS ?? 5);
const IN_FLIGHT = 8;

const app = await startApp();
let failed = false;
try {
  await app.driver.manage().setTimeouts({ script: 3600000 });
  const project = path.join(app.home, 'project');
  fs.mkdirSync(project, { recursive: true });
  // A frame of strong noise: about 4 MB as a PNG data URL.
  const png = path.join(app.home, 'frame.png');
  ffmpeg(['-f', 'lavfi', '-i', 'testsrc2=s=1920x1080,noise=alls=16:allf=t', '-frames:v', '1', png]);
  const video = path.join(app.home, 'clip.mp4');
  ffmpeg(['-f', 'lavfi', '-i', 'testsrc2=s=1280x720:d=6', '-pix_fmt', 'yuv420p', video]);

  const t0 = Date.now();
  const phase1 = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const [dataUrl, projectPath, video, frames, videoCalls, inFlight] = arguments;
    (async () => {
      const failures = [];
      // Runs calls 0..n-1 of one kind with at most inFlight of them pending.
      const pool = async (n, call) => {
        let next = 0;
        const lane = async () => {
          while (next < n) {
            const i = next++;
            try { await call(i); } catch (e) { failures.push(String(e).slice(0, 200)); }
          }
        };
        await Promise.all(Array.from({ length: inFlight }, lane));
      };
      await Promise.all([
        // Eight frame files, written over and over: the disk stays small.
        pool(frames, (i) => window.__SHELL__.invoke('save_export_frame',
          { projectPath, frameIndex: i % 8, pngBase64: dataUrl })),
        pool(Math.ceil(videoCalls / 2), (i) => window.__SHELL__.invoke('get_video_frame',
          { path: video, timeMs: (i * 97) % 6000 })),
      ]);
      return { size: dataUrl.length, failures };
    })().then(done, (e) => done({ size: 0, failures: [String(e)] }));`,
  `data:image/png;base64,${fs.readFileSync(png).toString('base64')}`, project, video, FRAMES, VIDEO, IN_FLIGHT);
  console.log(`${FRAMES} save_export_frame calls of ${(phase1.size / 1e6).toFixed(2)} MB and ${Math.ceil(VIDEO / 2)} `
    + `get_video_frame calls, ${IN_FLIGHT} of each in flight: ${((Date.now() - t0) / 1000).toFixed(1)} s, `
    + `${phase1.failures.length} failed ${JSON.stringify(phase1.failures.slice(0, 3))}`);
  failed ||= phase1.failures.length > 0;

  // Calls left pending when their page goes: each round starts slow video
  // frames and a few frames, then reloads before they are answered.
  const perRound = Math.floor(VIDEO / 2 / RELOADS);
  for (let round = 0; round < RELOADS; round++) {
    await app.driver.executeScript(`
      const [video, projectPath, n] = arguments;
      for (let i = 0; i < n; i++) {
        window.__SHELL__.invoke('get_video_frame', { path: video, timeMs: (i * 131) % 6000 }).catch(() => {});
      }
      for (let i = 0; i < 4; i++) {
        window.__SHELL__.invoke('save_project_data', { projectPath, data: 'x'.repeat(70000), timestamp: i })
          .catch(() => {});
      }
      window.__stressReloading = true;
      setTimeout(() => location.reload(), 20 * (arguments[3] + 1));`, video, project, perRound, round)
      // On a busy machine the reload may come before the driver has read the
      // script's end: the page still goes, as meant.
      .catch((e) => { if (!/before the unload event/.test(e.message)) throw e; });
    await waitFor('the reload', () => app.driver.executeScript('return !window.__stressReloading;'), 60000);
    await waitForPage(app.driver, 60000);
    const answer = await invoke(app.driver, 'get_system_gpus');
    console.log(`round ${round + 1}: ${perRound} get_video_frame calls left to a reloaded page; next call `
      + `${answer.ok ? 'answered' : `failed: ${answer.error}`}`);
    failed ||= !answer.ok;
  }
} catch (e) {
  console.log(`stress run failed: ${e.message}`);
  failed = true;
} finally {
  const log = app.log();
  const reports = log.split('\n').filter((l) => /AddressSanitizer|pas panic|bmalloc|SIGSEGV|SIGABRT|CRITICAL/.test(l));
  console.log(`program log: ${reports.length} sanitizer or engine reports${reports.length ? `\n${reports.slice(0, 20).join('\n')}` : ''}`);
  failed ||= reports.length > 0;
  await app.stop();
}
console.log(failed ? 'bridge stress: FAILED' : 'bridge stress: passed');
process.exitCode = failed ? 1 : 0;
