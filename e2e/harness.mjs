// End-to-end harness: starts the real program through WebKitWebDriver under
// the current X display, with temporary HOME and XDG folders.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder } from 'selenium-webdriver';

const here = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(here, '..');
export const BINARY = process.env.REELMINT_BINARY || path.join(ROOT, 'build', 'reelmint');

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const ok = await new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1', () => { s.end(); resolve(true); });
      s.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

export function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'reelmint-e2e-'));
  for (const d of ['.local/share', '.config', '.cache']) fs.mkdirSync(path.join(home, d), { recursive: true });
  return home;
}

// Starts the program. `home` keeps local storage between starts when given.
// Returns { driver, home, stop }.
export async function startApp({ home = makeHome(), env = {} } = {}) {
  const port = await freePort();
  const childEnv = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    LC_ALL: 'C.UTF-8',
    ...env,
  };
  const wd = spawn('WebKitWebDriver', [`--port=${port}`], { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  wd.stdout.on('data', (d) => { log += d; });
  wd.stderr.on('data', (d) => { log += d; });
  await waitForPort(port, 10000);
  const caps = {
    browserName: 'ReelMint',
    'webkitgtk:browserOptions': { binary: BINARY, args: [] },
  };
  let driver;
  try {
    driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build();
  } catch (e) {
    wd.kill('SIGKILL');
    throw new Error(`could not start a session: ${e.message}\n${log}`);
  }
  await waitForPage(driver);
  const stop = async () => {
    try { await driver.quit(); } catch { /* the window may be gone already */ }
    wd.kill('SIGTERM');
    await new Promise((r) => setTimeout(r, 100));
  };
  return { driver, home, stop, log: () => log };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `fn` until it answers something true and returns that; a throw counts
// as not yet. Fails after `ms` naming `what` and the last answer.
export async function waitFor(what, fn, ms = 15000) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

export async function waitForPage(driver, ms = 15000) {
  await waitFor('the page to load', () => driver.executeScript(
    'return document.readyState === "complete" && !!window.__SHELL__ && document.getElementById("root") !== null && document.getElementById("root").childElementCount > 0;'), ms);
}

// Calls a back-end command as the page does; resolves to {ok, value} or {ok:false, error}.
export function invoke(driver, cmd, args = {}) {
  return driver.executeScript(
    `return window.__SHELL__.invoke(arguments[0], arguments[1]).then(
       (value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));`,
    cmd, args);
}

export async function screenshot(driver, file) {
  const png = await driver.takeScreenshot();
  fs.writeFileSync(file, Buffer.from(png, 'base64'));
}

// The middle value of a list of figures (benchmarks).
export function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

// The 95th percentile of a list of figures (benchmarks).
export function p95(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(s.length * 0.95) - 1)];
}
