// End-to-end harness: starts the real program through WebKitWebDriver under
// the current X display, with temporary HOME and XDG folders.
import { execFileSync, spawn } from 'node:child_process';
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

// A /proc `stat` file (of a process or of a thread): its command name and
// the fields after it (fields[0] is the state letter, fields[1] the parent,
// fields[11] and [12] the user and system time); null when it is gone.
export function readProcStat(file) {
  let stat;
  try { stat = fs.readFileSync(file, 'latin1'); } catch { return null; }
  // The command name is in parentheses and may hold spaces and parentheses.
  const close = stat.lastIndexOf(')');
  return { name: stat.slice(stat.indexOf('(') + 1, close), fields: stat.slice(close + 2).split(' ') };
}

// Process ids of the program's processes: those started with its HOME
// (`name`: only those whose command name starts with it).
export function programPids(home, name = '') {
  return fs.readdirSync('/proc').filter((pid) => {
    try {
      return /^\d+$/.test(pid) && (!name || readProcStat(`/proc/${pid}/stat`)?.name.startsWith(name)) &&
        fs.readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(`HOME=${home}`);
    } catch {
      return false; // gone meanwhile
    }
  });
}

// The command name of the program's web processes, as /proc cuts it.
export const WEB_PROCESS = 'WebKitWebProces';

// The state letter and the parent of process `pid`; null when it is gone.
function procStat(pid) {
  const stat = readProcStat(`/proc/${pid}/stat`);
  return stat && { state: stat.fields[0], ppid: Number(stat.fields[1]) };
}

// The process `pid` and all its descendants.
function processTree(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    const stat = /^\d+$/.test(entry) ? procStat(entry) : null;
    if (!stat) continue;
    if (!children.has(stat.ppid)) children.set(stat.ppid, []);
    children.get(stat.ppid).push(Number(entry));
  }
  const tree = [];
  const todo = [pid];
  while (todo.length) {
    const p = todo.pop();
    tree.push(p);
    todo.push(...(children.get(p) ?? []));
  }
  return tree;
}

const alive = (pid) => (procStat(pid)?.state ?? 'Z') !== 'Z';

// Ends `pid` and its descendants: a SIGTERM to `pid` first, then, after
// `graceMs`, a SIGKILL to every one of them still running.
export async function killTree(pid, graceMs = 3000) {
  if (!pid) return;
  const tree = processTree(pid);
  try { process.kill(pid, 'SIGTERM'); } catch { /* already gone */ }
  const end = Date.now() + graceMs;
  while (Date.now() < end && tree.some(alive)) await sleep(50);
  for (const p of tree) {
    try { process.kill(p, 'SIGKILL'); } catch { /* already gone */ }
  }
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
  // The driver's and the program's output go to a file, not to pipes of
  // ours: a process of the program that outlives a test must not keep this
  // test process waiting for the end of its output.
  const logFile = path.join(home, 'program.log');
  const logFd = fs.openSync(logFile, 'a');
  const wd = spawn('WebKitWebDriver', [`--port=${port}`], { env: childEnv, stdio: ['ignore', logFd, logFd] });
  fs.closeSync(logFd);
  const log = () => { try { return fs.readFileSync(logFile, 'utf8'); } catch { return ''; } };
  latestLog = log;
  const caps = {
    browserName: 'ReelMint',
    'webkitgtk:browserOptions': { binary: BINARY, args: [] },
  };
  let driver;
  try {
    await waitForPort(port, 60000);
    // A program that dies as it starts (no display, say) can leave the driver
    // waiting for it: the session gets a deadline of its own.
    let timer;
    try {
      driver = await Promise.race([
        new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build(),
        new Promise((_, reject) => { timer = setTimeout(() => reject(new Error('no session after 120 s')), 120000); }),
      ]);
    } catch (e) {
      throw new Error(`could not start a session: ${e.message}${logTail()}`);
    } finally {
      clearTimeout(timer);
    }
    await waitForPage(driver);
  } catch (e) {
    await killTree(wd.pid, 0);
    throw e;
  }
  // Ends the session, then the driver, the program and every process they
  // started, whatever state they are in.
  const stop = async () => {
    await Promise.race([driver.quit().catch(() => {}), sleep(10000)]);
    await killTree(wd.pid);
  };
  return { driver, home, stop, log };
}

// The output of the program started last, for the message of a wait that failed.
let latestLog = () => '';

function logTail(lines = 40) {
  // Blank lines and the settings store's complaints (no session bus under Xvfb) say nothing.
  const kept = latestLog().split('\n').filter((l) => l.trim() && !l.includes('dconf-WARNING'));
  return kept.length ? `\n--- the program's last output ---\n${kept.slice(-lines).join('\n')}` : '';
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `fn` until it answers something true and returns that; a throw counts
// as not yet. Fails after `ms` naming `what`, the time waited and the last
// answer. The deadline is generous (a busy two-core machine is slow): a wait
// ends as soon as its condition holds.
// An answer that never comes (a driver command to a page that went away)
// counts as a wait that ran out, not as a test that never ends.
export async function waitFor(what, fn, ms = 60000) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    let timer;
    const outOfTime = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error('no answer')), Math.max(0, end - Date.now()));
    });
    try {
      last = await Promise.race([fn(), outOfTime]);
      if (last) return last;
    } catch (e) {
      last = e;
    } finally {
      clearTimeout(timer);
    }
    await sleep(50);
  }
  throw new Error(`timed out after ${ms / 1000} s waiting for ${what} (last: ${last})${logTail()}`);
}

// xdotool, given at most 60 s (typing a path into a dialog on a busy
// machine takes many seconds): it runs synchronously, so one that never
// returns would stop every timer of the test run with it.
export function xdo(...args) {
  return execFileSync('xdotool', args.map(String), { timeout: 60000 }).toString();
}

// The id of the shown X window titled exactly `title`, or null.
export function shownWindow(title) {
  try {
    return xdo('search', '--onlyvisible', '--name', `^${title}$`).trim().split('\n')[0] || null;
  } catch {
    return null; // xdotool fails when it finds none
  }
}

// Answers a GTK dialog as a user does: waits for the window titled `title`,
// gives it the keyboard focus (asked again until it has it: there is no
// window manager under Xvfb to give it), then presses `steps` in order
// ({ key } a key chord, { type } a text; `wait` ms after each, 300 unless
// told) and waits for the dialog to go.
// The pauses are a user's: what the dialog's widgets hold (the location
// field, its completion) cannot be seen from outside the program through X,
// so there is no condition to wait for between two keys; the dialog's
// window and focus, which can be seen, are waited for.
export async function answerDialog(title, steps) {
  const win = await waitFor(`the "${title}" dialog`, () => shownWindow(title), 30000);
  await waitFor(`the "${title}" dialog to take the focus`, () => {
    xdo('windowfocus', win);
    return xdo('getwindowfocus', '-f').trim() === win;
  });
  await sleep(300);
  for (const step of steps) {
    if (step.key) xdo('key', step.key);
    else xdo('type', '--delay', '10', step.type);
    await sleep(step.wait ?? 300);
  }
  await waitFor(`the "${title}" dialog to close`, () => shownWindow(title) === null);
}

// A first start on a busy machine (a two-core CI run) can take many seconds.
export async function waitForPage(driver, ms = 60000) {
  await waitFor('the page to load', () => driver.executeScript(
    'return document.readyState === "complete" && !!window.__SHELL__ && document.getElementById("root") !== null && document.getElementById("root").childElementCount > 0;'), ms);
}

// Reloads the page and waits for the new one to load.
export async function reloadPage(driver) {
  await driver.executeScript('window.__e2eOldPage = true; location.reload();');
  await waitForNewPage(driver);
}

// Waits for the page that replaces the one marked `window.__e2eOldPage =
// true` (by a script that then reloads it) to load: the old page must not
// count as loaded.
export async function waitForNewPage(driver) {
  await waitFor('the page to reload', async () => (await driver.executeScript('return window.__e2eOldPage;')) !== true);
  await waitForPage(driver);
}

// Waits until the page has drawn `n` more animation frames.
export function frames(driver, n = 2) {
  return driver.executeAsyncScript(`
    const [n, done] = [arguments[0], arguments[arguments.length - 1]];
    let left = n;
    const next = () => (left-- > 0 ? requestAnimationFrame(next) : done(true));
    next();`, n);
}

// Answers what `body` (a script's body) returns once it returns the same in
// two animation frames in a row (the layout at rest); null otherwise. For waitFor.
export function sameAcrossFrame(driver, body, ...args) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const read = () => (function () { ${body} }).apply(null, Array.from(arguments).slice(0, -1));
    const first = JSON.stringify(read());
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const second = read();
      done(JSON.stringify(second) === first ? second : null);
    }));`, ...args);
}

// Waits until the back end has answered a command the page sends now. The
// host hands the page's messages on in order, and takes its decisions on
// the page's navigations and runs its synchronous commands on one thread,
// in order: what the page asked before is decided or done by then.
export function bridgeAnswered(driver) {
  return waitFor('the back end to answer the page',
    () => invoke(driver, 'list_projects', { rootPath: '/nonexistent-e2e-folder' }).then(() => true));
}

// Waits until an event the page sends through the back end now has come
// back: the events the back end sent the page before it are delivered then.
export function eventsDelivered(driver) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const name = 'e2e-mark-' + Math.random().toString(36).slice(2);
    window.__SHELL__.listen(name, () => done(true)).then(() => window.__SHELL__.emit(name, {}));`);
}

// Writes at once the save the page has pending (if any) and waits for every
// save under way, as the host has the page do before the window closes.
export function savesDone(driver) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    Promise.resolve(window.__SHELL_BEFORE_CLOSE__ && window.__SHELL_BEFORE_CLOSE__()).then(() => done(true), (e) => done(String(e)));`);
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
