// The inspector's "Effects" tab: one card per effect of the clip with its
// parameters, and a remove button.
import { AnimatePresence, motion } from 'framer-motion';
import { Sparkles, X } from 'lucide-react';
import type { Clip } from '../../model/types';
import type { SetClips } from './BasicPanel';
import { EffectParamsEditor } from './EffectParamsEditor';
import { effectTitle, mergeEffectParams } from '../../model/inspector';

export interface AppliedEffectsPanelProps {
  clip: Clip;
  setClips: SetClips;
  removeEffectFromClip: (clipId: string, effectId: string) => void;
}

export function AppliedEffectsPanel({ clip, setClips, removeEffectFromClip }: AppliedEffectsPanelProps) {
  const effects = clip.effects ?? [];
  return (
    <div data-testid="effects-panel" className="flex flex-col gap-3">
      <div className="flex items-center gap-2">
        <span className="text-[11px] font-bold uppercase tracking-wider text-zinc-300">Applied Effects</span>
        <span data-testid="effects-count" className="rounded-full bg-violet-600/30 px-1.5 text-[10px] font-bold text-violet-300">
          {effects.length}
        </span>
      </div>
      {effects.length === 0 ? (
        <div className="flex flex-col items-center gap-2 rounded-lg border border-dashed border-white/15 py-8 text-[11px] text-zinc-500">
          <Sparkles size={18} />
          Drag an effect onto the clip
        </div>
      ) : (
        <AnimatePresence initial={true}>
          {effects.map((fx) => {
            const audio = fx.category === 'audio';
            return (
              <motion.div
                key={fx.id}
                data-testid="effect-card"
                data-effect-id={fx.id}
                initial={{ opacity: 0, y: 8 }}
                animate={{ opacity: 1, y: 0 }}
                exit={{ opacity: 0 }}
                className="rounded-lg border border-white/10 bg-zinc-900/80 p-3"
              >
                <div className="flex items-center gap-2">
                  <div className={`flex h-7 w-7 items-center justify-center rounded ${audio ? 'bg-fuchsia-600/25 text-fuchsia-400' : 'bg-purple-600/25 text-purple-400'}`}>
                    <Sparkles size={14} />
                  </div>
                  <div className="min-w-0 flex-1">
                    <div className="truncate text-[11px] font-bold text-zinc-200">{effectTitle(fx.name)}</div>
                    <div className="text-[9px] uppercase text-zinc-500">{fx.category || 'Video'}</div>
                  </div>
                  <button
                    type="button"
                    data-testid="effect-remove"
                    onClick={() => removeEffectFromClip(clip.id, fx.id)}
                    className="rounded p-1 text-zinc-500 hover:bg-white/10 hover:text-red-400"
                  >
                    <X size={13} />
                  </button>
                </div>
                <div className="my-2 h-px bg-white/10" />
                <EffectParamsEditor
                  effect={fx}
                  onUpdate={(update) => setClips((prev) => mergeEffectParams(prev, clip.id, fx.instanceId, update))}
                />
              </motion.div>
            );
          })}
        </AnimatePresence>
      )}
    </div>
  );
}
