// Export frames through the real bridge: save_export_frame with a 1920x1080
// PNG data URL, 100 frames one after another, as the export renderer sends them.
//   node bench/export_frames.bench.mjs   (under an X display; tools/bench.sh runs it under Xvfb)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { median, startApp } from '../e2e/harness.mjs';

const app = await startApp();
try {
  await app.driver.manage().setTimeouts({ script: 600000 });
  const project = path.join(app.home, 'project');
  fs.mkdirSync(project, { recursive: true });
  const png = path.join(app.home, 'frame.png');
  // A test picture with light noise: about 3 MB as PNG, like a detailed video frame.
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc2=s=1920x1080,noise=alls=6:allf=t',
    '-frames:v', '1', '-y', png]);
  const result = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const [file, projectPath] = [arguments[0], arguments[1]];
    (async () => {
      const blob = await (await fetch(window.__SHELL__.convertFileSrc(file))).blob();
      const dataUrl = await new Promise((resolve) => {
        const r = new FileReader();
        r.onload = () => resolve(r.result);
        r.readAsDataURL(blob);
      });
      const total = [], bridge = [];
      for (let i = 0; i < 100; i++) {
        let t0 = performance.now();
        await window.__SHELL__.invoke('save_export_frame', { projectPath, frameIndex: i, pngBase64: dataUrl });
        total.push(performance.now() - t0);
        t0 = performance.now();
        await window.__SHELL__.invoke('get_system_gpus', { pngBase64: dataUrl });
        bridge.push(performance.now() - t0);
      }
      return { size: dataUrl.length, total, bridge };
    })().then(done, (e) => done({ error: String(e) }));`, png, project);
  if (result.error) throw new Error(result.error);
  const files = fs.readdirSync(path.join(project, 'export_frames')).length;
  const t = median(result.total), b = median(result.bridge);
  console.log(`save_export_frame through the bridge, ${(result.size / 1e6).toFixed(2)} MB data URL, ${files} frames written:`);
  console.log(`  median ${t.toFixed(1)} ms per frame in all: bridge ${b.toFixed(1)} ms (same payload to a command that ignores it), back end ${(t - b).toFixed(1)} ms (goal < 40 ms in all)`);
} finally {
  await app.stop();
}
