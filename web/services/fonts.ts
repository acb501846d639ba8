// Fonts: the installed font files registered as web fonts, the cloud font
// catalogue and the download of a cloud font into the font folder.
import type { Invoke } from '../bridge/commands';
import { isRecord } from '../model/helpers';
import { fontFileOfPath, isCatalogueFileName } from '../model/names';

/** The family an installed font file registers: its file name up to the first ".", or "Unknown". */
export function fontFamilyOf(path: string): string {
  const file = fontFileOfPath(path);
  const dot = file.indexOf('.');
  const family = dot === -1 ? file : file.slice(0, dot);
  return family || 'Unknown';
}

/** A family name as a tile shows it: "_" as spaces. */
export function fontLabel(family: string): string {
  return family.replaceAll('_', ' ');
}

/** The extension of a font path in capitals (the text after its last "."). */
export function fontExtensionLabel(path: string): string {
  return path.slice(path.lastIndexOf('.') + 1).toUpperCase();
}

/** A text as a CSS string literal: quotes, backslashes and line breaks escaped. */
export function cssString(text: string): string {
  return '"' + text.replace(/[\\"]/g, '\\$&').replace(/[\n\r\f]/g, (c) => '\\' + c.charCodeAt(0).toString(16) + ' ') + '"';
}

/** A font-face source for a URL, quoted. */
export function cssUrl(url: string): string {
  return 'url(' + cssString(url) + ')';
}

/** One entry of the cloud font catalogue, as the page uses it. */
export interface CloudFont {
  id: string;
  file: string;
}

/**
 * The usable entries of a catalogue answer: its `fonts` list, keeping the
 * entries with a plain `file` name. Anything malformed gives no entries.
 */
export function cloudFontsOf(catalogue: unknown): CloudFont[] {
  if (!isRecord(catalogue) || !Array.isArray(catalogue.fonts)) return [];
  const out: CloudFont[] = [];
  for (const e of catalogue.fonts) {
    if (!isRecord(e) || typeof e.file !== 'string' || !isCatalogueFileName(e.file)) continue;
    const id = typeof e.id === 'string' || typeof e.id === 'number' ? String(e.id) : e.file;
    out.push({ id, file: e.file });
  }
  return out;
}

/** A cloud font's name: its file up to the first ".". */
export function cloudBaseName(file: string): string {
  const dot = file.indexOf('.');
  return dot === -1 ? file : file.slice(0, dot);
}

/** The family a cloud font's preview is registered under. */
export function previewFamily(file: string): string {
  return cloudBaseName(file) + '_preview';
}

/** The cloud fonts whose file is found in no installed font path. */
export function cloudFontsToShow(cloud: readonly CloudFont[], installed: readonly string[]): CloudFont[] {
  return cloud.filter((f) => !installed.some((p) => p.includes(f.file)));
}

/** Where a cloud font file lies on the maker's service. */
export function cloudFontUrl(baseUrl: string, file: string): string {
  return baseUrl + '/assets/fonts/' + encodeURIComponent(file);
}

/** The font folder of a settings folder, or null when none is stored. */
function fontsFolder(settingsFolder: string | null): string | null {
  return settingsFolder ? settingsFolder + '/fonts' : null;
}

/** The download of a cloud font: from where to where; null when it must not happen. */
export function fontDownloadPlan(
  settingsFolder: string | null,
  file: string,
  baseUrl: string,
): { url: string; path: string } | null {
  const folder = fontsFolder(settingsFolder);
  if (!folder || !isCatalogueFileName(file)) return null;
  return { url: cloudFontUrl(baseUrl, file), path: folder + '/' + file };
}

export interface FontDeps {
  settingsFolder(): string | null;
  invoke: Invoke;
  convertFileSrc(path: string): string;
  setAvailableFonts(paths: string[]): void;
  /** Loads a web font of that family from that CSS source and adds it to the document. */
  registerFont(family: string, source: string): Promise<void>;
  log(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

/** Lists the installed fonts and registers each as a web font. */
export async function loadSystemFonts(deps: FontDeps): Promise<void> {
  const folder = fontsFolder(deps.settingsFolder());
  if (!folder) return;
  let paths: string[];
  try {
    paths = await deps.invoke('list_fonts', { fontsPath: folder });
  } catch (err) {
    deps.error(err);
    return;
  }
  deps.setAvailableFonts(paths);
  await Promise.all(
    paths.map(async (p) => {
      const family = fontFamilyOf(p);
      try {
        await deps.registerFont(family, cssUrl(deps.convertFileSrc(p)));
      } catch (err) {
        deps.error('Erro ao carregar fonte:', family, err);
      }
    }),
  );
}

/**
 * The web fonts of the page, each family and source loaded and added once:
 * the font folder is listed again for every project opened, and a face added
 * again stays beside the first: the page's set of faces grew by every
 * installed font at each opening.
 * A face that failed to load is tried again the next time it is asked for.
 */
export class PageFonts {
  private readonly faces = new Map<string, Promise<void>>();

  constructor(private readonly load: (family: string, source: string) => Promise<void>) {}

  readonly register = (family: string, source: string): Promise<void> => {
    const key = JSON.stringify([family, source]);
    let face = this.faces.get(key);
    if (!face) {
      face = this.load(family, source);
      this.faces.set(key, face);
      face.catch(() => this.faces.delete(key));
    }
    return face;
  };
}

export interface DownloadDeps {
  settingsFolder(): string | null;
  baseUrl: string;
  invoke: Invoke;
  setProgress(file: string, percent: number): void;
  loadSystemFonts(): Promise<void>;
  error(...args: unknown[]): void;
}

/** Downloads a cloud font into the font folder and lists the fonts again. */
export async function downloadCloudFont(deps: DownloadDeps, file: string): Promise<void> {
  const plan = fontDownloadPlan(deps.settingsFolder(), file, deps.baseUrl);
  if (!plan) return;
  deps.setProgress(file, 10);
  try {
    await deps.invoke('download_font_file', plan);
  } catch (err) {
    deps.error('Download failed', err);
    deps.setProgress(file, 0);
    return;
  }
  deps.setProgress(file, 100);
  await deps.loadSystemFonts();
}
