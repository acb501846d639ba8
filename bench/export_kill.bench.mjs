// Exports killed midway, 30 times: an export driven through the page's bridge
// calls (frames, mix, assembly), the whole program killed with SIGKILL at a
// random moment of a random phase, then started again. Counts the kills per
// phase, the targets found half-written (must be 0: absent, the complete
// earlier file or a whole new export) and the export's working files left
// after the next start (must be 0); a planted export of another running
// program must keep its files throughout.
//   node bench/export_kill.bench.mjs [cycles]   (under an X display; tools/bench.sh runs it under Xvfb)
import fs from 'node:fs';
import path from 'node:path';
import {
  PHASES,
  exportState,
  killProgram,
  leftovers,
  leftoversAfterStart,
  makeExportMedia,
  plantRunningExport,
  releaseHeld,
  startExport,
  targetState,
} from '../e2e/export_kills.mjs';
import { makeHome, sleep, startApp, waitFor } from '../e2e/harness.mjs';

const CYCLES = Number(process.argv[2] ?? 30);
const FRAMES = 72;

const home = makeHome();
const media = makeExportMedia(path.join(home, 'media'), FRAMES);
const project = path.join(home, 'project');
fs.mkdirSync(project);
fs.mkdirSync(path.join(home, 'out'));
const target = path.join(home, 'out', 'killed.mp4');
fs.mkdirSync(path.join(home, 'other-out'));
const running = plantRunningExport(home, path.join(home, 'other'), path.join(home, 'other-out', 'other.mp4'));

const random = (n) => Math.floor(Math.random() * n);
const kills = Object.fromEntries(PHASES.map((p) => [p, 0]));
const states = {};
let halfWritten = 0;
let leftBehind = 0;
let leftAfterStart = 0;
let runningLost = 0;

let app = await startApp({ home });
try {
  // One whole export first: how long its assembly takes.
  await startExport(app.driver, project, target, media, { phase: 'assembly' });
  await releaseHeld(app.driver);
  const t0 = Date.now();
  await waitFor('the first export', async () => (await exportState(app.driver)).phase === 'done', 120000);
  const assembly = Date.now() - t0;
  let earlier = fs.readFileSync(target);
  console.log(`one assembly of ${FRAMES} frames: ${assembly} ms`);

  for (let cycle = 0; cycle < CYCLES; cycle++) {
    // Half of the exports replace a file, the others make a new one.
    if (cycle % 2) fs.writeFileSync(target, earlier);
    else fs.rmSync(target, { force: true });
    const phase = PHASES[random(PHASES.length)];
    await startExport(app.driver, project, target, media, { phase, frame: 1 + random(FRAMES - 2) });
    await releaseHeld(app.driver);
    await sleep(random(phase === 'assembly' ? assembly : 40));
    await killProgram(home);
    await app.stop();
    kills[phase]++;
    const state = targetState(target, cycle % 2 ? earlier : null, FRAMES);
    states[state] = (states[state] ?? 0) + 1;
    if (state === 'half-written') halfWritten++;
    if (state === 'complete') earlier = fs.readFileSync(target);
    leftBehind += leftovers(home, project, target, running).length > 0;

    app = await startApp({ home });
    const left = await leftoversAfterStart(home, project, target, running);
    if (left.length) console.log(`cycle ${cycle} (${phase}): left after the next start: ${left.join(', ')}`);
    leftAfterStart += left.length;
    runningLost += running.filter((f) => !fs.existsSync(f)).length;
  }
} finally {
  await app.stop();
}

console.log(`kills: ${CYCLES} (frames ${kills.frames}, mix ${kills.mix}, assembly ${kills.assembly})`);
console.log(`targets after the kill: ${Object.entries(states).map(([s, n]) => `${s} ${n}`).join(', ')}`);
console.log(`half-written targets found: ${halfWritten} (must be 0)`);
console.log(`kills that left working files: ${leftBehind}`);
console.log(`leftovers after the next start: ${leftAfterStart} (must be 0)`);
console.log(`files of the running export removed: ${runningLost} (must be 0)`);
process.exitCode = halfWritten || leftAfterStart || runningLost ? 1 : 0;
