// The Text tab: installed fonts to drag onto the timeline, and the cloud
// fonts not installed yet, each with its download button.
import { Download, Type } from 'lucide-react';
import { useEffect } from 'react';
import { invoke } from '../bridge/commands';
import { useEditor } from '../editor/store';
import { textTileDrag, writeDrag } from '../model/drag';
import { folderLeafName } from '../model/settingsPaths';
import {
  cloudBaseName,
  cloudFontsOf,
  cloudFontsToShow,
  cloudFontUrl,
  cssString,
  cssUrl,
  fontExtensionLabel,
  fontFamilyOf,
  fontLabel,
  previewFamily,
} from '../services/fonts';
import type { CloudFont } from '../services/fonts';
import { CONTENT_SERVICE_BASE_URL, downloadFont } from '../services/library';

/** Registers the preview faces of the given cloud fonts (through the FontFace API: no CSS text is built). */
function CloudFontFaces({ fonts }: { fonts: readonly CloudFont[] }) {
  const files = fonts.map((f) => f.file).join('\n');
  useEffect(() => {
    const faces = fonts.map(
      (f) => new FontFace(previewFamily(f.file), cssUrl(cloudFontUrl(CONTENT_SERVICE_BASE_URL, f.file)), { display: 'swap' }),
    );
    for (const face of faces) {
      document.fonts.add(face);
      face.load().catch(() => {});
    }
    return () => {
      for (const face of faces) document.fonts.delete(face);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [files]);
  return null;
}

/** Where fonts go: the fonts folder inside the program's settings folder. */
const NO_FONTS_HINT = ` Download and put in subfolder fonts in ${folderLeafName('settings')} (check  the configurations) `;

export interface CloudFontState {
  cloudFonts: CloudFont[];
  setCloudFonts(fonts: CloudFont[]): void;
  /** Download progress in percent by font file (missing = 0). */
  progress: Record<string, number>;
  setProgress(file: string, percent: number): void;
}

export function TextTab({ cloudFonts, setCloudFonts, progress, setProgress }: CloudFontState) {
  const availableFonts = useEditor((s) => s.availableFonts);

  // The catalogue is asked for each time the tab opens.
  useEffect(() => {
    console.log('fazendo o fetch ...');
    invoke('fetch_cloud_fonts').then(
      (catalogue) => {
        const fonts = cloudFontsOf(catalogue);
        setCloudFonts(fonts);
        console.log('cloud fonts:', fonts, 'installed fonts:', availableFonts);
      },
      (err) => console.error('Error fetching cloud fonts:', err),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const cloudShown = cloudFontsToShow(cloudFonts, availableFonts);

  if (availableFonts.length === 0 && cloudShown.length === 0) {
    return (
      <div data-testid="fonts-empty" className="flex flex-1 flex-col items-center justify-center gap-3 p-6 text-center">
        <div className="flex h-16 w-16 items-center justify-center rounded-full bg-zinc-800 text-zinc-500">
          <Type size={24} />
        </div>
        <div className="text-xs font-bold uppercase text-zinc-400">Text No Fonts </div>
        <div className="text-[10px] uppercase text-zinc-600">
          {NO_FONTS_HINT}
        </div>
      </div>
    );
  }

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto p-4">
      {availableFonts.map((path) => {
        const family = fontFamilyOf(path);
        return (
          <div
            key={path}
            data-testid="font-tile"
            data-family={family}
            draggable
            onDragStart={(e) => writeDrag(e.dataTransfer, textTileDrag(family, path))}
            className="flex h-[85px] shrink-0 cursor-grab flex-col justify-between rounded-lg border border-white/5 bg-white/[0.02] p-3 hover:border-cyan-500/40"
          >
            <div className="truncate text-white" style={{ fontFamily: cssString(family), fontSize: 'clamp(12px, 4vw, 20px)' }}>
              {fontLabel(family)}
            </div>
            <div className="flex items-center justify-between border-t border-white/5 pt-1.5 text-[7px] uppercase text-zinc-500">
              <span>{fontExtensionLabel(path)}</span>
              <Type size={10} />
            </div>
          </div>
        );
      })}
      {cloudShown.map((font) => {
        const pct = progress[font.file] ?? 0;
        return (
          <div
            key={font.id}
            data-testid="cloud-font-tile"
            data-file={font.file}
            className="group relative flex h-[85px] shrink-0 flex-col justify-between overflow-hidden rounded-lg border border-dashed border-white/10 p-3"
          >
            <CloudFontFaces fonts={[font]} />
            <div
              className="truncate text-zinc-400 group-hover:text-zinc-200"
              style={{ fontFamily: `${cssString(previewFamily(font.file))}, sans-serif`, fontSize: 'clamp(12px, 4vw, 20px)' }}
            >
              {fontLabel(cloudBaseName(font.file))}
            </div>
            <div className="flex items-center justify-end border-t border-white/5 pt-1.5">
              <button
                type="button"
                data-testid="cloud-font-download"
                onClick={() => void downloadFont(font.file, setProgress)}
                className="text-zinc-500 hover:text-cyan-400"
              >
                <Download size={12} />
              </button>
            </div>
            {pct > 0 && (
              <div
                data-testid="cloud-font-progress"
                className="absolute bottom-0 left-0 h-0.5 bg-cyan-400 shadow-[0_0_8px_rgba(34,211,238,0.8)] transition-all"
                style={{ width: `${pct}%` }}
              />
            )}
          </div>
        );
      })}
    </div>
  );
}
