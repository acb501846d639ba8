import { describe, expect, it, vi } from 'vitest';
import { forwardingInvoke } from '../bridge/commands';
import {
  cloudBaseName,
  cloudFontsOf,
  cloudFontsToShow,
  cssString,
  cssUrl,
  downloadCloudFont,
  fontDownloadPlan,
  fontExtensionLabel,
  fontFamilyOf,
  fontLabel,
  loadSystemFonts,
  PageFonts,
  previewFamily,
} from './fonts';
import type { DownloadDeps, FontDeps } from './fonts';

describe('installed font names', () => {
  it.each([
    ['/s/fonts/My_Font.Bold.ttf', 'My_Font', 'My Font', 'TTF'],
    ['/s/fonts/Title.TTF', 'Title', 'Title', 'TTF'],
    ['C:\\fonts\\Mono.otf', 'Mono', 'Mono', 'OTF'],
    ['/s/fonts/.ttf', 'Unknown', 'Unknown', 'TTF'],
    ['/s/fonts/Plain', 'Plain', 'Plain', '/S/FONTS/PLAIN'],
  ])('%j: family %j, tile %j, extension %j', (path, family, label, ext) => {
    expect(fontFamilyOf(path)).toBe(family);
    expect(fontLabel(family)).toBe(label);
    expect(fontExtensionLabel(path)).toBe(ext);
  });

  it.each([
    ['plain', '"plain"'],
    ['a"b', '"a\\"b"'],
    ['a\\b', '"a\\\\b"'],
    ['x")\n}', '"x\\")\\a }"'],
  ])('CSS string of %j', (text, css) => {
    expect(cssString(text)).toBe(css);
  });

  it('quotes URLs', () => {
    expect(cssUrl('asset://localhost/%2Fa.ttf')).toBe('url("asset://localhost/%2Fa.ttf")');
  });
});

describe('cloud catalogue', () => {
  it.each([
    ['not an object', 'fonts', []],
    ['null', null, []],
    ['a list at the top', [{ file: 'A.ttf' }], []],
    ['no fonts key', { other: [] }, []],
    ['fonts not a list', { fonts: { file: 'A.ttf' } }, []],
    ['entries without a string file', { fonts: [{ id: 1 }, { file: 3 }, null, 'A.ttf'] }, []],
    ['good entries', { fonts: [{ id: 'a', file: 'A.ttf' }, { id: 7, file: 'B.otf' }, { file: 'C.ttf' }] },
      [{ id: 'a', file: 'A.ttf' }, { id: '7', file: 'B.otf' }, { id: 'C.ttf', file: 'C.ttf' }]],
    ['unsafe files are left out', { fonts: [
      { file: '../evil.ttf' }, { file: 'a/b.ttf' }, { file: 'a\\b.ttf' }, { file: '.' }, { file: '..' }, { file: '' },
      { file: 'nul\0.ttf' }, { file: 'line\n.ttf' }, { file: 'Ok Font.ttf' },
    ] }, [{ id: 'Ok Font.ttf', file: 'Ok Font.ttf' }]],
  ])('%s', (_, catalogue, fonts) => {
    expect(cloudFontsOf(catalogue)).toEqual(fonts);
  });

  it.each([
    ['Roboto.ttf', 'Roboto', 'Roboto_preview'],
    ['Open_Sans.Bold.otf', 'Open_Sans', 'Open_Sans_preview'],
    ['NoExt', 'NoExt', 'NoExt_preview'],
  ])('%j: base %j, preview %j', (file, base, preview) => {
    expect(cloudBaseName(file)).toBe(base);
    expect(previewFamily(file)).toBe(preview);
  });

  it('shows only the cloud fonts not found in an installed path', () => {
    const cloud = [{ id: '1', file: 'A.ttf' }, { id: '2', file: 'B.ttf' }, { id: '3', file: 'C.ttf' }];
    expect(cloudFontsToShow(cloud, ['/s/fonts/A.ttf', '/s/fonts/xB.ttf']).map((f) => f.file)).toEqual(['C.ttf']);
  });
});

describe('font download', () => {
  it.each([
    ['/s', 'A.ttf', { url: 'http://svc/assets/fonts/A.ttf', path: '/s/fonts/A.ttf' }],
    ['/s', 'My Font.ttf', { url: 'http://svc/assets/fonts/My%20Font.ttf', path: '/s/fonts/My Font.ttf' }],
    [null, 'A.ttf', null],
    ['', 'A.ttf', null],
    ['/s', '../A.ttf', null],
    ['/s', 'a\\b.ttf', null],
    ['/s', '..', null],
    ['/s', '.', null],
  ])('settings %j, file %j', (settings, file, plan) => {
    expect(fontDownloadPlan(settings, file, 'http://svc')).toEqual(plan);
  });

  function dl(fail: boolean, settings: string | null = '/s') {
    const progress: [string, number][] = [];
    const calls: object[] = [];
    const deps: DownloadDeps = {
      settingsFolder: () => settings,
      baseUrl: 'http://svc',
      invoke: forwardingInvoke(async (_c, args) => {
        calls.push(args as object);
        if (fail) throw 'HTTP 404';
        return null;
      }),
      setProgress: (f, p) => progress.push([f, p]),
      loadSystemFonts: vi.fn(async () => {}),
      error: vi.fn(),
    };
    return { deps, progress, calls };
  }

  it('downloads into the font folder and lists the fonts again', async () => {
    const w = dl(false);
    await downloadCloudFont(w.deps, 'A.ttf');
    expect(w.calls).toEqual([{ url: 'http://svc/assets/fonts/A.ttf', path: '/s/fonts/A.ttf' }]);
    expect(w.progress).toEqual([['A.ttf', 10], ['A.ttf', 100]]);
    expect(w.deps.loadSystemFonts).toHaveBeenCalledTimes(1);
  });

  it('a failure logs and clears the progress', async () => {
    const w = dl(true);
    await downloadCloudFont(w.deps, 'A.ttf');
    expect(w.progress).toEqual([['A.ttf', 10], ['A.ttf', 0]]);
    expect(w.deps.error).toHaveBeenCalledWith('Download failed', 'HTTP 404');
    expect(w.deps.loadSystemFonts).not.toHaveBeenCalled();
  });

  it('without a settings folder nothing is downloaded', async () => {
    const w = dl(false, null);
    await downloadCloudFont(w.deps, 'A.ttf');
    expect(w.calls).toEqual([]);
    expect(w.progress).toEqual([]);
  });
});

describe('loadSystemFonts', () => {
  function fontWorld(settings: string | null, failing: string[] = [], listFails = false) {
    const registered: [string, string][] = [];
    const calls: object[] = [];
    const set = vi.fn();
    const deps: FontDeps = {
      settingsFolder: () => settings,
      invoke: forwardingInvoke(async (_c, args) => {
        calls.push(args as object);
        if (listFails) throw 'Permission denied (os error 13)';
        return ['/s/fonts/A_B.ttf', '/s/fonts/Bad.otf', '/s/fonts/C.x.ttf'];
      }),
      convertFileSrc: (p) => 'asset://' + p,
      setAvailableFonts: set,
      registerFont: async (family, source) => {
        if (failing.includes(family)) throw new Error('bad font');
        registered.push([family, source]);
      },
      log: vi.fn(),
      error: vi.fn(),
    };
    return { deps, registered, calls, set };
  }

  it('lists the font folder and registers every family; a bad font does not stop the others', async () => {
    const w = fontWorld('/s', ['Bad']);
    await loadSystemFonts(w.deps);
    expect(w.calls).toEqual([{ fontsPath: '/s/fonts' }]);
    expect(w.set).toHaveBeenCalledWith(['/s/fonts/A_B.ttf', '/s/fonts/Bad.otf', '/s/fonts/C.x.ttf']);
    expect(w.registered).toEqual([['A_B', 'url("asset:///s/fonts/A_B.ttf")'], ['C', 'url("asset:///s/fonts/C.x.ttf")']]);
    expect(w.deps.error).toHaveBeenCalledWith('Erro ao carregar fonte:', 'Bad', expect.any(Error));
  });

  it('listing again (another project opened) adds no face twice; a face that failed is tried again', async () => {
    const w = fontWorld('/s');
    const loads: string[] = [];
    let badFails = true;
    w.deps.registerFont = new PageFonts(async (family) => {
      loads.push(family);
      if (family === 'Bad' && badFails) throw new Error('bad font');
    }).register;
    await loadSystemFonts(w.deps);
    badFails = false;
    await loadSystemFonts(w.deps);
    await loadSystemFonts(w.deps);
    expect(loads.sort()).toEqual(['A_B', 'Bad', 'Bad', 'C']);
    expect(w.deps.error).toHaveBeenCalledTimes(1);
  });

  it('without a settings folder lists nothing', async () => {
    const w = fontWorld(null);
    await loadSystemFonts(w.deps);
    expect(w.calls).toEqual([]);
    expect(w.set).not.toHaveBeenCalled();
  });

  it('a failed listing keeps the fonts as they were', async () => {
    const w = fontWorld('/s', [], true);
    await loadSystemFonts(w.deps);
    expect(w.set).not.toHaveBeenCalled();
    expect(w.deps.error).toHaveBeenCalledWith('Permission denied (os error 13)');
  });
});
