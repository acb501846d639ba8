import { AnimatePresence, motion } from 'framer-motion';
import { ChevronLeft, ChevronRight, ExternalLink, X, Zap } from 'lucide-react';
import { useState } from 'react';
import { LAYERS } from '../styles/layers';
import { SPOTLIGHT_LINK_FALLBACK, linkLabel, spotlightPill, type Notification } from '../services/notifications';

export interface SpotlightModalProps {
  notifications: Notification[];
  onClose(): void;
}

// The day's important announcements, one large card at a time.
export function SpotlightModal({ notifications, onClose }: SpotlightModalProps) {
  const [spotlightIndex, setSpotlightIndex] = useState(0);
  if (notifications.length === 0) return null;
  const index = Math.min(spotlightIndex, notifications.length - 1);
  const item = notifications[index];
  const many = notifications.length > 1;

  return (
    <>
      <motion.div
        data-testid="spotlight-backdrop"
        className="fixed inset-0 bg-black/80 backdrop-blur-xl"
        style={{ zIndex: LAYERS.spotlightBackdrop }}
        initial={{ opacity: 0 }}
        animate={{ opacity: 1 }}
        exit={{ opacity: 0 }}
        onClick={onClose}
      />
      <div
        data-testid="spotlight-layer"
        className="pointer-events-none fixed inset-0 flex items-center justify-center"
        style={{ zIndex: LAYERS.spotlightCard }}
      >
        <AnimatePresence mode="wait">
          <motion.div
            key={index}
            data-testid="spotlight-card"
            className="pointer-events-auto relative w-[520px] max-w-[90vw] overflow-hidden rounded-3xl border border-white/10 bg-zinc-950 shadow-[0_40px_120px_rgba(0,0,0,0.9)]"
            initial={{ opacity: 0, scale: 0.88, y: 24 }}
            animate={{ opacity: 1, scale: 1, y: 0 }}
            exit={{ opacity: 0, scale: 0.92, y: -16 }}
            transition={{ type: 'spring', stiffness: 280, damping: 24 }}
            onClick={(e) => e.stopPropagation()}
          >
            <div className="pointer-events-none absolute left-1/2 top-0 z-10 h-1 w-64 -translate-x-1/2 bg-linear-to-r from-transparent via-cyan-400 to-transparent shadow-[0_0_20px_rgba(34,211,238,0.8)]" />
            <button
              data-testid="spotlight-close"
              onClick={onClose}
              className="absolute right-4 top-4 z-10 rounded-full bg-black/40 p-1.5 text-zinc-400 transition-colors hover:bg-white/10 hover:text-white"
            >
              <X size={16} />
            </button>
            <div
              data-testid="spotlight-pill"
              className="absolute left-4 top-4 z-10 flex items-center gap-1.5 rounded-full border border-cyan-500/30 bg-cyan-500/10 px-3 py-1 text-[10px] font-black uppercase tracking-widest text-cyan-400"
            >
              <Zap size={12} />
              {spotlightPill(item)}
            </div>
            {item.image && (
              <div className="relative h-52 w-full overflow-hidden">
                <img
                  data-testid="spotlight-image"
                  src={item.image}
                  alt=""
                  className="h-full w-full object-cover"
                />
                <div className="absolute inset-0 bg-linear-to-t from-zinc-950 via-zinc-950/30 to-transparent" />
              </div>
            )}
            <div className={`px-8 pb-8 ${item.image ? 'pt-4' : 'pt-14'}`}>
              <h2 data-testid="spotlight-title" className="text-2xl font-black text-white">
                {item.title}
              </h2>
              <p data-testid="spotlight-description" className="mt-2 text-sm leading-relaxed text-zinc-400">
                {item.description}
              </p>
              {item.link && (
                <a
                  data-testid="spotlight-link"
                  href={item.link}
                  target="_blank"
                  rel="noreferrer noopener"
                  className="mt-6 inline-flex items-center gap-2 rounded-lg border border-cyan-500/30 bg-cyan-500/10 px-4 py-2 text-xs font-bold uppercase tracking-wider text-cyan-400 transition-colors hover:bg-cyan-500/20 hover:text-cyan-300"
                >
                  {linkLabel(item, SPOTLIGHT_LINK_FALLBACK)}
                  <ExternalLink size={14} />
                </a>
              )}
              {many && (
                <div className="mt-8 flex items-center justify-between">
                  <div className="flex items-center gap-2">
                    {notifications.map((n, i) => (
                      <button
                        key={n.key}
                        data-testid="spotlight-dot"
                        aria-current={i === index}
                        onClick={() => setSpotlightIndex(i)}
                        className={`h-1.5 rounded-full transition-all ${
                          i === index ? 'w-5 bg-cyan-400' : 'w-1.5 bg-white/20 hover:bg-white/40'
                        }`}
                      />
                    ))}
                  </div>
                  <div className="flex items-center gap-2">
                    <button
                      data-testid="spotlight-prev"
                      disabled={index === 0}
                      onClick={() => setSpotlightIndex(index - 1)}
                      className="rounded-full border border-white/10 p-2 text-zinc-400 transition-colors hover:bg-white/5 hover:text-white disabled:opacity-30 disabled:hover:bg-transparent"
                    >
                      <ChevronLeft size={16} />
                    </button>
                    <button
                      data-testid="spotlight-next"
                      disabled={index === notifications.length - 1}
                      onClick={() => setSpotlightIndex(index + 1)}
                      className="rounded-full border border-white/10 p-2 text-zinc-400 transition-colors hover:bg-white/5 hover:text-white disabled:opacity-30 disabled:hover:bg-transparent"
                    >
                      <ChevronRight size={16} />
                    </button>
                  </div>
                </div>
              )}
            </div>
          </motion.div>
        </AnimatePresence>
      </div>
    </>
  );
}
