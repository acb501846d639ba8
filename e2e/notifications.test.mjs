// Announcements, the page's own look and its images, driven through the real
// program against a stand-in of the maker's web service on 127.0.0.1.
//
// The program asks the service at the base URL it was built with, so the
// announcement journeys need a build configured with
// -DCONTENT_SERVICE_BASE_URL=http://127.0.0.1:PORT; they are skipped for a
// build that points elsewhere.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { byId, clickId as click, clickSeen, standInPort } from './fixtures.mjs';
import { bridgeAnswered, frames, sleep, startApp, waitFor } from './harness.mjs';

const PORT = standInPort();

function pictureBytes() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'reelmint-pic-'));
  const file = path.join(dir, 'pic.png');
  execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=320x180',
    '-frames:v', '1', file]);
  const bytes = fs.readFileSync(file);
  fs.rmSync(dir, { recursive: true, force: true });
  return bytes;
}

// The maker's web service: the announcements document and one picture; it
// records every request.
function startService(port) {
  const picture = pictureBytes();
  const service = { messages: [], requests: [] };
  const server = http.createServer((req, res) => {
    service.requests.push({ url: req.url, agent: req.headers['user-agent'] });
    if (req.url === '/notifications.json') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ messages: service.messages }));
    } else if (req.url === '/pic.png') {
      res.writeHead(200, { 'Content-Type': 'image/png' });
      res.end(picture);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  service.close = () => new Promise((r) => server.close(r));
  service.notificationCalls = () => service.requests.filter((r) => r.url === '/notifications.json');
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(service)));
}

const js = (driver, body, ...args) => driver.executeScript(body, ...args);

function count(driver, id) {
  return js(driver, 'return document.querySelectorAll(`[data-testid="${arguments[0]}"]`).length;', id);
}

function texts(driver, id) {
  return js(driver, 'return Array.from(document.querySelectorAll(`[data-testid="${arguments[0]}"]`)).map((e) => e.textContent);', id);
}

// Clicks whatever lies at a point of the window (a backdrop's corner).
function clickCorner(driver) {
  return js(driver, 'document.elementFromPoint(5, innerHeight - 5).click();');
}

// The computed z-index of each element with one of these test ids.
function zIndexes(driver, ids) {
  return js(driver, `return Object.fromEntries(arguments[0].map((id) => {
    const e = document.querySelector('[data-testid="' + id + '"]');
    return [id, e ? getComputedStyle(e).zIndex : null];
  }));`, ids);
}

function gone(driver, id) {
  return waitFor(`${id} to go`, async () => (await count(driver, id)) === 0);
}

const BELL_STATE = `
  const b = document.querySelector('[data-testid=bell-button]');
  return { cyan: b.classList.contains('text-cyan-400'), dot: !!b.querySelector('.bg-red-500') };`;

function storedDate(driver) {
  return js(driver, 'return localStorage.getItem("reelmint_spotlight_date");');
}

const todayUtc = () => new Date().toISOString().slice(0, 10);

// A settings folder with a workspace, so the page starts on the manager
// without asking for folders.
function writeSettings(home) {
  const settings = path.join(home, 'cfg', 'reelmint_settings');
  const workspace = path.join(home, 'media', 'project_reelmint');
  fs.mkdirSync(settings, { recursive: true });
  fs.mkdirSync(workspace, { recursive: true });
  fs.writeFileSync(path.join(settings, 'reelmint_settings.json'), JSON.stringify({ workspace, gpu: null, shortcuts: '' }));
  return settings;
}

describe('announcements', { skip: PORT ? false : 'the program is not built against a service on 127.0.0.1' }, () => {
  let service;
  let home;
  let settings;
  const base = `http://127.0.0.1:${PORT}`;

  before(async () => {
    service = await startService(PORT);
    service.messages = [
      {
        id: 'v021', title: 'Version 0.2.1', type_: 'urgent', description: 'Fixes a crash on export.',
        image: `${base}/pic.png`, link: 'https://example.invalid/notes', link_text: 'Read the notes', repeat: true,
      },
      { id: 'tour', title: 'Guided tour', type_: 'update', description: 'New tutorial videos.', link: 'https://example.invalid/tour', repeat: true },
      { id: 'trap', title: 'Community', type_: null, description: 'Say hello.', link: 'javascript:alert(document.title)', link_text: 'Click', repeat: true },
    ];
  });

  after(async () => {
    await service?.close();
  });

  it('asks nothing on a first start without a settings folder', async () => {
    const app = await startApp();
    home = app.home;
    try {
      // The page asks (or not) as it starts: once it has drawn and the back
      // end has answered a later call, a request of its would be under way.
      await frames(app.driver, 2);
      await bridgeAnswered(app.driver);
      assert.equal(await storedDate(app.driver), null);
      settings = writeSettings(home);
      await js(app.driver, 'localStorage.setItem("reelmint_settings_folder", arguments[0]);', settings);
    } finally {
      await app.stop();
    }
    // Counted once the program has ended: it can ask nothing more.
    assert.equal(service.notificationCalls().length, 0);
  });

  it('shows the important announcements in the spotlight on the first start of the day', async () => {
    const app = await startApp({ home });
    const { driver } = app;
    try {
      await byId(driver, 'spotlight-card');
      const calls = service.notificationCalls();
      assert.equal(calls.length, 1, 'one request per page life');
      assert.equal(calls[0].agent, 'ReelMint-App');
      assert.equal(await storedDate(driver), todayUtc());
      assert.ok(fs.existsSync(path.join(settings, 'seen_notifications.json')));

      // first card: the urgent one, with its picture and its link
      assert.deepEqual(await texts(driver, 'spotlight-pill'), ['Urgent']);
      assert.deepEqual(await texts(driver, 'spotlight-title'), ['Version 0.2.1']);
      assert.deepEqual(await texts(driver, 'spotlight-link'), ['Read the notes']);
      assert.equal(await count(driver, 'spotlight-dot'), 2);
      assert.equal(await js(driver, 'return document.querySelector("[data-testid=spotlight-prev]").disabled;'), true);
      await waitFor('the spotlight picture', () => js(driver,
        'const i = document.querySelector("[data-testid=spotlight-image]"); return !!i && i.complete && i.naturalWidth === 320;'));

      // the second: "update", no label of its own; the plain one is not shown
      await click(driver, 'spotlight-next');
      await waitFor('the second card', async () => (await texts(driver, 'spotlight-title'))[0] === 'Guided tour');
      assert.deepEqual(await texts(driver, 'spotlight-pill'), ['Update']);
      assert.deepEqual(await texts(driver, 'spotlight-link'), ['View Details']);
      assert.equal(await count(driver, 'spotlight-image'), 0);
      assert.equal(await js(driver, 'return document.querySelector("[data-testid=spotlight-next]").disabled;'), true);

      // the dots step back; the spotlight lies above everything, its card catches clicks
      // The dots change width as the card changes: a click while they still
      // move can end on another element than it began on, and click nothing.
      await waitFor('the dots at rest', () => js(driver, `
        const w = [...document.querySelectorAll('[data-testid=spotlight-dot]')].map((d) => d.getBoundingClientRect().width);
        return w.length === 2 && w[0] === 6 && w[1] === 20;`));
      const dots = await driver.findElements({ css: '[data-testid=spotlight-dot]' });
      await clickSeen(driver, dots[0], 'the first dot');
      await waitFor('the first card again', async () => (await texts(driver, 'spotlight-title'))[0] === 'Version 0.2.1');
      const top = await js(driver, `
        const at = (x, y) => document.elementFromPoint(x, y);
        const card = document.querySelector('[data-testid=spotlight-card]');
        const r = card.getBoundingClientRect();
        return [card.contains(at(r.left + r.width / 2, r.top + r.height / 2)), at(5, innerHeight - 5).dataset.testid];`);
      assert.deepEqual(top, [true, 'spotlight-backdrop']);
      assert.deepEqual(await zIndexes(driver, ['spotlight-backdrop', 'spotlight-layer']),
        { 'spotlight-backdrop': '10000', 'spotlight-layer': '10001' });
      await click(driver, 'spotlight-title');
      // The page has taken the click (click waits for that) and drawn since.
      await frames(driver, 2);
      assert.equal(await count(driver, 'spotlight-card'), 1, 'a click inside the card keeps it');

      await click(driver, 'spotlight-close');
      await gone(driver, 'spotlight-card');
      await gone(driver, 'spotlight-backdrop');
    } finally {
      await app.stop();
    }
  });

  it('lights the bell and lists the cards in the popover', async () => {
    const app = await startApp({ home });
    const { driver } = app;
    try {
      await waitFor('the bell to light', async () => (await js(driver, BELL_STATE)).dot);
      assert.deepEqual(await js(driver, BELL_STATE), { cyan: true, dot: true });
      // same day: the feed fills, the spotlight stays away (it would show in
      // the same update that lights the bell)
      await frames(driver, 2);
      assert.equal(await count(driver, 'spotlight-card'), 0);
      assert.equal(await storedDate(driver), todayUtc());
      assert.equal(service.notificationCalls().length, 2);

      await click(driver, 'bell-button');
      await byId(driver, 'feed-panel');
      assert.deepEqual(await js(driver, BELL_STATE), { cyan: false, dot: false });
      assert.deepEqual(await zIndexes(driver, ['feed-backdrop', 'feed-panel']), { 'feed-backdrop': '9998', 'feed-panel': '9999' });
      const panel = await js(driver, 'return document.querySelector("[data-testid=feed-panel]").innerText;');
      assert.match(panel, /System Feed/i);
      assert.match(panel, /Reelmint \/\/ v\.0\.2 Beta/i);
      assert.deepEqual(await texts(driver, 'feed-title'), ['Version 0.2.1', 'Guided tour', 'Community']);
      const cards = await js(driver, `
        return Array.from(document.querySelectorAll('[data-testid=feed-card]')).map((c) => {
          const a = c.querySelector('[data-testid=feed-link]');
          return {
            ping: !!c.querySelector('[data-testid=feed-ping]'),
            link: a ? [a.textContent, a.getAttribute('href'), a.target, a.rel] : null,
            image: !!c.querySelector('[data-testid=feed-image]'),
          };
        });`);
      assert.deepEqual(cards, [
        { ping: true, link: ['Read the notes', 'https://example.invalid/notes', '_blank', 'noreferrer noopener'], image: true },
        { ping: true, link: ['Access', 'https://example.invalid/tour', '_blank', 'noreferrer noopener'], image: false },
        { ping: false, link: null, image: false },
      ]);
      assert.equal(await js(driver, 'return document.querySelectorAll("a[href^=javascript], a[href*=alert]").length;'), 0);

      // the backdrop closes it; the bell stays dark
      await clickCorner(driver);
      await gone(driver, 'feed-panel');
      assert.deepEqual(await js(driver, BELL_STATE), { cyan: false, dot: false });
    } finally {
      await app.stop();
    }
  });

  it('shows "No incoming signals" when nothing new arrives, and the bell stays dark', async () => {
    service.messages = [{ id: 'once', title: 'Once', type_: 'urgent', description: 'Seen before.', repeat: false }];
    fs.writeFileSync(path.join(settings, 'seen_notifications.json'), '["once"]');
    const before = service.notificationCalls().length;
    const app = await startApp({ home });
    const { driver } = app;
    try {
      await waitFor('the request', () => service.notificationCalls().length > before);
      // An empty answer changes nothing on the page, so nothing marks that
      // the page has it: waited.
      await sleep(800);
      assert.deepEqual(await js(driver, BELL_STATE), { cyan: false, dot: false });
      await click(driver, 'bell-button');
      await byId(driver, 'feed-empty');
      assert.match(await js(driver, 'return document.querySelector("[data-testid=feed-empty]").innerText;'), /No incoming signals/i);
      assert.equal(await count(driver, 'feed-card'), 0);
      assert.equal(await count(driver, 'spotlight-card'), 0);
      await click(driver, 'feed-close');
      await gone(driver, 'feed-panel');
    } finally {
      await app.stop();
    }
  });
});

describe('page look and images', () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
  });

  it('is the page with its script and stylesheet from /assets/', async () => {
    const page = await js(app.driver, `
      const q = (s) => document.querySelector(s);
      const script = q('script[type=module]');
      const sheet = q('link[rel=stylesheet]');
      return {
        lang: document.documentElement.lang,
        charset: document.characterSet,
        icon: q('link[rel=icon]').getAttribute('href'),
        viewport: q('meta[name=viewport]').content,
        title: document.title.length > 0,
        script: [new URL(script.src).pathname.startsWith('/assets/'), script.hasAttribute('crossorigin')],
        sheet: [new URL(sheet.href).pathname.startsWith('/assets/'), sheet.hasAttribute('crossorigin')],
        root: !!document.getElementById('root'),
      };`);
    assert.deepEqual(page, {
      lang: 'en',
      charset: 'UTF-8',
      icon: '/favicon.svg',
      viewport: 'width=device-width, initial-scale=1.0',
      title: true,
      script: [true, true],
      sheet: [true, true],
      root: true,
    });
  });

  it('computes the body rule and the checkerboard, and draws the checkerboard', async () => {
    const styles = await js(app.driver, `
      const probe = document.createElement('div');
      probe.className = 'checkerboard-bg';
      document.body.appendChild(probe);
      const b = getComputedStyle(document.body);
      const c = getComputedStyle(probe);
      const out = {
        body: [b.color, b.backgroundColor, b.margin],
        checker: [c.backgroundColor, c.backgroundSize, c.backgroundPosition, c.backgroundImage.match(/linear-gradient/g).length],
      };
      probe.remove();
      return out;`);
    assert.deepEqual(styles.body, ['rgb(255, 255, 255)', 'rgb(15, 15, 15)', '0px']);
    assert.equal(styles.checker[0], 'rgb(17, 17, 17)');
    assert.match(styles.checker[1], /^8px 8px(, 8px 8px)*$/);
    assert.equal(styles.checker[2], '0px 0px, 0px 4px, 4px 4px, 4px 0px');
    assert.equal(styles.checker[3], 4);

    // the checkerboard as drawn: 4 px squares of #111 and #222
    const pixels = await js(app.driver, `
      const el = document.createElement('div');
      el.className = 'checkerboard-bg';
      el.style.cssText = 'position:fixed;left:0;top:0;width:16px;height:16px;z-index:2147483647';
      document.body.appendChild(el);
      return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));`);
    assert.equal(pixels, true);
    const png = Buffer.from(await app.driver.takeScreenshot(), 'base64');
    await js(app.driver, 'document.querySelectorAll("body > .checkerboard-bg").forEach((e) => e.remove());');
    const colours = await js(app.driver, `
      return new Promise((resolve) => {
        const img = new Image();
        img.onload = () => {
          const c = document.createElement('canvas');
          c.width = img.width; c.height = img.height;
          const g = c.getContext('2d');
          g.drawImage(img, 0, 0);
          const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
          resolve([at(1, 1), at(5, 1), at(1, 5), at(5, 5)]);
        };
        img.src = 'data:image/png;base64,' + arguments[0];
      });`, png.toString('base64'));
    const g1 = [0x11, 0x11, 0x11];
    const g2 = [0x22, 0x22, 0x22];
    assert.deepEqual(new Set(colours.map(String)), new Set([String(g1), String(g2)]));
    assert.notDeepEqual(colours[0], colours[1]);
    assert.deepEqual(colours[0], colours[3]);
  });

  it('stacks the settings dialog of a first start at its layer', async () => {
    const z = await waitFor('the settings dialog', () => js(app.driver, `
      let e = document.querySelector('[data-testid=settings-close]');
      while (e && getComputedStyle(e).position !== 'fixed') e = e.parentElement;
      return e ? getComputedStyle(e).zIndex : null;`));
    assert.equal(z, '100');
  });

  it('serves the images at their sizes and kinds', async () => {
    const images = await js(app.driver, `
      const png = (name) => fetch('/' + name).then((r) => r.arrayBuffer()).then((buf) => {
        const v = new DataView(buf);
        return [name, v.getUint32(16), v.getUint32(20), v.getUint8(24), v.getUint8(25)];
      });
      return Promise.all([
        png('logoReelMint.png'), png('icon.png'), png('logoLumaset.png'),
        fetch('/favicon.svg').then((r) => r.text()).then((t) => ['favicon.svg', /^\\s*(<\\?xml[^>]*>\\s*)?<svg[\\s>]/.test(t)]),
      ]);`);
    // [name, width, height, bit depth, colour type: 2 RGB, 6 RGBA]
    assert.deepEqual(images, [
      ['logoReelMint.png', 1050, 1024, 8, 2],
      ['icon.png', 1080, 1080, 8, 2],
      ['logoLumaset.png', 572, 558, 8, 6],
      ['favicon.svg', true],
    ]);
    const logo = await waitFor('the header logo', () => js(app.driver, `
      const i = document.querySelector('img[src="logoReelMint.png"]');
      if (!i || !i.complete || i.naturalWidth === 0) return null;
      const r = i.getBoundingClientRect();
      return [i.naturalWidth, i.naturalHeight, r.width, r.height];`));
    assert.deepEqual(logo, [1050, 1024, 40, 40]);
  });
});
