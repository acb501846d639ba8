import { Import, Settings, Share2 } from 'lucide-react';
import { Youtube } from './icons';

export interface EditorHeaderProps {
  projectName: string;
  onBack(): void;
  onDownload(): void;
  onSettings(): void;
  onExport(): void;
}

const ROUND_BUTTON =
  'flex h-8 w-8 items-center justify-center rounded-full text-zinc-400 transition-colors hover:bg-white/5 hover:text-white';

// The editor's top bar.
export function EditorHeader({ projectName, onBack, onDownload, onSettings, onExport }: EditorHeaderProps) {
  return (
    <header className="relative z-20 flex h-12 shrink-0 items-center justify-between border-b border-white/5 bg-[#111] px-4 shadow-lg">
      <div className="flex min-w-0 items-center gap-4">
        <button
          data-testid="back-button"
          onClick={onBack}
          className="text-xs font-bold text-zinc-500 transition-colors hover:text-white"
        >
          BACK
        </button>
        <span data-testid="editor-project-name" className="truncate text-[11px] font-black uppercase tracking-widest text-white">
          {projectName}
        </span>
      </div>
      <div className="flex items-center gap-3">
        <button
          data-testid="download-button"
          onClick={onDownload}
          className="flex items-center gap-1.5 rounded-full bg-rose-600 px-4 py-1.5 text-[10px] font-black text-white transition-colors hover:bg-rose-700 active:scale-95"
        >
          <Youtube size={14} /> Download
        </button>
        <button title="Post in social media" className={ROUND_BUTTON}>
          <Share2 size={16} />
        </button>
        <button title="Settings" data-testid="editor-settings-button" onClick={onSettings} className={ROUND_BUTTON}>
          <Settings size={16} />
        </button>
        <button title="Export video" onClick={onExport} className={ROUND_BUTTON}>
          <Import size={16} />
        </button>
      </div>
    </header>
  );
}
