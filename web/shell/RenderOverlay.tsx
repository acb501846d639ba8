// The progress overlay shown while an export renders, with its abort button.
import { motion } from 'framer-motion';
import { X } from 'lucide-react';
import { LAYERS } from '../styles/layers';

export interface RenderOverlayProps {
  progress: number;
  onAbort(): void;
}

export function RenderOverlay({ progress, onAbort }: RenderOverlayProps) {
  return (
    <motion.div
      data-testid="render-overlay"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      style={{ zIndex: LAYERS.exportOverlay }}
      className="fixed inset-0 flex items-center justify-center bg-[#050505]/95 backdrop-blur-2xl"
    >
      <div className="flex w-[320px] flex-col items-center gap-6">
        <div className="h-[6px] w-full overflow-hidden rounded-full bg-white/5">
          <motion.div
            data-testid="render-progress-bar"
            className="h-full rounded-full bg-cyan-400 shadow-[0_0_12px_rgba(239,68,68,0.8)]"
            initial={{ width: '0%' }}
            animate={{ width: `${progress}%` }}
          />
        </div>
        <span data-testid="render-progress" className="font-mono text-[9px] uppercase tracking-[0.5em] text-zinc-500">
          Rendering Master: {progress}%
        </span>
        <button
          data-testid="render-abort"
          onClick={onAbort}
          className="group flex items-center gap-2 rounded-full border border-white/10 px-5 py-2 text-[10px] font-black uppercase tracking-widest text-zinc-500 transition-colors hover:border-red-500 hover:bg-red-500/5 hover:text-white"
        >
          <X size={14} />
          Abort Mission
        </button>
      </div>
    </motion.div>
  );
}
