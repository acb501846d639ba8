// The settings' "History" tab: the project's auto-saved versions, newest
// first, and the confirmation before one replaces the open timeline.
import { AnimatePresence } from 'framer-motion';
import { History, TriangleAlert } from 'lucide-react';
import { historyDateLine } from '../../model/projectDocument';
import { DialogFrame } from '../DialogFrame';

export function HistoryTab({ isLoading, files, onPick }: { isLoading: boolean; files: readonly string[]; onPick(file: string): void }) {
  return (
    <div>
      <h3 className="mb-2 flex items-center gap-2 text-sm font-bold text-white">
        <History size={16} className="text-purple-400" />
        Backup History Logs
      </h3>
      <p className="mb-6 text-xs text-zinc-500">
        Select a historical auto-save version below to restore the timeline and configurations to that
        specific state.
      </p>
      {isLoading ? (
        <p className="text-xs text-zinc-500">Reading backup filesystem...</p>
      ) : files.length === 0 ? (
        <div className="rounded-lg border border-dashed border-white/10 p-6 text-center text-xs text-zinc-500">
          No history files found for this project.
        </div>
      ) : (
        <div data-testid="history-list" className="flex max-h-[450px] flex-col gap-2 overflow-y-auto">
          {files.map((file) => (
            <button
              key={file}
              data-testid="history-file"
              data-file={file}
              onClick={() => onPick(file)}
              className="flex items-center justify-between rounded-lg border border-white/5 bg-white/[0.02] px-4 py-3 text-left transition-colors hover:border-purple-500/40"
            >
              <span className="min-w-0">
                <span className="block text-xs font-bold text-white">{historyDateLine(file)}</span>
                <span className="block max-w-[280px] truncate font-mono text-[10px] text-zinc-600">{file}</span>
              </span>
              <span className="shrink-0 rounded bg-purple-500/10 px-2 py-1 text-[9px] font-black uppercase text-purple-400">
                Restore Version
              </span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/** Asks before the picked version (`file`, none: hidden) replaces the timeline. */
export function RestoreConfirm({ file, onConfirm, onCancel }: { file: string | null; onConfirm(): void; onCancel(): void }) {
  return (
    <AnimatePresence>
      {file && (
        <DialogFrame
          key="restore-confirm"
          testId="restore-confirm"
          overlayClassName="z-[110] bg-black/90 p-4 backdrop-blur-[2px]"
          motion="nudge"
          panelClassName="w-full max-w-md rounded-xl border border-red-500/20 bg-[#0d0d11] p-6"
        >
          <h3 className="mb-3 flex items-center gap-2 text-sm font-black uppercase text-red-500">
            <TriangleAlert size={18} className="animate-pulse" />
            Confirm Version Restore
          </h3>
          <p className="mb-4 text-xs text-zinc-400">
            Are you sure you want to roll back the project to this state? Any unsaved changes in your current
            timeline session will be permanently lost.
          </p>
          <p className="mb-6 truncate font-mono text-[10px] text-zinc-500">Target: {file}</p>
          <div className="flex gap-3">
            <button
              data-testid="restore-confirm-button"
              onClick={onConfirm}
              className="flex-1 rounded-lg bg-red-600 py-2 text-xs font-bold text-white hover:bg-red-500"
            >
              Confirm Restore
            </button>
            <button
              data-testid="restore-cancel-button"
              onClick={onCancel}
              className="flex-1 rounded-lg border border-white/10 py-2 text-xs font-bold text-zinc-400 hover:text-white"
            >
              Cancel
            </button>
          </div>
        </DialogFrame>
      )}
    </AnimatePresence>
  );
}
