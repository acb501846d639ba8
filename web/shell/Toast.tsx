import { AnimatePresence, motion } from 'framer-motion';
import type { Toast } from '../model/project';

// The short message pill near the bottom of the window. Pointer events pass
// through it to whatever lies below (a dialog's buttons).
export function ToastView({ toast }: { toast: Toast | null }) {
  return (
    <AnimatePresence>
      {toast && (
        <motion.div
          key="toast"
          data-testid="toast"
          data-type={toast.type}
          initial={{ opacity: 0, y: 50, x: '-50%' }}
          animate={{ opacity: 1, y: 0, x: '-50%' }}
          exit={{ opacity: 0, y: 20, x: '-50%' }}
          className={`pointer-events-none fixed bottom-8 left-1/2 z-[500] flex items-center gap-3 rounded-full border bg-zinc-900 px-6 py-3 text-xs font-bold uppercase shadow-2xl ${
            toast.type === 'success' ? 'border-green-500/50 text-green-400' : 'border-red-500/50 text-red-400'
          }`}
        >
          <span
            className={`h-2 w-2 shrink-0 rounded-full ${
              toast.type === 'success' ? 'animate-pulse bg-green-500' : 'bg-red-500'
            }`}
          />
          {toast.message}
        </motion.div>
      )}
    </AnimatePresence>
  );
}

// The lasting warning while auto-saves fail: it stays until a save works.
// Like the toast, it lets the pointer through to what lies below.
export function SaveWarningView({ warning }: { warning: string | null }) {
  if (!warning) return null;
  return (
    <div
      role="alert"
      data-testid="save-warning"
      className="pointer-events-none fixed left-1/2 top-14 z-[500] max-w-[640px] -translate-x-1/2 rounded-lg border border-red-500 bg-red-950/95 px-4 py-2 text-center text-xs font-bold text-red-200 shadow-2xl"
    >
      {warning}
    </div>
  );
}
