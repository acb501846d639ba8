// The media library and the source monitor, driven through the real program:
// generated media in a project's videos folder, the cards with their
// thumbnails and lengths, search, renaming on disk, importing through the
// real GTK open dialog and by a desktop drop, the source monitor's picture,
// sound and marks, and a cloud font downloaded from a stand-in of the
// maker's web service.
//
// The cloud font journey needs a build configured with
// -DCONTENT_SERVICE_BASE_URL=http://127.0.0.1:PORT; it is skipped for a
// build that points elsewhere.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { byId, clickEl, dragFileFromDesktop as dragFromDesktop, openFromManager, standInPort, toastText } from './fixtures.mjs';
import { answerDialog, reloadPage, startApp, waitFor, xdo } from './harness.mjs';

const PORT = standInPort();

const js = (driver, body, ...args) => driver.executeScript(body, ...args);

function ffmpeg(...args) {
  execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-y', ...args]);
}

// A 3-s video with sound, a 2-s tone and a still picture.
function makeMedia(dir) {
  fs.mkdirSync(dir, { recursive: true });
  ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25:duration=3', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=3',
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', path.join(dir, 'clip.mp4'));
  ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=660:duration=2', path.join(dir, 'tone.mp3'));
  ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=200x100', '-frames:v', '1', path.join(dir, 'still.png'));
}

async function configure(app) {
  const settings = path.join(app.home, 'cfg', 'reelmint_settings');
  const workspace = path.join(app.home, 'media', 'project_reelmint');
  for (const d of ['effects', 'transitions', 'fonts', 'presets']) fs.mkdirSync(path.join(settings, d), { recursive: true });
  fs.mkdirSync(workspace, { recursive: true });
  fs.writeFileSync(path.join(settings, 'reelmint_settings.json'), JSON.stringify({ workspace, gpu: null, shortcuts: '' }));
  await js(app.driver, 'localStorage.setItem("reelmint_settings_folder", arguments[0]);', settings);
  return { settings, workspace };
}

function writeProject(workspace, name) {
  const dir = path.join(workspace, name);
  fs.mkdirSync(path.join(dir, 'exports'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'projectConfig.json'), JSON.stringify(
    { name, width: 1920, height: 1080, fps: 24, backgroundColor: '#000000', sampleRate: 48000 }));
  makeMedia(path.join(dir, 'videos'));
  return dir;
}

async function reload(app) {
  await reloadPage(app.driver);
}

const openProject = (app, dir) => openFromManager(app.driver, dir, { shown: 'asset-browser', reload: false });

// name -> {type, duration badge, thumbnail loaded, spinner}
function cards(driver) {
  return js(driver, `
    const out = {};
    for (const c of document.querySelectorAll('[data-testid=asset-card]')) {
      const img = c.querySelector('[data-testid=asset-thumbnail]');
      const badge = c.querySelector('[data-testid=asset-duration]');
      out[c.dataset.name] = {
        type: c.dataset.type,
        selected: c.dataset.selected === 'true',
        badge: badge ? badge.textContent : null,
        picture: img ? (img.complete && img.naturalWidth > 0 ? img.naturalWidth + 'x' + img.naturalHeight : 'loading') : null,
        spinner: !!c.querySelector('[data-testid=asset-spinner]'),
      };
    }
    return out;`);
}

function cardEl(driver, name) {
  return waitFor(`the card of ${name}`, () => js(driver,
    'return Array.from(document.querySelectorAll("[data-testid=asset-card]")).find((c) => c.dataset.name === arguments[0]) || null;', name));
}

const chooseFileInGtkDialog = (file) => answerDialog('Open File', [{ key: 'ctrl+l' }, { type: file, wait: 400 }, { key: 'Return' }]);

// Edits a card's name as a user does: the field selected, the text typed
// with real key presses, Return.
async function editName(driver, name, text) {
  const card = await cardEl(driver, name);
  await js(driver, `const i = arguments[0].querySelector('[data-testid=asset-name-input]');
    i.scrollIntoView({ block: 'center' }); i.focus(); i.select();`, card);
  xdo('type', '--delay', '10', text);
  xdo('key', 'Return');
}

describe('media library', () => {
  let app;
  let project;
  let folders;
  before(async () => {
    app = await startApp();
    folders = await configure(app);
    project = writeProject(folders.workspace, 'Library');
    await reload(app);
    await openProject(app, project);
  });
  after(async () => { await app?.stop(); });

  it('shows every file of the project with its thumbnail and length once probed', async () => {
    const shown = await waitFor('every card probed', async () => {
      const c = await cards(app.driver);
      return c['clip.mp4']?.picture?.includes('x') && c['still.png']?.picture?.includes('x') && c['tone.mp3']?.badge ? c : null;
    });
    assert.match(shown['tone.mp3'].badge, /^00:02\.0\d$/);
    assert.deepEqual(shown, {
      'clip.mp4': { type: 'video', selected: false, badge: '00:03.00', picture: '320x240', spinner: false },
      'tone.mp3': { type: 'audio', selected: false, badge: shown['tone.mp3'].badge, picture: null, spinner: false },
      'still.png': { type: 'image', selected: false, badge: null, picture: '200x100', spinner: false },
    });
    assert.ok(fs.existsSync(path.join(project, 'thumbnails', 'clip.mp4-2.png')));
    assert.ok(fs.existsSync(path.join(project, 'extracted_audios', 'clip.mp3')));
  });

  it('narrows the grid by name or kind and clears the search', async () => {
    const search = await byId(app.driver, 'asset-search');
    await search.sendKeys('AUDIO');
    await waitFor('only the audio card', async () => Object.keys(await cards(app.driver)).join() === 'tone.mp3');
    await search.clear();
    await search.sendKeys('zzz');
    await waitFor('the empty grid', async () => (await js(app.driver,
      'return document.querySelector("[data-testid=asset-grid]").textContent;')).includes('No assets found_'));
    await clickEl(app.driver, await byId(app.driver, 'asset-search-clear'), 'the clear button');
    await waitFor('all cards again', async () => Object.keys(await cards(app.driver)).length === 3);
  });

  it('renames a file in place, on disk too', async () => {
    await editName(app.driver, 'still.png', '  picture.png  ');
    await waitFor('the renamed file', () => fs.existsSync(path.join(project, 'videos', 'picture.png')));
    assert.equal(fs.existsSync(path.join(project, 'videos', 'still.png')), false);
    await waitFor('the renamed card', async () => (await cards(app.driver))['picture.png']);
    await waitFor('the toast', async () => (await toastText(app.driver)) === 'Asset renamed');

    // Refused: a name with a folder in it.
    await editName(app.driver, 'picture.png', '../out.png');
    await waitFor('the refusal', async () => (await toastText(app.driver)) === 'Error renaming file');
    assert.ok(fs.existsSync(path.join(project, 'videos', 'picture.png')));
    assert.equal(fs.existsSync(path.join(project, 'out.png')), false);
  });

  it('undoes and redoes a rename on disk too; a rename back that fails changes nothing', async () => {
    const videos = path.join(project, 'videos');
    await editName(app.driver, 'picture.png', 'pic2.png');
    await waitFor('the renamed file', () => fs.existsSync(path.join(videos, 'pic2.png')));
    await waitFor('the rename toast', async () => (await toastText(app.driver)) === 'Asset renamed');
    xdo('key', 'ctrl+z');
    await waitFor('the old name on disk', () => fs.existsSync(path.join(videos, 'picture.png')) && !fs.existsSync(path.join(videos, 'pic2.png')));
    await waitFor('the old name on the card', async () => (await cards(app.driver))['picture.png']);
    xdo('key', 'ctrl+shift+z');
    await waitFor('the new name on disk again', () => fs.existsSync(path.join(videos, 'pic2.png')) && !fs.existsSync(path.join(videos, 'picture.png')));
    await waitFor('the new name on the card again', async () => (await cards(app.driver))['pic2.png']);

    // The file goes away behind the program's back: the undo cannot rename it.
    const away = path.join(app.home, 'pic2.png');
    fs.renameSync(path.join(videos, 'pic2.png'), away);
    try {
      xdo('key', 'ctrl+z');
      await waitFor('the rename error', async () => (await toastText(app.driver)) === 'Error renaming file');
      assert.deepEqual(Object.keys(await cards(app.driver)).filter((n) => n.startsWith('pic')), ['pic2.png']);
      assert.equal(fs.existsSync(path.join(videos, 'picture.png')), false);
    } finally {
      fs.renameSync(away, path.join(videos, 'pic2.png'));
    }
  });

  it('imports a file chosen in the real open dialog', async () => {
    const outside = path.join(app.home, 'incoming');
    fs.mkdirSync(outside, { recursive: true });
    ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=330:duration=1', path.join(outside, 'chosen.wav'));
    await clickEl(app.driver, await byId(app.driver, 'import-media'), 'the import tile');
    await chooseFileInGtkDialog(path.join(outside, 'chosen.wav'));
    await waitFor('the copy in videos', () => fs.existsSync(path.join(project, 'videos', 'chosen.wav')));
    await waitFor('the success toast', async () => (await toastText(app.driver)) === '1 asset(s) imported');
    await waitFor('the probed card', async () => (await cards(app.driver))['chosen.wav']?.badge === '00:01.00');
    assert.equal(await js(app.driver, 'return localStorage.getItem("reelmint_last_import_folder");'), outside);
  });

  it('shows the new file when one is imported over another of the same name', async () => {
    const first = path.join(app.home, 'incoming', 'same.mp4');
    const second = path.join(app.home, 'incoming', 'v2', 'same.mp4');
    fs.mkdirSync(path.dirname(second), { recursive: true });
    for (const [file, seconds, hz, size] of [[first, 3, 440, '320x240'], [second, 6, 880, '160x120']]) {
      ffmpeg('-f', 'lavfi', '-i', `testsrc=size=${size}:rate=25:duration=${seconds}`, '-f', 'lavfi', '-i', `sine=frequency=${hz}:duration=${seconds}`,
        '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', file);
    }
    const picture = () => js(app.driver, `const c = Array.from(document.querySelectorAll('[data-testid=asset-card]')).find((e) => e.dataset.name === 'same.mp4');
      const img = c && c.querySelector('[data-testid=asset-thumbnail]'); return img ? img.getAttribute('src') : null;`);
    await clickEl(app.driver, await byId(app.driver, 'import-media'), 'the import tile');
    await chooseFileInGtkDialog(first);
    await waitFor('the first file probed', async () => (await cards(app.driver))['same.mp4']?.badge === '00:03.00' && (await picture()));
    const before = await picture();

    await clickEl(app.driver, await byId(app.driver, 'import-media'), 'the import tile');
    await chooseFileInGtkDialog(second);
    await waitFor('the new length', async () => (await cards(app.driver))['same.mp4']?.badge === '00:06.00');
    const after = await waitFor('a new picture address', async () => ((await picture()) !== before ? picture() : null));
    // Each copy into the project counts: the second import is the file's second version.
    assert.match(before, /\.png\?v=1\?/);
    assert.match(after, /\.png\?v=2\?/);
    assert.equal(Object.keys(await cards(app.driver)).filter((n) => n === 'same.mp4').length, 1);

    // The source monitor knows the new length: the middle of the bar is 3 s.
    await clickEl(app.driver, await cardEl(app.driver, 'same.mp4'), 'the card');
    const scrub = await byId(app.driver, 'source-scrub');
    await waitFor('the clock at 3 s', async () => {
      await app.driver.actions().move({ origin: scrub }).click().perform();
      const t = await js(app.driver, 'return document.querySelector("[data-testid=source-clock]").textContent;');
      return Math.abs(parseFloat(t) - 3) < 0.1;
    });
  });

  it('imports a file dropped from the desktop outside the timeline', async () => {
    const file = path.join(app.home, 'dropped clip.png');
    ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=64x48', '-frames:v', '1', file);
    await dragFromDesktop(app.driver, file, 150, 300);
    await waitFor('the dropped copy', () => fs.existsSync(path.join(project, 'videos', 'dropped clip.png')));
    await waitFor('the dropped card', async () => (await cards(app.driver))['dropped clip.png']?.picture === '64x48');
    await waitFor('the drop toast', async () => (await toastText(app.driver)) === 'Assets imported');
  });

  it('says so when a dropped file cannot be copied', async () => {
    const link = path.join(app.home, 'dangling.png');
    fs.symlinkSync(path.join(app.home, 'gone', 'nothing.png'), link);
    await dragFromDesktop(app.driver, link, 150, 300);
    await waitFor('the error toast', async () => (await toastText(app.driver)) === 'Error selecting or reading file');
    assert.equal(fs.existsSync(path.join(project, 'videos', 'dangling.png')), false);
  });

  it('shows a still sign on the card of a file whose probe found no picture', async () => {
    fs.writeFileSync(path.join(project, 'videos', 'empty.mp4'), '');
    // A drop reads the list anew.
    await dragFromDesktop(app.driver, path.join(app.home, 'dropped clip.png'), 150, 300);
    await waitFor('the still sign', () => js(app.driver, `
      const c = Array.from(document.querySelectorAll('[data-testid=asset-card]')).find((e) => e.dataset.name === 'empty.mp4');
      return !!c && !!c.querySelector('[data-testid=asset-placeholder]') && !c.querySelector('[data-testid=asset-spinner]');`));
  });

  it('puts a file dropped onto the empty timeline on a track of its own', async () => {
    const file = path.join(app.home, 'inside.png');
    ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=64x48', '-frames:v', '1', file);
    const r = await js(app.driver, `const r = document.querySelector('[data-testid=timeline-scroll]').getBoundingClientRect();
      return [Math.round(r.left + 400), Math.round(r.top + r.height / 2)];`);
    await dragFromDesktop(app.driver, file, r[0], r[1]);
    await waitFor('the dropped copy', () => fs.existsSync(path.join(project, 'videos', 'inside.png')));
    const doc = await waitFor('a snapshot with the new clip', () => {
      const snaps = fs.readdirSync(project).filter((n) => /^main\d+\.project$/.test(n)).sort();
      if (!snaps.length) return null;
      const d = JSON.parse(fs.readFileSync(path.join(project, snaps[snaps.length - 1]), 'utf8'));
      return d.clips.some((c) => c.name === 'inside.png') ? d : null;
    });
    const clip = doc.clips.find((c) => c.name === 'inside.png');
    assert.equal(clip.type, 'video');
    assert.ok(doc.tracks.some((t) => t.id === clip.trackId && t.type === 'video'));
    assert.ok(doc.assets.some((a) => a.name === 'inside.png'));
  });

  it('follows the pointer with the library\'s and the source monitor\'s edges, within their limits', async () => {
    const widthOf = (id) => js(app.driver, 'return document.querySelector(`[data-testid="${arguments[0]}"]`).getBoundingClientRect().width;', id);
    const drag = async (handle, x) => {
      await app.driver.actions().move({ origin: await byId(app.driver, handle) }).press().move({ x, y: 400 }).release().perform();
    };
    const right = (await js(app.driver, 'return window.innerWidth;')) - 2;
    assert.ok(right > 600, `window ${right} px wide`);
    await drag('sidebar-resize-handle', right);
    await waitFor('the widest library', async () => (await widthOf('asset-browser')) === 500);
    await drag('sidebar-resize-handle', 256);
    await waitFor('the library at 256 px', async () => (await widthOf('asset-browser')) === 256);
    await drag('source-width-handle', 300);
    await waitFor('the narrowest monitor', async () => (await widthOf('source-monitor')) === 200);
    await drag('source-width-handle', 1000);
    await waitFor('the widest monitor', async () => (await widthOf('source-monitor')) === 600);
    assert.equal(await js(app.driver, 'return document.body.style.cursor;'), 'default');
  });

  it('opens a video in the source monitor: picture, sound from the media server, marks', async () => {
    await clickEl(app.driver, await cardEl(app.driver, 'clip.mp4'), 'the video card');
    await waitFor('the selected card', async () => (await cards(app.driver))['clip.mp4'].selected);
    const canvas = await byId(app.driver, 'source-canvas');
    const drawn = await waitFor('the first picture', () => js(app.driver, `
      const c = arguments[0];
      if (!c.dataset.frame) return null;
      const px = c.getContext('2d').getImageData(c.width / 2, c.height / 2, 1, 1).data;
      return [c.width, c.height, px[0] + px[1] + px[2] > 0];`, canvas));
    assert.deepEqual(drawn, [320, 240, true]);

    const audio = await byId(app.driver, 'source-audio');
    const expected = 'http://127.0.0.1:1234/' + encodeURIComponent(path.join(project, 'extracted_audios', 'clip.mp3'));
    assert.equal(await js(app.driver, 'return arguments[0].src;', audio), expected);
    // The endpoint answers byte ranges: the element can seek in the file.
    await waitFor('the sound to be seekable', () => js(app.driver,
      'const a = arguments[0]; return a.readyState >= 1 && a.seekable.length > 0 && a.seekable.end(0) > 2.5;', audio));

    // Space over the panel plays; I and O mark the element's time.
    const monitor = await byId(app.driver, 'source-monitor');
    await app.driver.actions().move({ origin: monitor }).perform();
    xdo('key', 'space');
    await waitFor('the sound to play', () => js(app.driver, 'return !arguments[0].paused && arguments[0].currentTime > 0.3;', audio));
    xdo('key', 'i');
    // O once the sound has played on for more than 0.3 s after the IN mark.
    const inMark = await waitFor('the IN mark', async () => {
      const m = /IN: ([\d.]+)s/.exec(await js(app.driver, 'return document.querySelector("[data-testid=source-in]").textContent;'));
      return m && Number(m[1]) > 0 ? Number(m[1]) : null;
    });
    await waitFor('the sound past the IN mark', () => js(app.driver, 'return arguments[0].currentTime > arguments[1] + 0.35;', audio, inMark));
    xdo('key', 'O');
    xdo('key', 'space');
    await waitFor('the pause', () => js(app.driver, 'return arguments[0].paused;', audio));
    const marks = await js(app.driver, `return [document.querySelector('[data-testid=source-in]').textContent,
      document.querySelector('[data-testid=source-out]').textContent];`);
    const inAt = Number(/IN: ([\d.]+)s/.exec(marks[0])[1]);
    const outAt = Number(/OUT: ([\d.]+)s/.exec(marks[1])[1]);
    assert.ok(inAt > 0.2 && outAt > inAt + 0.3, `marks ${marks}`);

    // A click at the middle of the scrub bar moves the clock to half the length.
    const scrub = await byId(app.driver, 'source-scrub');
    await app.driver.actions().move({ origin: scrub }).click().perform();
    await waitFor('the clock at 1.5 s', async () => {
      const t = await js(app.driver, 'return document.querySelector("[data-testid=source-clock]").textContent;');
      return Math.abs(parseFloat(t) - 1.5) < 0.1;
    });
  });
});

describe('cloud fonts', { skip: PORT ? false : 'the program is not built against a service on 127.0.0.1' }, () => {
  let app;
  let service;
  let folders;
  const fontBytes = fs.existsSync('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')
    ? fs.readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')
    : Buffer.from('not really a font');
  before(async () => {
    const requests = [];
    const server = http.createServer((req, res) => {
      requests.push(req.url);
      if (req.url === '/fonts.json') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ fonts: [{ id: 'a', file: 'Stand_In.ttf' }, { id: 'b', file: '../Escape.ttf' }] }));
      } else if (req.url === '/assets/fonts/Stand_In.ttf') {
        res.writeHead(200, { 'Content-Type': 'font/ttf', 'Access-Control-Allow-Origin': '*' });
        res.end(fontBytes);
      } else {
        res.writeHead(404);
        res.end();
      }
    });
    await new Promise((resolve) => server.listen(PORT, '127.0.0.1', resolve));
    service = { requests, close: () => new Promise((r) => server.close(r)) };
    app = await startApp();
    folders = await configure(app);
    const project = writeProject(folders.workspace, 'Fonts');
    await reload(app);
    await openProject(app, project);
  });
  after(async () => {
    await app?.stop();
    await service?.close();
  });

  it('lists the cloud fonts with plain file names and downloads one into the font folder', async () => {
    await clickEl(app.driver, await byId(app.driver, 'library-tab-Text'), 'the Text tab');
    const tiles = await waitFor('the cloud tile', async () => {
      const files = await js(app.driver,
        'return Array.from(document.querySelectorAll("[data-testid=cloud-font-tile]")).map((t) => t.dataset.file);');
      return files.length ? files : null;
    });
    assert.deepEqual(tiles, ['Stand_In.ttf']);
    assert.equal((await js(app.driver, 'return document.querySelector("[data-testid=cloud-font-tile]").textContent;')).trim(), 'Stand In');

    await clickEl(app.driver, await byId(app.driver, 'cloud-font-download'), 'the download button');
    const target = path.join(folders.settings, 'fonts', 'Stand_In.ttf');
    await waitFor('the downloaded font', () => fs.existsSync(target) && fs.statSync(target).size === fontBytes.length);
    assert.ok(fs.readFileSync(target).equals(fontBytes));
    await waitFor('the installed tile', () => js(app.driver,
      'return !!document.querySelector("[data-testid=font-tile][data-family=Stand_In]") && !document.querySelector("[data-testid=cloud-font-tile]");'));
    assert.ok(!service.requests.some((u) => u.includes('Escape')));
  });
});
