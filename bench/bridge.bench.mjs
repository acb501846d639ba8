// Bridge round trip and cold start, measured through the real program.
//   node bench/bridge.bench.mjs   (needs an X display: tools/bench.sh runs it under Xvfb)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { median, startApp } from '../e2e/harness.mjs';

function processStartEpochMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const startTicks = Number(fields[19]);
  const btime = Number(/btime (\d+)/.exec(fs.readFileSync('/proc/stat', 'utf8'))[1]);
  const hz = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
  return btime * 1000 + (startTicks * 1000) / hz;
}

async function roundTrips(driver, size, n) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const size = arguments[0], n = arguments[1];
    const data = 'x'.repeat(size);
    (async () => {
      const times = [];
      for (let i = 0; i < n; i++) {
        const t0 = performance.now();
        await window.__SHELL__.invoke('get_system_gpus', { data });
        times.push(performance.now() - t0);
      }
      return times;
    })().then(done, (e) => done(String(e)));`, size, n);
}

const app = await startApp();
try {
  await app.driver.manage().setTimeouts({ script: 120000 });
  for (const [label, size] of [['1 KB', 1024], ['8 MB', 8 * 1024 * 1024]]) {
    const t = await roundTrips(app.driver, size, 20);
    console.log(`bridge round trip, ${label} string argument: median ${median(t).toFixed(1)} ms (min ${Math.min(...t).toFixed(1)}, max ${Math.max(...t).toFixed(1)}; goal 8 MB < 100 ms)`);
  }
} finally {
  await app.stop();
}

const loads = [], answers = [];
for (let i = 0; i < 5; i++) {
  const a = await startApp();
  try {
    const answeredAt = await a.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__SHELL__.invoke('get_system_gpus').then(() => done(Date.now()), (e) => done(String(e)));`);
    const loadedAt = await a.driver.executeScript('return performance.timeOrigin + performance.timing.loadEventEnd - performance.timing.navigationStart;');
    const pid = Number(execFileSync('pgrep', ['-n', '-x', 'reelmint']).toString().trim());
    const started = processStartEpochMs(pid);
    loads.push(loadedAt - started);
    answers.push(answeredAt - started);
  } finally {
    await a.stop();
  }
}
console.log(`cold start, process start to page loaded: median ${median(loads).toFixed(0)} ms over 5 starts`);
console.log(`cold start, process start to the first page call answered (call sent through WebDriver once its session is up): median ${median(answers).toFixed(0)} ms (goal < 800 ms)`);
