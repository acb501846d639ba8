// The program as a whole: window, page, bridge, events, built-in commands
// and the asset scheme.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import net from 'node:net';
import { after, before, describe, it } from 'node:test';
import { spawn } from 'node:child_process';
import { realPointerDrag } from './fixtures.mjs';
import { BINARY, bridgeAnswered, invoke, startApp, waitFor } from './harness.mjs';

describe('the program', () => {
  let app;
  before(async () => { app = await startApp(); });
  after(async () => { await app?.stop(); });

  it('opens the ReelMint window with the page from the embedded files', async () => {
    assert.equal(await app.driver.getTitle(), 'ReelMint');
    const origin = await app.driver.executeScript('return location.origin + "|" + window.isSecureContext;');
    assert.match(origin, /^reelmint:\/\/localhost\|true$/);
    const rootChildren = await app.driver.executeScript('return document.getElementById("root").childElementCount;');
    assert.ok(rootChildren > 0);
  });

  it('rejects an unknown command with its text, exactly as sent', async () => {
    for (const name of ['no_such_command', 'List_projects', 'list_projects ']) {
      assert.deepEqual(await invoke(app.driver, name, {}), { ok: false, error: `Command ${name} not found` });
    }
  });

  it('answers get_system_gpus with the two names', async () => {
    assert.deepEqual(await invoke(app.driver, 'get_system_gpus'), {
      ok: true,
      value: ['NVIDIA GeForce RTX 3060', 'Intel Iris Xe Graphics'],
    });
  });

  it('refuses malformed arguments before the body runs', async () => {
    const r = await invoke(app.driver, 'get_video_frame', { path: '/x' });
    assert.equal(r.ok, false);
    assert.match(r.error, /^invalid args `timeMs` for command `get_video_frame`: command get_video_frame missing required key timeMs$/);
  });

  it('carries large arguments and results whole, whatever their characters', async () => {
    const file = path.join(app.home, 'big-settings.json');
    const r = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const file = arguments[0];
      const content = ('{"workspace":"/tmp/ação \\"x\\"\\n", "emoji":"🎬"}' + 'é'.repeat(3000)).repeat(100);
      (async () => {
        const saved = await window.__SHELL__.invoke('save_settings_file', { path: file, content });
        const back = await window.__SHELL__.invoke('read_settings_file', { path: file });
        const nested = await window.__SHELL__.invoke('get_system_gpus', { nested: { s: content } });
        return [saved, back === content, content.length, nested.length];
      })().then(done, (e) => done(String(e)));`, file);
    assert.deepEqual(r.slice(0, 2), [null, true]);
    assert.ok(r[2] > 65536);
    assert.equal(r[3], 2);
    assert.equal(fs.readFileSync(file, 'utf8').length, r[2]);
  });

  it('delivers an emitted event to its listener and stops after unlisten', async () => {
    const got = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const seen = [];
      // Resolves once an event emitted now has come back: the events emitted before it have too.
      const delivered = () => new Promise((resolve) => {
        window.__SHELL__.listen('e2e-mark', () => resolve()).then(() => window.__SHELL__.emit('e2e-mark', {}));
      });
      window.__SHELL__.listen('e2e-ping', (e) => seen.push(e.payload)).then(async (unlisten) => {
        await window.__SHELL__.emit('e2e-ping', { n: 1 });
        await delivered();
        unlisten();
        await window.__SHELL__.emit('e2e-ping', { n: 2 });
        await delivered();
        done(seen);
      }, (err) => done(['error', String(err)]));`);
    assert.deepEqual(got, [{ n: 1 }]);
  });

  it('refuses built-in commands outside the permission set', async () => {
    const setTitle = await invoke(app.driver, 'plugin:window|set_title', { value: 'x' });
    assert.equal(setTitle.ok, false);
    assert.match(setTitle.error, /not allowed/);
    const fsRead = await invoke(app.driver, 'plugin:fs|read_file', { path: '/etc/hostname' });
    assert.equal(fsRead.ok, false);
    assert.match(fsRead.error, /not available/);
    assert.equal(await app.driver.getTitle(), 'ReelMint');
  });

  it('serves any local file through the asset scheme, with byte ranges of exactly their length', async () => {
    const file = path.join(app.home, 'sample.bin');
    const bytes = Buffer.alloc(1000);
    for (let i = 0; i < bytes.length; i++) bytes[i] = i % 251;
    fs.writeFileSync(file, bytes);
    const r = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const url = window.__SHELL__.convertFileSrc(arguments[0]);
      const get = (u, range) => fetch(u, range ? { headers: { Range: range } } : {}).then(async (res) => ({
        status: res.status,
        range: res.headers.get('Content-Range'),
        length: res.headers.get('Content-Length'),
        bytes: Array.from(new Uint8Array(await res.arrayBuffer())),
      }));
      Promise.all([
        get(url), get(url, 'bytes=100-199'), get(url, 'bytes=0-0'), get(url, 'bytes=-10'), get(url, 'bytes=990-5000'),
        get(url, 'bytes=1000-'), get(window.__SHELL__.convertFileSrc(arguments[0] + '.missing')),
      ]).then(done, (e) => done(String(e)));`, file);
    const slice = (a, b) => Array.from(bytes.subarray(a, b));
    assert.deepEqual(r.slice(0, 5), [
      { status: 200, range: null, length: '1000', bytes: slice(0, 1000) },
      { status: 206, range: 'bytes 100-199/1000', length: '100', bytes: slice(100, 200) },
      { status: 206, range: 'bytes 0-0/1000', length: '1', bytes: slice(0, 1) },
      { status: 206, range: 'bytes 990-999/1000', length: '10', bytes: slice(990, 1000) },
      { status: 206, range: 'bytes 990-999/1000', length: '10', bytes: slice(990, 1000) },
    ]);
    assert.equal(r[5].status, 416);
    assert.equal(r[6].status, 404);
  });

  it('refuses a file of the kernel\'s own file systems, which can read without end', async () => {
    const r = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      Promise.all(['/proc/self/status', '/proc/self/pagemap'].map((p) => fetch(window.__SHELL__.convertFileSrc(p))
        .then(async (res) => [res.status, (await res.arrayBuffer()).byteLength]))).then(done, (e) => done(String(e)));`);
    assert.deepEqual(r.map(([status]) => status), [404, 404]);
  });

  it('offers WebGL 2 and Web Audio that runs without a user gesture', async () => {
    const r = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const gl = document.createElement('canvas').getContext('webgl2');
      const ctx = new AudioContext();
      ctx.resume().then(() => done([gl !== null, ctx.state, crypto.randomUUID().length]), (e) => done(String(e)));`);
    assert.deepEqual(r, [true, 'running', 36]);
  });

  it('shows confirm dialogs and returns the answer to the page', async () => {
    await app.driver.executeScript('setTimeout(() => { window.__answer = confirm("Delete it?"); }, 0);');
    const alert = await waitFor('the confirm dialog', async () => {
      try { return await app.driver.switchTo().alert(); } catch { return null; }
    });
    assert.equal(await alert.getText(), 'Delete it?');
    await alert.accept();
    await waitFor('the answer in the page', async () => (await app.driver.executeScript('return window.__answer;')) === true);
  });

  it('keeps the main frame on the page origin', async () => {
    await app.driver.executeScript('location.href = "https://example.invalid/";');
    // The host decides on the navigation before it answers a later call of the page.
    await bridgeAnswered(app.driver);
    const href = await app.driver.executeScript('return location.href;');
    assert.match(href, /^reelmint:\/\/localhost\//);
  });
});

describe('native file drops', () => {
  it('reports files dragged from another program to the drop listeners', async () => {
    const app = await startApp();
    let source;
    try {
      const a = path.join(app.home, 'clip one.mp4');
      const b = path.join(app.home, 'song.mp3');
      fs.writeFileSync(a, 'a');
      fs.writeFileSync(b, 'b');
      await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        window.__drops = [];
        window.__SHELL__.onDragDropEvent((e) => window.__drops.push(e.payload)).then(() => done(true));`);
      source = spawn(path.join(path.dirname(BINARY), 'rm_drag_source'), ['1500', '300', a, b], { stdio: ['ignore', 'pipe', 'inherit'] });
      await new Promise((resolve) => source.stdout.once('data', resolve));
      await realPointerDrag(app.driver, [1600, 360], [1580, 300], [400, 300], 20);
      await waitFor('the drop in the page', async () => (await app.driver.executeScript('return window.__drops.length;')) > 0);
      const drops = await app.driver.executeScript('return window.__drops;');
      assert.equal(drops.length, 1);
      assert.equal(drops[0].type, 'drop');
      assert.deepEqual(drops[0].paths, [a, b]);
      assert.ok(drops[0].position.x > 0 && drops[0].position.y > 0);
    } finally {
      source?.kill();
      await app.stop();
    }
  });
});

describe('local storage', () => {
  it('survives a restart of the program', async () => {
    const first = await startApp();
    await first.driver.executeScript('localStorage.setItem("reelmint_settings_folder", "/tmp/x/reelmint_settings");');
    await first.stop();
    const second = await startApp({ home: first.home });
    try {
      assert.equal(await second.driver.executeScript('return localStorage.getItem("reelmint_settings_folder");'),
        '/tmp/x/reelmint_settings');
    } finally {
      await second.stop();
    }
  });
});

describe('the local media endpoint', () => {
  it('lets an audio element of the page play a file from a videos folder', async () => {
    const app = await startApp();
    try {
      const dir = path.join(app.home, 'proj', 'videos');
      fs.mkdirSync(dir, { recursive: true });
      const file = path.join(dir, 'tone é.wav');
      execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=1.5', '-y', file]);
      const duration = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const a = new Audio('http://127.0.0.1:1234/' + encodeURIComponent(arguments[0]));
        a.addEventListener('loadedmetadata', () => done(a.duration));
        a.addEventListener('error', () => done('error ' + (a.error && a.error.code)));`, file);
      assert.ok(Math.abs(duration - 1.5) < 0.1, `duration ${duration}`);
    } finally {
      await app.stop();
    }
  });

  it('leaves the rest of the program working when port 1234 is taken', async () => {
    const blocker = net.createServer();
    await new Promise((resolve, reject) => {
      // Taken already by another program: the case under test holds as well.
      blocker.once('error', (e) => (e.code === 'EADDRINUSE' ? resolve() : reject(e)));
      blocker.listen(1234, '127.0.0.1', resolve);
    });
    try {
      const app = await startApp();
      try {
        assert.equal(await app.driver.getTitle(), 'ReelMint');
        assert.equal((await invoke(app.driver, 'get_system_gpus')).ok, true);
      } finally {
        await app.stop();
      }
    } finally {
      blocker.close();
    }
  });
});
