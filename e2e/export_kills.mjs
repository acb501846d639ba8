// Exports killed midway, for the end-to-end test and the benchmark: an export
// driven through the page's own bridge calls (frames, mix, assembly, in the
// renderer's order), the whole program killed with SIGKILL at a chosen phase,
// and what it leaves: the target file and the working files of the export.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { ffmpeg } from './fixtures.mjs';
import { programPids, readProcStat, sleep, waitFor } from './harness.mjs';

export const PHASES = ['frames', 'mix', 'assembly'];
const FPS = 24;
const W = 640;
const H = 360;

// Frames (PNG data URLs of a noisy picture, slow enough to encode that an
// assembly lasts) and a WAV mix as Base64, made once in `dir`.
export function makeExportMedia(dir, frames = 72) {
  fs.mkdirSync(dir, { recursive: true });
  ffmpeg(['-f', 'lavfi', '-i', `testsrc2=s=${W}x${H}:r=${FPS},noise=alls=20:allf=t`, '-frames:v', String(frames),
    '-start_number', '0', path.join(dir, '%06d.png')]);
  ffmpeg(['-f', 'lavfi', '-i', `sine=f=440:d=${frames / FPS}`, '-ac', '2', '-ar', '44100', '-c:a', 'pcm_s16le',
    path.join(dir, 'mix.wav')]);
  return {
    frames: Array.from({ length: frames }, (_, i) =>
      `data:image/png;base64,${fs.readFileSync(path.join(dir, `${String(i).padStart(6, '0')}.png`)).toString('base64')}`),
    wav: fs.readFileSync(path.join(dir, 'mix.wav')).toString('base64'),
  };
}

// Starts an export of `media` from `project` to `target` in the page, without
// waiting for it; window.__killedExport follows its phase. With `hold`
// ({ phase, frame }) it waits before that phase (for frames: before that
// frame) until released (releaseHeld()).
export async function startExport(driver, project, target, media, hold = null) {
  await driver.executeScript(`
    const [projectPath, targetPath, frames, wav, fps, width, height, hold] = arguments;
    const run = (window.__killedExport = { phase: 'frames', held: false, error: null });
    const invoke = window.__SHELL__.invoke;
    const gate = (phase, frame) => (hold && hold.phase === phase && (phase !== 'frames' || hold.frame === frame))
      ? new Promise((resolve) => { run.held = true; run.release = resolve; }) : null;
    (async () => {
      for (let i = 0; i < frames.length; i++) {
        await gate('frames', i);
        await invoke('save_export_frame', { projectPath, frameIndex: i, pngBase64: frames[i] });
      }
      await gate('mix');
      run.phase = 'mix';
      await invoke('save_export_audio', { projectPath, wavBase64: wav });
      await gate('assembly');
      run.phase = 'assembly';
      await invoke('assemble_exported_video', { projectPath, targetPath, fps, duration: frames.length / fps, width, height });
      run.phase = 'done';
    })().catch((e) => { run.error = String(e); });`, project, target, media.frames, media.wav, FPS, W, H, hold);
}

export const exportState = (driver) => driver.executeScript('return window.__killedExport;');

// Waits until the export holds, then lets it go on.
export async function releaseHeld(driver) {
  await waitFor('the export to hold', async () => {
    const s = await exportState(driver);
    if (s?.error) throw new Error(s.error);
    return s?.held;
  }, 120000);
  await driver.executeScript('window.__killedExport.release();');
}

// SIGKILL to every process of the program started with `home` (the driver
// aside), then waits until none is left.
export async function killProgram(home) {
  const pids = programPids(home).filter((pid) => !readProcStat(`/proc/${pid}/stat`)?.name.startsWith('WebKitWebDriv'));
  for (const pid of pids) {
    try { process.kill(Number(pid), 'SIGKILL'); } catch { /* gone */ }
  }
  await waitFor('the killed program to be gone', () => pids.every((pid) => {
    const stat = readProcStat(`/proc/${pid}/stat`);
    return !stat || stat.fields[0] === 'Z';
  }), 60000);
}

// The journal of running exports in the program's HOME.
export const journalFolder = (home) => path.join(home, '.local/share/reelmint/exports');

// The working files of exports in `project` and beside `target`: the
// intermediates, temporary MP4s and journal files, but those in `keep`.
export function leftovers(home, project, target, keep = []) {
  const found = ['export_frames', 'export_audio_mix.wav', 'export_video_only.mp4']
    .filter((n) => fs.existsSync(path.join(project, n))).map((n) => path.join(project, n));
  const folder = path.dirname(target);
  found.push(...fs.readdirSync(folder).filter((n) => /^\.reelmint-\d+-\d+\.part\.mp4$/.test(n)).map((n) => path.join(folder, n)));
  const journal = journalFolder(home);
  if (fs.existsSync(journal)) found.push(...fs.readdirSync(journal).map((n) => path.join(journal, n)));
  return found.filter((f) => !keep.includes(f));
}

// What the target holds: "absent", "earlier" (the complete earlier file,
// unchanged), "complete" (a whole export of `frames` frames) or "half-written".
export function targetState(target, earlier, frames) {
  if (!fs.existsSync(target)) return 'absent';
  const bytes = fs.readFileSync(target);
  if (earlier && bytes.equals(earlier)) return 'earlier';
  try {
    const out = execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v', '-show_entries',
      'stream=nb_read_frames', '-of', 'csv=p=0', target]).toString().trim();
    return Number(out) === frames ? 'complete' : 'half-written';
  } catch {
    return 'half-written';
  }
}

// A project of another running program, exporting: its intermediates, its
// temporary MP4 beside `target` and its journal file, owned by this (live)
// process. No start or export may remove them.
export function plantRunningExport(home, project, target) {
  fs.mkdirSync(path.join(project, 'export_frames'), { recursive: true });
  fs.writeFileSync(path.join(project, 'export_frames', '000000.png'), 'frame');
  fs.writeFileSync(path.join(project, 'export_audio_mix.wav'), 'mix');
  const partial = path.join(path.dirname(target), `.reelmint-${process.pid}-1.part.mp4`);
  fs.writeFileSync(partial, 'half');
  fs.mkdirSync(journalFolder(home), { recursive: true });
  fs.writeFileSync(path.join(journalFolder(home), `export-${process.pid}-1`), JSON.stringify({ project, partial }));
  return [path.join(project, 'export_frames'), path.join(project, 'export_audio_mix.wav'), partial,
    path.join(journalFolder(home), `export-${process.pid}-1`)];
}

// Waits up to `ms` for the leftovers to go; answers those still there.
export async function leftoversAfterStart(home, project, target, keep = [], ms = 60000) {
  const end = Date.now() + ms;
  let left = leftovers(home, project, target, keep);
  while (left.length && Date.now() < end) {
    await sleep(100);
    left = leftovers(home, project, target, keep);
  }
  return left;
}
