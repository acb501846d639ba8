// Export of a whole timeline through the real program: 10 s at 30 fps and
// 1920x1080, once with one video layer (with sound) under a text clip and
// once with a still picture under a text clip, each exported with "Export
// video" and the real save dialog at a pipeline depth of 1 (one frame at a
// time, canvas PNG encoder) and at the depth the program chooses for this
// machine. Prints frames per second end to end, the ratio of the two, the
// median time of each stage of a frame, the mix and the assembly, the CPU
// the program used (its processes and the ffmpeg runs they waited for), the
// resident memory of each of its processes across the export (start, peak,
// end), the count and a digest of the decoded frames of each file and
// whether both files hold the same decoded frames. Last, the bare frame
// grab: get_video_frame calls one at a time and `depth` at a time.
//   node bench/export_render.bench.mjs   (under an X display; tools/bench.sh runs it under Xvfb)
//   BENCH_EXPORT_SECONDS=2 shortens the timelines; BENCH_EXPORT_ONLY=video keeps
//   the timelines whose label holds that word, BENCH_EXPORT_DEPTHS=8 exports
//   each only at that depth (a long export under load, for example);
//   BENCH_EXPORT_GOP=30 gives the video a key frame every 30 frames (the
//   encoder's default is 250; each frame grab decodes from the key frame
//   before it, so this sets most of the export's cost).
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openFromManager, writeSnapshot } from '../e2e/fixtures.mjs';
import { answerDialog, invoke, median, programPids, readProcStat, sleep, startApp, waitFor } from '../e2e/harness.mjs';

const SECONDS = Number(process.env.BENCH_EXPORT_SECONDS) || 10;
const ONLY = process.env.BENCH_EXPORT_ONLY ?? '';
const DEPTHS = process.env.BENCH_EXPORT_DEPTHS?.split(',').map(Number);
const GOP = process.env.BENCH_EXPORT_GOP ? ['-g', process.env.BENCH_EXPORT_GOP] : [];
const FPS = 30;
const W = 1920;
const H = 1080;

function ffmpeg(args) {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
}

const base = { start: 0, duration: SECONDS, originalduration: SECONDS, maxduration: SECONDS, beginmoment: 0, mute: false };
const text = { ...base, id: 't', name: 'Benchmark', type: 'text', trackId: 0, color: 'bg-purple-600', font: 'sans-serif', font_size: 20 };

const TIMELINES = {
  'one video layer + text': (dir) => {
    const video = path.join(dir, 'videos', 'scene.mp4');
    ffmpeg(['-f', 'lavfi', '-i', `testsrc2=s=${W}x${H}:r=${FPS}:d=${SECONDS}`, '-f', 'lavfi', '-i', `sine=frequency=440:duration=${SECONDS}`,
      '-c:v', 'libx264', ...GOP, '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', video]);
    ffmpeg(['-i', video, '-vn', '-c:a', 'libmp3lame', path.join(dir, 'extracted_audios', 'scene.mp3')]);
    return [{ ...base, id: 'v', name: 'scene.mp4', type: 'video', trackId: 1, color: 'bg-blue-600', dimensions: { x: W, y: H } }, text];
  },
  'still picture + text': (dir) => {
    // A photograph-like picture: a test pattern with grain.
    ffmpeg(['-f', 'lavfi', '-i', `testsrc2=s=${W}x${H},noise=alls=10`, '-frames:v', '1', '-q:v', '3', path.join(dir, 'videos', 'still.jpg')]);
    return [{ ...base, id: 'p', name: 'still.jpg', trackId: 1, color: 'bg-blue-600', dimensions: { x: W, y: H } }, text];
  },
};

function writeProject(workspace, name, makeClips) {
  const dir = path.join(workspace, name);
  fs.mkdirSync(path.join(dir, 'videos'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'extracted_audios'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'projectConfig.json'), JSON.stringify(
    { name, width: W, height: H, fps: FPS, backgroundColor: '#000000', sampleRate: 48000 }));
  const clips = makeClips(dir);
  const tracks = [{ id: 0, type: 'text' }, { id: 1, type: 'video' }];
  writeSnapshot(dir, { projectName: name, assets: [], clips, tracks, lastModified: Date.now() });
  return dir;
}

// CPU seconds of the program's processes (found by their HOME), with the
// ffmpeg runs they have waited for; and of the whole machine.
const TICK = 100; // USER_HZ on Linux
function programCpu(home) {
  let ticks = 0;
  for (const pid of programPids(home)) {
    const stat = readProcStat(`/proc/${pid}/stat`);
    if (!stat || stat.name === 'ffmpeg') continue; // an ffmpeg run counts in its parent once waited for
    const f = stat.fields;
    ticks += Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]);
  }
  return ticks / TICK;
}
// Where the program's CPU went, by kind of thread: sampled every 250 ms
// while an export runs (a thread's time is its last sample less its first,
// or all of it when it started during the export); the ffmpeg runs come
// from what the back end has waited for.
function threadKind(processName, pid, tid, threadName) {
  if (processName === 'reelmint') return 'back end';
  if (!processName.startsWith('WebKitWebProces')) return 'other processes';
  if (threadName.startsWith('llvmpipe')) return 'software GL (llvmpipe)';
  if (threadName.startsWith('WebCore: Worker')) return 'page workers (PNG)';
  if (pid === tid) return 'page thread';
  return 'other page threads';
}
class ThreadCpu {
  constructor(home) {
    this.home = home;
    this.threads = new Map(); // tid → { kind, first, last }
    this.waited = new Map(); // pid → { first, last } of the children's time
    this.sample(true);
    this.timer = setInterval(() => this.sample(false), 250);
  }
  sample(start) {
    for (const pid of programPids(this.home)) {
      const own = readProcStat(`/proc/${pid}/stat`);
      if (!own || own.name === 'ffmpeg') continue;
      const children = Number(own.fields[13]) + Number(own.fields[14]);
      const w = this.waited.get(pid) ?? { first: start ? children : 0, last: 0 };
      w.last = children;
      this.waited.set(pid, w);
      let tids = [];
      try { tids = fs.readdirSync(`/proc/${pid}/task`); } catch { /* gone meanwhile */ }
      for (const tid of tids) {
        const stat = readProcStat(`/proc/${pid}/task/${tid}/stat`);
        if (!stat) continue;
        const ticks = Number(stat.fields[11]) + Number(stat.fields[12]);
        const t = this.threads.get(tid) ?? { kind: threadKind(own.name, pid, tid, stat.name), first: start ? ticks : 0, last: 0 };
        t.last = ticks;
        this.threads.set(tid, t);
      }
    }
  }
  /** CPU seconds by kind, largest first. */
  stop() {
    clearInterval(this.timer);
    this.sample(false);
    const by = new Map();
    for (const t of this.threads.values()) by.set(t.kind, (by.get(t.kind) ?? 0) + (t.last - t.first) / TICK);
    let ffmpeg = 0;
    for (const w of this.waited.values()) ffmpeg += (w.last - w.first) / TICK;
    by.set('ffmpeg runs', ffmpeg);
    return [...by].sort((a, b) => b[1] - a[1]);
  }
}
// Resident memory of each of the program's processes that run when an export
// starts (what it starts meanwhile, such as ffmpeg runs, aside), sampled
// every second while the export runs: MiB at the start, the highest
// sample, at the end, and the kernel's own high-water mark (VmHWM, over the
// process's whole life) at the end.
function statusMiB(pid) {
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'latin1');
    const kib = (field) => Number(new RegExp(`${field}:\\s+(\\d+)`).exec(status)[1]);
    return { rss: kib('VmRSS') / 1024, hwm: kib('VmHWM') / 1024 };
  } catch {
    return null; // gone meanwhile
  }
}
class RssTrack {
  constructor(home) {
    this.procs = new Map(); // pid → { name, start, peak, end, hwm }
    for (const pid of programPids(home)) {
      const name = readProcStat(`/proc/${pid}/stat`)?.name;
      const m = name && name !== 'ffmpeg' ? statusMiB(pid) : null;
      if (m) this.procs.set(pid, { name, start: m.rss, peak: m.rss, end: m.rss, hwm: m.hwm });
    }
    this.timer = setInterval(() => this.sample(), 1000);
  }
  sample() {
    for (const [pid, p] of this.procs) {
      const m = statusMiB(pid);
      if (m) Object.assign(p, { peak: Math.max(p.peak, m.rss), end: m.rss, hwm: m.hwm });
    }
  }
  /** One line per process: "name (pid) start / peak / end MiB, VmHWM h MiB". */
  stop() {
    clearInterval(this.timer);
    this.sample();
    const f = (x) => x.toFixed(0);
    return [...this.procs].map(([pid, p]) => `${p.name} (${pid}) ${f(p.start)} / ${f(p.peak)} / ${f(p.end)} MiB, VmHWM ${f(p.hwm)} MiB`);
  }
}
function machineCpu() {
  const f = fs.readFileSync('/proc/stat', 'latin1').split('\n')[0].trim().split(/\s+/).slice(1).map(Number);
  const idle = f[3] + f[4];
  return { busy: (f.reduce((a, b) => a + b, 0) - idle) / TICK, all: f.reduce((a, b) => a + b, 0) / TICK };
}

async function openProject(driver, dir) {
  await openFromManager(driver, dir);
  await sleep(1500); // media probes of the opened project settle
}

const overlayShown = (driver) => driver.executeScript('return !!document.querySelector("[data-testid=render-overlay]");');

async function exportProject(app, dir, target, depth) {
  const { driver } = app;
  await openProject(driver, dir);
  const shape = await driver.executeScript('return window.__reelmintExport.setPipeline({ depth: arguments[0] });', depth);
  await driver.executeScript('document.querySelector(\'button[title="Export video"]\').click();');
  await answerDialog('Export Final Video', [{ key: 'ctrl+a', wait: 0 }, { type: target, wait: 0 }, { key: 'Return', wait: 0 }]);
  const cpu0 = programCpu(app.home);
  const m0 = machineCpu();
  const threads = new ThreadCpu(app.home);
  const rss = new RssTrack(app.home);
  const t0 = Date.now();
  await waitFor('the export to end', async () => fs.existsSync(target) && !(await overlayShown(driver)), 3600000);
  const seconds = (Date.now() - t0) / 1000;
  const cpu = programCpu(app.home) - cpu0;
  const byThread = threads.stop();
  const memory = rss.stop();
  const m1 = machineCpu();
  const machineBusy = (m1.busy - m0.busy) / (m1.all - m0.all);
  const stages = await driver.executeScript('return window.__reelmintExport.stages();');
  return { seconds, stages, cpu, byThread, machineBusy, shape, memory };
}

function framemd5(file) {
  return execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:v', '-f', 'framemd5', '-'])
    .toString().split('\n').filter((l) => l && !l.startsWith('#')).join('\n');
}

const app = await startApp();
try {
  await app.driver.manage().setTimeouts({ script: 600000 });
  const settings = path.join(app.home, 'cfg', 'reelmint_settings');
  const workspace = path.join(app.home, 'media', 'project_reelmint');
  for (const d of ['effects', 'transitions', 'fonts', 'presets']) fs.mkdirSync(path.join(settings, d), { recursive: true });
  fs.mkdirSync(workspace, { recursive: true });
  fs.writeFileSync(path.join(settings, 'reelmint_settings.json'), JSON.stringify({ workspace, gpu: null, shortcuts: '' }));
  await app.driver.executeScript('localStorage.setItem("reelmint_settings_folder", arguments[0]);', settings);
  // The export layer installs its hook once it has mounted, a while after the page loads on a busy machine.
  const chosen = await waitFor('the export hook', () => app.driver.executeScript('return window.__reelmintExport?.pipeline() ?? null;'), 60000);
  const frames = SECONDS * FPS;
  console.log(`${os.cpus().length} cores; chosen pipeline: depth ${chosen.depth}, ${chosen.workers} PNG workers; load average ${os.loadavg().map((x) => x.toFixed(1)).join(' ')}; program log ${path.join(app.home, 'program.log')}`);
  let videoProject = null;
  for (const [label, makeClips] of Object.entries(TIMELINES).filter(([l]) => l.includes(ONLY))) {
    const dir = writeProject(workspace, label.replace(/\W+/g, '_'), makeClips);
    if (!videoProject) videoProject = dir;
    const runs = [];
    for (const depth of DEPTHS ?? [1, chosen.depth]) {
      const target = path.join(app.home, `export_${runs.length}_${path.basename(dir)}.mp4`);
      const r = await exportProject(app, dir, target, depth);
      runs.push({ ...r, target, depth });
      const m = (k) => (r.stages[k]?.length ? median(r.stages[k]) : NaN);
      const one = (k) => (r.stages[k]?.[0] ?? NaN);
      console.log(`export ${W}x${H}, ${SECONDS} s at ${FPS} fps (${frames} frames), ${label}, depth ${depth}:`);
      console.log(`  ${(frames / r.seconds).toFixed(2)} frames/s end to end (${r.seconds.toFixed(1)} s after the save dialog)`);
      console.log(`  median per frame: source request ${m('fetch').toFixed(1)} ms, wait for sources ${m('grab').toFixed(1)} ms, draw ${m('draw').toFixed(1)} ms,` +
        ` read-back ${m('readback').toFixed(1)} ms, PNG encode ${m('encode').toFixed(1)} ms, bridge + write ${m('send').toFixed(1)} ms`);
      console.log(`  mix ${one('mix').toFixed(0)} ms${depth > 1 ? ' (wait after the frames)' : ''}, assembly ${one('assemble').toFixed(0)} ms`);
      console.log(`  CPU: the program ${r.cpu.toFixed(1)} s = ${(r.cpu / r.seconds).toFixed(2)} cores on average; whole machine ${(r.machineBusy * 100).toFixed(0)} % busy (other work included)`);
      console.log(`  CPU per frame by thread: ${r.byThread.filter(([, s]) => s >= 0.01).map(([k, s]) => `${k} ${(s / frames * 1000).toFixed(0)} ms`).join(', ')}`);
      console.log(`  RSS start / peak / end: ${r.memory.join('; ')}`);
      const decoded = framemd5(target);
      console.log(`  decoded: ${decoded.split('\n').length} of ${frames} frames, digest ${createHash('sha1').update(decoded).digest('hex').slice(0, 12)}`);
    }
    if (runs.length !== 2) continue;
    const same = framemd5(runs[0].target) === framemd5(runs[1].target);
    console.log(`  ${label}: depth ${chosen.depth} is ${(runs[0].seconds / runs[1].seconds).toFixed(1)}x depth 1; decoded frames identical: ${same ? 'yes' : 'NO'}`);
  }

  // The bare frame grab: what get_video_frame alone allows.
  const clipPath = path.join(videoProject, 'videos', 'scene.mp4');
  const n = Math.min(frames, 60);
  for (const parallel of [1, chosen.depth]) {
    const ms = await app.driver.executeAsyncScript(`
      const [path, n, parallel, fps, done] = arguments;
      (async () => {
        const t0 = performance.now();
        let next = 0;
        const lane = async () => { while (next < n) { const i = next++; await window.__SHELL__.invoke('get_video_frame', { path, timeMs: (i * 5 % n) / fps * 1000 }); } };
        await Promise.all(Array.from({ length: parallel }, lane));
        done(performance.now() - t0);
      })().catch((e) => done(-1));`, clipPath, n, parallel, FPS);
    console.log(`bare frame grab, ${n} get_video_frame calls at 1080p, ${parallel} at a time: ${(n / ms * 1000).toFixed(2)} frames/s (${(ms / n).toFixed(0)} ms per frame)`);
  }
  const one = await invoke(app.driver, 'get_video_frame', { path: clipPath, timeMs: 5000 });
  if (one.ok) console.log(`  one answer is ${(one.value.length / 1e6).toFixed(2)} MB of data URL`);
} finally {
  await app.stop();
}
