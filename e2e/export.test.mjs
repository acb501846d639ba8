// Export through the real program: a project opened from the project
// manager, "Export video" pressed, the real GTK save dialog answered with a
// path, and the MP4 that comes out checked with ffprobe and ffmpeg: codecs,
// size, rate, frame count, the colours of chosen frames, the sound level
// while the clip sounds and after, no intermediates left behind, one final
// progress event; once one frame at a time and once with frames in flight,
// giving the same decoded frames. Variants: a timeline without sound, a
// fractional project rate, and an export aborted half-way. Then what each
// exported frame shows (numbered source frames at 30 fps; a half-transparent
// layer and a fade over another), how speed-changed clips sound, and a target
// folder that cannot be written. Last, exports killed midway: the whole
// program at each phase, then its web process.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { clickEl, configure, ffmpeg, openFromManager, snapshots, writeSnapshot } from './fixtures.mjs';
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
} from './export_kills.mjs';
import { WEB_PROCESS, answerDialog, eventsDelivered, makeHome, programPids, sleep, startApp, waitFor } from './harness.mjs';

const W = 320;
const H = 240;

// 2 s of video whose first second is one solid colour and second another,
// with a 1 kHz tone during the first second only.
function makeColours(file, seconds = 2) {
  const colours = ['0xC83232', '0x3250C8', '0x32B450', '0xC8B432'];
  const inputs = [];
  for (let i = 0; i < seconds; i++) inputs.push('-f', 'lavfi', '-i', `color=c=${colours[i % 4]}:s=${W}x${H}:r=24:d=1`);
  const chain = Array.from({ length: seconds }, (_, i) => `[${i}:v]`).join('') + `concat=n=${seconds}:v=1:a=0[v]`;
  ffmpeg([...inputs, '-f', 'lavfi', '-i', 'sine=frequency=1000:sample_rate=44100:duration=1',
    '-filter_complex', chain, '-map', '[v]', '-map', `${seconds}:a`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', file]);
}

function clip(over) {
  return {
    name: 'colours.mp4', type: 'video', start: 0, duration: 2, originalduration: 2, maxduration: 2, beginmoment: 0,
    color: 'bg-blue-600', trackId: 1, dimensions: { x: W, y: H }, font: null, font_size: null, font_shine: null,
    font_color: '#ffffff', mute: false, ...over,
  };
}

const textClip = (over = {}) => clip({
  id: 'txt', name: 'HELLO', type: 'text', trackId: 0, dimensions: null, font: 'sans-serif', font_size: 10,
  color: 'bg-purple-600', ...over,
});

// A project folder with its settings, its media and one snapshot.
function writeProject(workspace, name, { fps = 24, clips, media }) {
  const dir = path.join(workspace, name);
  const videos = path.join(dir, 'videos');
  fs.mkdirSync(videos, { recursive: true });
  fs.mkdirSync(path.join(dir, 'extracted_audios'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'projectConfig.json'), JSON.stringify(
    { name, width: W, height: H, fps, backgroundColor: '#000000', sampleRate: 48000 }, null, 2));
  media(videos, dir);
  const tracks = [...new Set(clips.map((c) => c.trackId))].map((id) => ({
    id, type: clips.find((c) => c.trackId === id).type === 'text' ? 'text' : 'video',
  }));
  writeSnapshot(dir, { projectName: name, assets: [], clips, tracks, lastModified: Date.now() });
  return dir;
}

const withColours = (seconds) => (videos, dir) => {
  makeColours(path.join(videos, 'colours.mp4'), seconds);
  ffmpeg(['-i', path.join(videos, 'colours.mp4'), '-vn', '-c:a', 'libmp3lame', path.join(dir, 'extracted_audios', 'colours.mp3')]);
};

async function openProject(driver, dir) {
  await openFromManager(driver, dir);
  // Records every progress event the page receives.
  await driver.executeScript(`
    window.__progressEvents = [];
    window.__SHELL__.listen('export-progress', (e) => window.__progressEvents.push(e.payload));`);
}

function overlayShown(driver) {
  return driver.executeScript('return !!document.querySelector("[data-testid=render-overlay]");');
}

// Presses "Export video" and answers the GTK save dialog with `target`.
async function exportTo(driver, target) {
  const button = await driver.executeScript('return document.querySelector(\'button[title="Export video"]\');');
  await clickEl(driver, button, 'the export button');
  await waitFor('the overlay', () => overlayShown(driver));
  await answerDialog('Export Final Video', [{ key: 'ctrl+a', wait: 0 }, { type: target }, { key: 'Return' }]);
}

function probe(file) {
  return JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_streams', '-of', 'json', file]).toString()).streams;
}

// Mean RGB of a 20 × 20 block near the top-left corner of frame n (away from the text).
function frameColour(file, n) {
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select=eq(n\\,${n}),crop=20:20:10:10`,
    '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  const sum = [0, 0, 0];
  for (let i = 0; i < raw.length; i += 3) for (let c = 0; c < 3; c++) sum[c] += raw[i + c];
  return sum.map((s) => s / (raw.length / 3));
}

// RMS level in dBFS of the sound between two instants.
function levelDb(file, from, to) {
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-ss', String(from), '-t', String(to - from),
    '-map', '0:a', '-f', 's16le', '-ac', '1', '-']);
  let sq = 0;
  const n = raw.length / 2;
  for (let i = 0; i < n; i++) sq += (raw.readInt16LE(i * 2) / 32768) ** 2;
  return 10 * Math.log10(sq / Math.max(1, n) + 1e-12);
}

// The MD5 of every decoded frame of the video stream.
function framemd5(file) {
  return execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:v', '-f', 'framemd5', '-']).toString()
    .split('\n').filter((l) => l && !l.startsWith('#')).map((l) => l.split(',').pop().trim());
}

// Frames of a video as small grey pictures (80 × 60 bytes each).
function greyFrames(file) {
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:v', '-vf', 'scale=80:60', '-f', 'rawvideo', '-pix_fmt', 'gray', '-'],
    { maxBuffer: 64 << 20 });
  const size = 80 * 60;
  return Array.from({ length: raw.length / size }, (_, i) => raw.subarray(i * size, (i + 1) * size));
}

// The number of the source frame each exported frame looks most like.
function sourceFrameNumbers(exported, source) {
  const src = greyFrames(source);
  return greyFrames(exported).map((f) => {
    let best = -1;
    let bestDiff = Infinity;
    src.forEach((g, n) => {
      let d = 0;
      for (let i = 0; i < f.length; i++) d += Math.abs(f[i] - g[i]);
      if (d < bestDiff) [best, bestDiff] = [n, d];
    });
    return best;
  });
}

const INTERMEDIATES = ['export_frames', 'export_video_only.mp4', 'export_audio_mix.wav'];

async function waitExported(driver, target) {
  await waitFor('the exported file', () => fs.existsSync(target), 300000);
  await waitFor('the overlay to close', async () => !(await overlayShown(driver)));
}

describe('export', () => {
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

  // The whole check runs one frame at a time and with the frames in flight
  // that the program chooses for this machine; both files must hold the
  // same decoded frames.
  const outputs = {};
  for (const depth of [1, 'chosen']) it(`writes an H.264/AAC file with the right frames, colours and sound, and leaves no intermediates (pipeline depth ${depth})`, async () => {
    const dir = writeProject(workspace, `Colours_${depth}`, {
      clips: [clip({ id: 'v' }), textClip()],
      media: withColours(2),
    });
    await openProject(driver, dir);
    const shape = await driver.executeScript('return window.__reelmintExport.pipeline();');
    if (depth === 1) await driver.executeScript('window.__reelmintExport.setPipeline({ depth: 1 });');
    else assert.ok(shape.depth > 1 && shape.workers >= 1, `a deep pipeline is chosen: ${JSON.stringify(shape)}`);
    const preview = () => driver.executeScript('return window.__reelmintPreview.state();');
    // Playing when the export starts: it pauses, and the monitor does not draw meanwhile.
    const canvas = await waitFor('the monitor', () => driver.executeScript('return document.querySelector("[data-testid=program-canvas]");'));
    await clickEl(driver, canvas, 'the monitor');
    await waitFor('playback', async () => (await preview()).isPlaying);
    const target = path.join(app.home, 'out', `colours_${depth}.mp4`);
    outputs[depth] = target;
    await exportTo(driver, target);
    const frames = path.join(dir, 'export_frames');
    await waitFor('a first frame', () => fs.existsSync(frames) && fs.readdirSync(frames).length >= 1, 120000);
    const during = await preview();
    assert.equal(during.isPlaying, false);
    await waitFor('more frames', () => !fs.existsSync(frames) || fs.readdirSync(frames).length >= 12, 180000);
    if (await overlayShown(driver)) assert.equal((await preview()).draws, during.draws, 'the monitor drew during the export');
    await waitExported(driver, target);

    const streams = probe(target);
    const video = streams.find((s) => s.codec_type === 'video');
    const audio = streams.find((s) => s.codec_type === 'audio');
    assert.equal(video.codec_name, 'h264');
    assert.equal(video.pix_fmt, 'yuv420p');
    assert.deepEqual([video.width, video.height], [W, H]);
    assert.equal(video.r_frame_rate, '24/1');
    assert.equal(Number(video.nb_read_frames), 48);
    assert.equal(audio?.codec_name, 'aac');
    assert.equal(Number(audio.sample_rate), 44100);
    assert.equal(audio.channels, 2);

    const source = path.join(dir, 'videos', 'colours.mp4');
    for (const n of [12, 36]) {
      const got = frameColour(target, n);
      const want = frameColour(source, n);
      for (let c = 0; c < 3; c++) assert.ok(Math.abs(got[c] - want[c]) <= 6, `frame ${n}: ${got} against ${want}`);
    }
    assert.ok(frameColour(target, 12)[0] > frameColour(target, 36)[0], 'the two seconds differ');

    const loud = levelDb(target, 0.1, 0.9);
    const quiet = levelDb(target, 1.2, 1.9);
    assert.ok(loud > -30, `the tone plays at ${loud.toFixed(1)} dBFS`);
    assert.ok(quiet < -60, `silence after the sound ends, got ${quiet.toFixed(1)} dBFS`);

    for (const name of INTERMEDIATES) assert.equal(fs.existsSync(path.join(dir, name)), false, `${name} is left`);
    // Every progress event the back end sent is delivered once an event sent after them is.
    await eventsDelivered(driver);
    const events = await driver.executeScript('return window.__progressEvents;');
    assert.deepEqual(events.filter((p) => p === 100), [100]);
  });

  it('the file made one frame at a time and the one made with frames in flight hold the same decoded frames', () => {
    assert.ok(outputs[1] && outputs.chosen, 'both exports ran');
    const a = framemd5(outputs[1]);
    const b = framemd5(outputs.chosen);
    assert.equal(a.length, 48);
    assert.deepEqual(b, a);
  });

  it('a timeline of pictures and text gives a file without sound', async () => {
    const dir = writeProject(workspace, 'Still', {
      clips: [clip({ id: 'img', name: 'still.png', duration: 1, dimensions: { x: W, y: H } }), textClip({ duration: 1 })],
      media: (videos) => ffmpeg(['-f', 'lavfi', '-i', `color=c=0x3250C8:s=${W}x${H}`, '-frames:v', '1', path.join(videos, 'still.png')]),
    });
    await openProject(driver, dir);
    const target = path.join(app.home, 'out', 'still.mp4');
    await exportTo(driver, target);
    await waitExported(driver, target);
    const streams = probe(target);
    assert.deepEqual(streams.map((s) => s.codec_type), ['video']);
    assert.equal(Number(streams[0].nb_read_frames), 24);
    const [r, g, b] = frameColour(target, 12);
    assert.ok(Math.abs(r - 0x32) <= 6 && Math.abs(g - 0x50) <= 6 && Math.abs(b - 0xc8) <= 6, `picture colour ${[r, g, b]}`);
  });

  it('a project at 23.976 fps is exported at 24 fps and the user is told', async () => {
    const dir = writeProject(workspace, 'Film', { fps: 23.976, clips: [clip({ id: 'v' })], media: withColours(2) });
    await openProject(driver, dir);
    const target = path.join(app.home, 'out', 'film.mp4');
    await exportTo(driver, target);
    await waitExported(driver, target);
    const toast = await waitFor('the rate toast', () => driver.executeScript(
      'const t = document.querySelector("[data-testid=toast]"); return t ? t.textContent : null;'));
    assert.equal(toast, 'Exported at 24 fps (project rate 23.976 fps)');
    const video = probe(target).find((s) => s.codec_type === 'video');
    assert.equal(video.r_frame_rate, '24/1');
    assert.equal(Number(video.nb_read_frames), 48);
  });

  it('every export of a page life draws with the same WebGL context', async () => {
    // The page may hold 16 WebGL contexts; past that the engine drops one,
    // which could be the program monitor's. The monitor's own context (made
    // after the editor's first frame, maybe after this hook is in) is not
    // an export's.
    const dir = writeProject(workspace, 'Many', { clips: [textClip({ duration: 0.05 })], media: () => {} });
    await openProject(driver, dir);
    await driver.executeScript(`
      window.__glContexts = new Set();
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        const ctx = get.call(this, kind, ...rest);
        const monitor = this.dataset && this.dataset.testid === 'program-canvas';
        if (ctx && !monitor && String(kind).startsWith('webgl')) window.__glContexts.add(ctx);
        return ctx;
      };`);
    for (let k = 0; k < 3; k++) {
      const target = path.join(app.home, 'out', `many${k}.mp4`);
      await exportTo(driver, target);
      await waitExported(driver, target);
    }
    assert.ok(await driver.executeScript('return window.__glContexts.size;') <= 1, 'one context for all exports');
    const lost = await driver.executeScript(
      'const c = document.querySelector("[data-testid=program-canvas]"); const gl = c && c.getContext("webgl2"); return gl ? gl.isContextLost() : null;');
    assert.equal(lost, false);
  });

  it('Abort Mission stops the export: the overlay goes, no more frames are sent, its frames are removed, no file is written', async () => {
    const dir = writeProject(workspace, 'Long', {
      clips: [clip({ id: 'v', duration: 8, originalduration: 8, maxduration: 8 }), textClip({ duration: 8 })],
      media: withColours(8),
    });
    await openProject(driver, dir);
    const shape = await driver.executeScript('return window.__reelmintExport.pipeline();');
    assert.ok(shape.depth > 1, 'frames are in flight');
    const target = path.join(app.home, 'out', 'long.mp4');
    await exportTo(driver, target);
    const frames = path.join(dir, 'export_frames');
    await waitFor('some frames', () => fs.existsSync(frames) && fs.readdirSync(frames).length >= 10, 120000);
    assert.ok(await driver.executeScript('return window.__reelmintExport.workers();') >= 1, 'encoder workers run');
    const sent = fs.readdirSync(frames).length;
    assert.ok(sent < 192, `${sent} of 192 frames were sent before the abort`);
    // The overlay is gone as soon as the click has been handled, before the back end is heard from.
    const closedAtOnce = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      document.querySelector("[data-testid=render-abort]").click();
      setTimeout(() => done(!document.querySelector("[data-testid=render-overlay]")), 0);`);
    assert.equal(closedAtOnce, true, 'the overlay closes at once');
    await waitFor('the export to end', async () => !(await driver.executeScript('return window.__reelmintExport.running();')));
    assert.equal(await driver.executeScript('return window.__reelmintExport.workers();'), 0, 'the encoder workers are gone');
    // What the aborted export made is removed, and nothing of it comes back.
    await waitFor('the frames of the aborted export to be removed', () => !fs.existsSync(frames));
    // That no frame comes later is what is tested: the page's export has
    // ended, so nothing marks a later send that should not happen; waited.
    await sleep(1500);
    assert.equal(fs.existsSync(frames), false, 'no frame is sent after the abort');
    assert.equal(fs.existsSync(target), false);
    assert.equal(fs.existsSync(path.join(dir, 'export_audio_mix.wav')), false);

    // The frames the aborted export left behind do not end up in the next,
    // shorter export of the project, which has no sound to cut them off.
    const doc = { projectName: 'Long', assets: [], clips: [textClip({ duration: 0.5 })], tracks: [{ id: 0, type: 'text' }], lastModified: 1 };
    fs.writeFileSync(path.join(dir, `main${Date.now() + 3600000}.project`), JSON.stringify(doc));
    await openProject(driver, dir);
    const short = path.join(app.home, 'out', 'short.mp4');
    await exportTo(driver, short);
    await waitExported(driver, short);
    const streams = probe(short);
    assert.deepEqual(streams.map((s) => s.codec_type), ['video']);
    assert.equal(Number(streams[0].nb_read_frames), 12);
  });

  it('every exported frame at 30 fps shows its own source frame', async () => {
    const dir = writeProject(workspace, 'Numbers', {
      fps: 30,
      clips: [clip({ id: 'n', name: 'numbers.mp4', duration: 1, originalduration: 1, maxduration: 1, mute: true })],
      media: (videos) => ffmpeg(['-f', 'lavfi', '-i',
        `color=c=black:s=${W}x${H}:r=30:d=1,drawtext=text='%{frame_num}':fontsize=150:fontcolor=white:x=(w-text_w)/2:y=(h-text_h)/2`,
        '-c:v', 'libx264', '-pix_fmt', 'yuv420p', path.join(videos, 'numbers.mp4')]),
    });
    await openProject(driver, dir);
    const target = path.join(app.home, 'out', 'numbers.mp4');
    await exportTo(driver, target);
    await waitExported(driver, target);
    const numbers = sourceFrameNumbers(target, path.join(dir, 'videos', 'numbers.mp4'));
    assert.deepEqual(numbers, Array.from({ length: 30 }, (_, i) => i));
  });

  it('a half-transparent layer and a fade are blended as the monitor shows them: c × a + d × (1 − a)', async () => {
    const picture = (videos, name, hex) =>
      ffmpeg(['-f', 'lavfi', '-i', `color=c=0x${hex}:s=${W}x${H}`, '-frames:v', '1', path.join(videos, name)]);
    const dir = writeProject(workspace, 'Blend', {
      clips: [
        clip({ id: 'half', name: 'green.png', duration: 1, trackId: 0, keyframes: { opacity: [{ id: 'o', time: 0, value: 0.5 }] } }),
        clip({ id: 'fade', name: 'green.png', start: 1, duration: 1, trackId: 0, fadein: 1 }),
        clip({ id: 'under', name: 'red.png', duration: 2, trackId: 1 }),
      ],
      media: (videos) => {
        picture(videos, 'green.png', '00ff00');
        picture(videos, 'red.png', 'ff0000');
      },
    });
    await openProject(driver, dir);
    const target = path.join(app.home, 'out', 'blend.mp4');
    await exportTo(driver, target);
    await waitExported(driver, target);
    // At 0.5 s the layer's opacity is 0.5; at 1.5 s the second layer is half-way through its 1-s fade-in.
    for (const n of [12, 36]) {
      const [r, g, b] = frameColour(target, n);
      const want = [255 * 0.5, 255 * 0.5, 0];
      assert.ok([r, g, b].every((v, i) => Math.abs(v - want[i]) <= 8), `frame ${n}: ${[r, g, b].map(Math.round)} against ${want}`);
    }
  });

  it('a clip at speed 2 and one at speed 0.5 sound over their own time on the timeline, and only then', async () => {
    const speed = (v) => ({ speed: [{ id: 's', time: 0, value: v, originalTime: 0 }] });
    const tone = (over) => clip({ name: 'tone.wav', type: 'audio', trackId: 2, maxduration: 4, dimensions: null, ...over });
    const dir = writeProject(workspace, 'Speeds', {
      clips: [
        // 1 s of sound over 0 … 0.5 s, and 0.25 s of it over 0.75 … 1.25 s.
        tone({ id: 'fast', start: 0, duration: 0.5, originalduration: 1, keyframes: speed(2) }),
        tone({ id: 'slow', start: 0.75, duration: 0.5, originalduration: 0.25, keyframes: speed(0.5) }),
        textClip({ duration: 2 }),
      ],
      media: (videos) => ffmpeg(['-f', 'lavfi', '-i', 'sine=frequency=1000:sample_rate=44100:duration=4', '-c:a', 'pcm_s16le', path.join(videos, 'tone.wav')]),
    });
    await openProject(driver, dir);
    const target = path.join(app.home, 'out', 'speeds.mp4');
    await exportTo(driver, target);
    await waitExported(driver, target);
    for (const [from, to, heard] of [
      [0.05, 0.2, true],
      [0.3, 0.45, true], // the second half of the fast clip's time
      [0.55, 0.7, false],
      [0.85, 1.2, true],
      [1.35, 1.9, false], // after the slow clip's end
    ]) {
      const level = levelDb(target, from, to);
      assert.ok(heard ? level > -30 : level < -50, `${from}–${to} s: ${level.toFixed(1)} dBFS, ${heard ? 'heard' : 'silent'} expected`);
    }
  });

  it('a target folder that cannot be written is refused before the first frame, in one line', async (t) => {
    const folder = path.join(app.home, 'out_ro');
    fs.mkdirSync(folder);
    fs.chmodSync(folder, 0o555);
    // The superuser writes anywhere a mode allows nothing: the folder is made immutable as well.
    let immutable = false;
    try {
      execFileSync('chattr', ['+i', folder], { stdio: 'ignore' });
      immutable = true;
    } catch {}
    try {
      try {
        fs.writeFileSync(path.join(folder, 'probe'), '');
        fs.rmSync(path.join(folder, 'probe'));
        t.skip('the folder stays writable here');
        return;
      } catch {}
      const dir = writeProject(workspace, 'Blocked', { clips: [clip({ id: 'v' })], media: withColours(2) });
      await openProject(driver, dir);
      const target = path.join(folder, 'blocked.mp4');
      await exportTo(driver, target);
      const toast = await waitFor('the error toast', () => driver.executeScript(
        'return Array.from(document.querySelectorAll("[data-testid=toast]"), (t) => t.textContent).find((t) => t.startsWith("Cannot write")) ?? null;'));
      assert.ok(toast.startsWith(`Cannot write the export file ${target}: `), toast);
      assert.match(toast, /: (Permission denied \(os error 13\)|Operation not permitted \(os error 1\))$/);
      await waitFor('the overlay to close', async () => !(await overlayShown(driver)));
      assert.equal(fs.existsSync(path.join(dir, 'export_frames')), false, 'no frame was rendered');
      assert.equal(fs.existsSync(target), false);
    } finally {
      if (immutable) execFileSync('chattr', ['-i', folder]);
      fs.chmodSync(folder, 0o755);
    }
  });
});

describe('an export killed midway', () => {
  it('a program killed while it saves frames, saves the mix or assembles leaves no half-written target; the next start removes what the export left, but not the files of a running export', async () => {
    const home = makeHome();
    const media = makeExportMedia(path.join(home, 'media'), 48);
    const project = path.join(home, 'project');
    fs.mkdirSync(project);
    fs.mkdirSync(path.join(home, 'out'));
    const target = path.join(home, 'out', 'killed.mp4');
    ffmpeg(['-f', 'lavfi', '-i', 'testsrc2=s=64x48:r=24', '-frames:v', '12', '-pix_fmt', 'yuv420p', target]);
    const earlier = fs.readFileSync(target);
    fs.mkdirSync(path.join(home, 'other-out'));
    const running = plantRunningExport(home, path.join(home, 'other'), path.join(home, 'other-out', 'other.mp4'));
    let app = await startApp({ home });
    try {
      for (const phase of PHASES) {
        await startExport(app.driver, project, target, media, { phase, frame: 10 });
        await releaseHeld(app.driver);
        // Killed once the phase is under way (or past: the mix is quick); for
        // the assembly, once it writes the target's temporary file (or has ended).
        await waitFor(`the ${phase} under way`, async () => {
          const s = await exportState(app.driver);
          if (s?.error) throw new Error(s.error);
          const order = [...PHASES, 'done'];
          if (phase !== 'assembly') return order.indexOf(s?.phase) >= order.indexOf(phase);
          return s?.phase === 'done' || (s?.phase === 'assembly' && fs.readdirSync(path.dirname(target)).some((n) => /\.part\.mp4$/.test(n)));
        });
        await killProgram(home);
        await app.stop();
        const state = targetState(target, earlier, 48);
        assert.notEqual(state, 'half-written', `killed during the ${phase}`);
        if (state !== 'complete') assert.ok(leftovers(home, project, target, running).length > 0, `the ${phase} left files`);
        app = await startApp({ home });
        assert.deepEqual(await leftoversAfterStart(home, project, target, running), [], `after a kill during the ${phase}`);
        for (const file of running) assert.ok(fs.existsSync(file), `${file} of the running export is kept`);
      }
    } finally {
      await app.stop();
    }
  });

  it('a web process killed during an export: the page says so and reopens the project, the export\'s working files go, and the program works on', async () => {
    const app = await startApp();
    try {
      const { driver, home, log } = app;
      const { workspace } = await configure(app);
      fs.mkdirSync(path.join(home, 'out'));
      const dir = writeProject(workspace, 'Crashing', {
        clips: [clip({ id: 'v', duration: 8, originalduration: 8, maxduration: 8 })],
        media: withColours(8),
      });
      await openProject(driver, dir);
      await exportTo(driver, path.join(home, 'out', 'crashing.mp4'));
      const frames = path.join(dir, 'export_frames');
      await waitFor('some frames', () => fs.existsSync(frames) && fs.readdirSync(frames).length >= 5, 120000);
      const saved = snapshots(dir).length;
      // The automation session ends with the web process: from here on the
      // program is watched through its output and its files.
      process.kill(Number(programPids(home, WEB_PROCESS)[0]), 'SIGKILL');
      await waitFor('the recovery in the page', () =>
        log().includes(`The editor stopped unexpectedly and was reloaded from the last saved snapshot; reopening: ${dir}`));
      await waitFor('a snapshot of the reopened project', () => snapshots(dir).length > saved);
      assert.deepEqual(INTERMEDIATES.filter((n) => fs.existsSync(path.join(dir, n))), []);
      assert.deepEqual(leftovers(home, dir, path.join(home, 'out', 'crashing.mp4')), []);
    } finally {
      await app.stop();
    }
  });
});
