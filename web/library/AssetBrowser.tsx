// The editor's left sidebar: a rail of four tabs and the active tab's content.
import { motion } from 'framer-motion';
import { Film, Layers, Sparkles, Type } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useEditor } from '../editor/store';
import { isResizingSidebar } from '../services/panelResize';
import { EffectsTab, TransitionsTab } from './CatalogueTabs';
import type { CloudFont } from '../services/fonts';
import { listenForDesktopDrops } from '../services/library';
import { MediaTab } from './MediaTab';
import { TextTab } from './TextTab';

export type LibraryTab = 'Media' | 'Text' | 'Effects' | 'Transitions';

const TABS: { id: LibraryTab; icon: LucideIcon; active: string }[] = [
  { id: 'Media', icon: Film, active: 'bg-fuchsia-500/20 text-fuchsia-400' },
  { id: 'Text', icon: Type, active: 'bg-cyan-500/20 text-cyan-400' },
  { id: 'Effects', icon: Sparkles, active: 'bg-purple-500/20 text-purple-400' },
  { id: 'Transitions', icon: Layers, active: 'bg-blue-500/20 text-blue-400' },
];

const TAB_STEP = 56; // 40 px button + 16 px gap

/** Starts dragging the sidebar's edge: the window's handlers follow the pointer until the button is released. */
function startEdgeDrag(e: React.MouseEvent) {
  e.preventDefault();
  isResizingSidebar.current = true;
  document.body.style.cursor = 'col-resize';
}

export function AssetBrowser({ width }: { width: number }) {
  const [tab, setTab] = useState<LibraryTab>('Media');
  const [cloudFonts, setCloudFonts] = useState<CloudFont[]>([]);
  const [progress, setProgressMap] = useState<Record<string, number>>({});
  const setProgress = (file: string, percent: number) => setProgressMap((p) => ({ ...p, [file]: percent }));
  const projectPath = useEditor((s) => s.currentProjectPath);

  // Files dropped on the window, for the project open now.
  useEffect(() => (projectPath ? listenForDesktopDrops() : undefined), [projectPath]);

  const activeIndex = TABS.findIndex((t) => t.id === tab);

  return (
    <aside
      data-testid="asset-browser"
      data-tab={tab}
      style={{ width }}
      className="relative flex h-full shrink-0 select-none overflow-hidden border-r border-white/5 bg-[#09090b]"
    >
      <nav className="relative flex w-[60px] shrink-0 flex-col items-center gap-4 border-r border-white/5 pt-4">
        <motion.div
          className="absolute left-0 h-6 w-1 rounded-r bg-cyan-400"
          animate={{ top: 16 + activeIndex * TAB_STEP + 8 }}
          transition={{ type: 'spring', stiffness: 400, damping: 30 }}
        />
        {TABS.map(({ id, icon: Icon, active }) => (
          <button
            key={id}
            type="button"
            data-testid={`library-tab-${id}`}
            onClick={() => setTab(id)}
            className={`group relative flex h-10 w-10 items-center justify-center rounded-xl transition-colors ${
              tab === id ? active : 'text-zinc-500 hover:text-zinc-200'
            }`}
          >
            <Icon size={20} />
            <span className="pointer-events-none absolute left-12 z-50 whitespace-nowrap rounded bg-zinc-800 px-2 py-1 text-[10px] font-bold uppercase text-white opacity-0 group-hover:opacity-100">
              {id}
            </span>
          </button>
        ))}
      </nav>
      <div className="flex min-w-0 flex-1 flex-col">
        {tab === 'Media' && <MediaTab />}
        {tab === 'Text' && (
          <TextTab cloudFonts={cloudFonts} setCloudFonts={setCloudFonts} progress={progress} setProgress={setProgress} />
        )}
        {tab === 'Effects' && <EffectsTab />}
        {tab === 'Transitions' && <TransitionsTab />}
      </div>
      {tab === 'Media' && (
        <div
          data-testid="sidebar-resize-handle"
          onMouseDown={startEdgeDrag}
          className="group absolute right-0 top-0 z-10 flex h-full w-1 cursor-col-resize items-center justify-center hover:bg-cyan-500/50"
        >
          <div className="h-8 w-0.5 rounded-full bg-white/20 group-hover:bg-cyan-300" />
        </div>
      )}
    </aside>
  );
}
