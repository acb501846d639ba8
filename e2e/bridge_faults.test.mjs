// Hostile and unusual calls from page code: the program refuses them with a
// clear answer, touches nothing and keeps running.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { ffmpeg } from './fixtures.mjs';
import { bridgeAnswered, invoke, startApp, waitFor, waitForNewPage } from './harness.mjs';

const NUL_TEXT = 'Invalid path: it contains a NUL byte';

describe('hostile page calls', () => {
  let app;
  before(async () => { app = await startApp(); });
  after(async () => { await app?.stop(); });

  const alive = async () => assert.deepEqual(await invoke(app.driver, 'get_system_gpus'), {
    ok: true, value: ['NVIDIA GeForce RTX 3060', 'Intel Iris Xe Graphics'],
  });

  it('refuses a NUL byte in path arguments and leaves the named folder alone', async () => {
    const dir = path.join(app.home, 'project');
    fs.mkdirSync(path.join(dir, 'videos'), { recursive: true });
    fs.writeFileSync(path.join(dir, 'videos', 'clip.mp4'), 'clip');
    const target = path.join(app.home, 'keep.txt');
    fs.writeFileSync(target, 'keep');
    const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
    const calls = [
      ['save_export_frame', { projectPath: `${dir}\u0000`, frameIndex: 0, pngBase64: png }],
      ['save_export_audio', { projectPath: `${dir}\u0000/x`, wavBase64: 'UklGRg==' }],
      ['export_video', { projectPath: `${target}\u0000`, exportPath: `${target}\u0000`, reelmintSettings: app.home,
        projectDimensions: {}, clips: [] }],
      ['list_fonts', { fontsPath: `${dir}\u0000` }],
      ['sync_video_effect', { settingsFolder: `${dir}\u0000`, videoName: 'fx.mp4' }],
    ];
    for (const [cmd, args] of calls) {
      assert.deepEqual(await invoke(app.driver, cmd, args), { ok: false, error: NUL_TEXT }, cmd);
    }
    assert.deepEqual(fs.readdirSync(dir), ['videos']);
    assert.equal(fs.readFileSync(path.join(dir, 'videos', 'clip.mp4'), 'utf8'), 'clip');
    assert.equal(fs.readFileSync(target, 'utf8'), 'keep');
  });

  it('refuses arguments nested too deeply instead of ending', async () => {
    const r = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      let deep = [];
      for (let i = 0; i < 45000; i++) deep = [deep];
      const shell = window.__SHELL__;
      const settle = (p) => p.then((v) => ['ok', v], (e) => ['error', String(e)]);
      (async () => [
        await settle(shell.invoke('export_video', { projectPath: '/nonexistent', exportPath: '/nonexistent/a.mp4',
          reelmintSettings: '/nonexistent', projectDimensions: {}, clips: deep })),
        await settle(shell.emit('e2e-deep', deep)),
        await settle(shell.open({ title: 'Deep', filters: deep })),
        await settle(shell.invoke('get_system_gpus', { fine: JSON.parse('['.repeat(500) + ']'.repeat(500)) })),
      ])().then(done, (e) => done(String(e)));`);
    const refusal = 'Bridge call refused: its arguments nest arrays and objects more than 512 levels deep';
    assert.deepEqual(r.slice(0, 3), [['error', refusal], ['error', refusal], ['error', refusal]]);
    assert.equal(r[3][0], 'ok');
    await alive();
  });

  it('answers bridge requests with a Blob, File or form body with a refusal', async () => {
    const r = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const bodies = [
        new Blob(['{"path":"/tmp"}']),
        new Blob(['{}'], { type: 'text/plain;charset=UTF-8' }),
        new File(['x'.repeat(100000)], 'a.json', { type: 'application/json' }),
        (() => { const f = new FormData(); f.append('a', new Blob(['b'])); return f; })(),
        new Uint8Array([1, 2, 3]),
      ];
      const headers = { 'X-Bridge-Command': 'get_system_gpus', 'X-Bridge-Token': 'guess', 'X-Bridge-Payload': 'text',
        'Content-Type': 'text/plain;charset=UTF-8' };
      Promise.all(bodies.map((body) => fetch('/__bridge__', { method: 'POST', body, headers })
        .then(async (res) => [res.status, res.headers.get('X-Bridge-Outcome'), await res.text()])))
        .then(done, (e) => done(String(e)));`);
    const refused = [200, 'error', 'Bridge call refused: it does not come from the application page'];
    assert.deepEqual(r, [refused, refused, refused, refused, refused]);
    await alive();
  });

  it('keeps the bridge token from page code that replaces fetch or postMessage', async () => {
    const seen = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const seen = [];
      const realFetch = window.fetch;
      const proto = Object.getPrototypeOf(window.webkit.messageHandlers.reelmint);
      const realPost = proto.postMessage;
      window.fetch = function (...a) { seen.push(JSON.stringify(a[1] && a[1].headers)); return realFetch.apply(this, a); };
      proto.postMessage = function (m) { seen.push(String(m)); return realPost.call(this, m); };
      const restore = () => { window.fetch = realFetch; proto.postMessage = realPost; };
      Promise.all([
        window.__SHELL__.invoke('get_system_gpus', { big: 'x'.repeat(70000) }),
        window.__SHELL__.invoke('get_system_gpus', {}),
      ]).then((r) => { restore(); done([seen, r.length]); }, (e) => { restore(); done(String(e)); });`);
    assert.deepEqual(seen, [[], 2]);
  });

  it('keeps the bridge token from setters and getters on the shared prototypes', async () => {
    // Every header the bridge sends and every member a fetch reads from its
    // options: a property that an object of the bridge lacks or writes would
    // be found on Object.prototype.
    const names = ['X-Bridge-Token', 'X-Bridge-Command', 'X-Bridge-Payload', 'X-Bridge-Args', 'X-Bridge-Body-Key',
      'body', 'cache', 'credentials', 'duplex', 'headers', 'integrity', 'keepalive', 'method', 'mode', 'priority',
      'redirect', 'referrer', 'referrerPolicy', 'signal', 'window'];
    const r = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const names = arguments[0];
      const seen = [];
      const note = (what) => { try { const t = JSON.stringify(what); if (/[0-9a-f]{32}/.test(t)) seen.push(t); } catch (e) {} };
      for (const name of names) {
        Object.defineProperty(Object.prototype, name, {
          configurable: true,
          get() { note(this); return undefined; },
          set(v) { note(v); note(this); Object.defineProperty(this, name, { value: v, writable: true, enumerable: true, configurable: true }); },
        });
      }
      const restore = () => { for (const name of names) delete Object.prototype[name]; };
      const settle = (p) => p.then(() => 'ok', (e) => String(e));
      Promise.all([
        settle(window.__SHELL__.invoke('get_system_gpus', {})),
        settle(window.__SHELL__.invoke('get_system_gpus', { big: 'x'.repeat(70000) })),
        settle(window.__SHELL__.invoke('get_system_gpus', { a: 'x'.repeat(40000), b: 'y'.repeat(40000) })),
        settle(window.__SHELL__.invoke('get_system_gpus', new Uint8Array(4))),
      ]).then((r) => { restore(); done([seen, r]); }, (e) => { restore(); done(String(e)); });`, names);
    assert.deepEqual(r, [[], ['ok', 'ok', 'ok', 'ok']]);
    await alive();
  });

  it('refuses a call larger than any real one at once and answers the next', async () => {
    const dir = path.join(app.home, 'large');
    fs.mkdirSync(dir);
    await app.driver.manage().setTimeouts({ script: 300000 });
    const r = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const projectPath = arguments[0];
      const settle = (p) => p.then((v) => ['ok', v], (e) => ['error', String(e)]);
      (async () => [
        // Refused by the page before anything is copied or sent.
        await settle(window.__SHELL__.invoke('save_export_frame', { projectPath, frameIndex: 0,
          pngBase64: 'data:image/png;base64,' + 'A'.repeat(300000000) })),
        // Many keys, each short enough to travel inside the JSON text.
        await settle(window.__SHELL__.invoke('save_project_data', { projectPath, timestamp: 1, data: '{}',
          ...Object.fromEntries(Array.from({ length: 5000 }, (_, i) => ['k' + i, 'x'.repeat(60000)])) })),
        // 150 million characters, 300 MB as UTF-8: refused by the host as it reads.
        await settle(window.__SHELL__.invoke('save_project_data', { projectPath, timestamp: 2,
          data: '\u00e9'.repeat(150000000) })),
      ])().then(done, (e) => done(String(e)));`, dir);
    const refusal = ['error', 'Bridge call refused: its arguments are larger than 256 MiB'];
    assert.deepEqual(r, [refusal, refusal, refusal]);
    assert.deepEqual(fs.readdirSync(dir), []);
    await alive();
  });

  it('drops the answers owed to a page that reloads and answers the new page', async () => {
    const video = path.join(app.home, 'reload.mp4');
    ffmpeg(['-f', 'lavfi', '-i', 'testsrc2=s=640x360:d=2', '-pix_fmt', 'yuv420p', video]);
    await app.driver.executeScript(`
      const [video, projectPath] = arguments;
      for (let i = 0; i < 24; i++) {
        window.__SHELL__.invoke('get_video_frame', { path: video, timeMs: i * 80 }).catch(() => {});
      }
      // Calls through the request form too, with a large argument.
      for (let i = 0; i < 4; i++) {
        window.__SHELL__.invoke('save_project_data', { projectPath, data: 'x'.repeat(70000), timestamp: i })
          .catch(() => {});
      }
      window.__e2eOldPage = true;
      location.reload();`, video, app.home);
    await waitForNewPage(app.driver);
    await alive();
  });

  it('matches command names byte for byte, whatever they hold', async () => {
    const names = ['get_system_gpus\n', 'get_system_gpus\u0000', '\u0000', 'get_system_gpus\r', 'get\nsystem_gpus'];
    for (const name of names) {
      assert.deepEqual(await invoke(app.driver, name, {}), { ok: false, error: `Command ${name} not found` },
        JSON.stringify(name));
      // The same through the request route, taken by large arguments.
      assert.deepEqual(await invoke(app.driver, name, { big: 'x'.repeat(70000) }),
        { ok: false, error: `Command ${name} not found` }, JSON.stringify(name));
    }
    // Built-in names are held to the permission set just as exactly.
    assert.equal((await invoke(app.driver, 'plugin:event|emit\n', { event: 'x' })).ok, false);
    await alive();
  });

  it('gives the raw-bytes reason for a typed array argument', async () => {
    const r = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const settle = (p) => p.then((v) => ['ok', v], (e) => ['error', String(e)]);
      (async () => [
        await settle(window.__SHELL__.invoke('delete_file', new Uint8Array([47, 116, 109, 112]))),
        await settle(window.__SHELL__.invoke('copy_file', new ArrayBuffer(8))),
        await settle(window.__SHELL__.invoke('get_system_gpus', new Uint8Array(4))),
      ])().then(done, (e) => done(String(e)));`);
    assert.deepEqual(r, [
      ['error', 'invalid args `path` for command `delete_file`: command delete_file expected a value for key path '
        + 'but the IPC call used a bytes payload'],
      ['error', 'invalid args `source` for command `copy_file`: command copy_file expected a value for key source '
        + 'but the IPC call used a bytes payload'],
      ['ok', ['NVIDIA GeForce RTX 3060', 'Intel Iris Xe Graphics']],
    ]);
  });

  it('keeps the main frame on the page origin, an empty page included', async () => {
    for (const target of ['about:blank', 'about:srcdoc', 'data:text/html,<p>x</p>']) {
      await app.driver.executeScript('location.href = arguments[0];', target);
      // The host decides on the navigation before it answers a later call of the page.
      await bridgeAnswered(app.driver);
      assert.match(await app.driver.executeScript('return location.href;'), /^reelmint:\/\/localhost\//, target);
    }
    await waitFor('the bridge to answer', async () => (await invoke(app.driver, 'get_system_gpus')).ok);
  });
});
