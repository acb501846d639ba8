// Page code that turns the bridge against the program: its calls sent
// elsewhere, bodies the program cannot read, messages far larger than any
// call. The program keeps the token to itself, refuses and keeps answering.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { after, before, describe, it } from 'node:test';
import { freePort, invoke, programPids, readProcStat, startApp, waitFor } from './harness.mjs';

const REFUSED = 'Bridge call refused: it does not come from the application page';
const GPUS = ['NVIDIA GeForce RTX 3060', 'Intel Iris Xe Graphics'];

// The bridge token, as only a process that reads the program's memory can
// learn it (page code cannot): the text of the page API script the program
// keeps, checked against the program itself.
async function bridgeToken(app) {
  const pid = programPids(app.home).find((p) => readProcStat(`/proc/${p}/stat`)?.name === 'reelmint');
  const found = new Set();
  const fd = fs.openSync(`/proc/${pid}/mem`, 'r');
  try {
    for (const line of fs.readFileSync(`/proc/${pid}/maps`, 'latin1').split('\n')) {
      const m = /^([0-9a-f]+)-([0-9a-f]+) rw-p /.exec(line);
      if (!m) continue;
      const start = parseInt(m[1], 16);
      const end = parseInt(m[2], 16);
      if (end - start > 256 << 20) continue; // reserved address space, not the heap
      const buf = Buffer.alloc(end - start);
      try { fs.readSync(fd, buf, 0, buf.length, start); } catch { continue; }
      for (const t of buf.toString('latin1').matchAll(/const TOKEN = '([0-9a-f]{32})'/g)) found.add(t[1]);
    }
  } finally {
    fs.closeSync(fd);
  }
  for (const token of found) {
    const text = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      fetch('/__bridge__', { method: 'POST', headers: { 'X-Bridge-Command': 'get_system_gpus',
        'X-Bridge-Token': arguments[0], 'X-Bridge-Payload': 'bytes' } })
        .then((res) => res.text()).then(done, (e) => done(String(e)));`, token);
    if (text !== REFUSED) return token;
  }
  throw new Error(`no bridge token among ${found.size} found in the program's memory`);
}

describe('page code against the bridge', () => {
  let app;
  before(async () => { app = await startApp(); });
  after(async () => { await app?.stop(); });

  const alive = async () => assert.deepEqual(await invoke(app.driver, 'get_system_gpus'), { ok: true, value: GPUS });

  it('sends every call to the program whatever base address the document declares', async () => {
    const port = await freePort();
    const seen = [];
    const listener = net.createServer((socket) => { seen.push(socket.remoteAddress); socket.destroy(); });
    await new Promise((resolve) => listener.listen(port, '127.0.0.1', resolve));
    try {
      const r = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const base = Object.assign(document.createElement('base'), { href: 'http://127.0.0.1:' + arguments[0] + '/' });
        document.head.prepend(base);
        const settle = (p) => p.then((v) => ['ok', v], (e) => ['error', String(e)]);
        const shell = window.__SHELL__;
        Promise.all([
          settle(shell.invoke('get_system_gpus', { big: 'x'.repeat(70000) })),
          settle(shell.invoke('get_system_gpus', { a: 'x'.repeat(40000), b: 'y'.repeat(40000) })),
          settle(shell.invoke('get_system_gpus', new Uint8Array(4))),
          settle(shell.invoke('get_system_gpus', {})),
        ]).then((r) => { base.remove(); done(r); }, (e) => { base.remove(); done(String(e)); });`, port);
      assert.deepEqual(r, [['ok', GPUS], ['ok', GPUS], ['ok', GPUS], ['ok', GPUS]]);
      assert.deepEqual(seen, []);
    } finally {
      listener.close();
    }
  });

  it('refuses a Blob, File or form body posted with the token, whatever type it declares, and keeps running', async () => {
    const token = await bridgeToken(app);
    const r = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const token = arguments[0];
      const form = new FormData();
      form.append('a', new Blob(['{}']));
      const bodies = [
        new Blob(['{}']),
        new File(['{}'], 'a.json'),
        new File(['{}'], 'a.txt', { type: 'text/plain;charset=UTF-8' }),
        new Blob(['x'.repeat(100000)], { type: 'text/plain' }),
        form,
      ];
      const post = (body, extra) => fetch('/__bridge__', { method: 'POST', body, headers: { 'X-Bridge-Command': 'get_system_gpus',
        'X-Bridge-Token': token, 'X-Bridge-Payload': 'text', ...extra } })
        .then(async (res) => [res.headers.get('X-Bridge-Outcome'), await res.text()], (e) => String(e));
      Promise.all([
        ...bodies.map((body) => post(body, { 'Content-Type': 'text/plain;charset=UTF-8' })),
        ...bodies.map((body) => post(body, { 'X-Bridge-Body-Key': 'data', 'X-Bridge-Args': '%7B%7D',
          'Content-Type': 'text/plain;charset=UTF-8' })),
        post('{}', {}),
      ]).then(done, (e) => done(String(e)));`, token);
    assert.equal(r.length, 11);
    for (const answer of r) assert.equal(answer[0], 'error', JSON.stringify(answer));
    // The program is still there, and the bridge's own large calls still go through.
    await alive();
    assert.deepEqual(await invoke(app.driver, 'get_system_gpus', { big: 'x'.repeat(70000) }), { ok: true, value: GPUS });
  });
});
