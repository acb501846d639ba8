// The value under the pointer on an open keyframe lane: a small box beside
// the pointer, above everything, letting the pointer through.
import { AnimatePresence, motion } from 'framer-motion';
import { memo } from 'react';
import { useEditor } from '../editor/store';

export const LaneTooltip = memo(function LaneTooltip() {
  const tip = useEditor((s) => s.laneTooltip);
  return (
    <AnimatePresence>
      {tip && tip.visible ? (
        <motion.div
          key="lane-tooltip"
          data-testid="lane-tooltip"
          initial={{ opacity: 0, scale: 0.8 }}
          animate={{ opacity: 1, scale: 1 }}
          exit={{ opacity: 0 }}
          transition={{ duration: 0.12 }}
          className="pointer-events-none fixed z-[20000] flex items-center gap-1.5 rounded border border-white/20 bg-zinc-950/90 px-2 py-1"
          style={{ left: tip.x + 15, top: tip.y - 10 }}
        >
          <span className="h-1.5 w-1.5 rounded-full bg-red-500 shadow-[0_0_6px_rgba(239,68,68,0.9)]" />
          <span className="font-mono text-[10px] font-bold uppercase text-white">{tip.value}</span>
        </motion.div>
      ) : null}
    </AnimatePresence>
  );
});
