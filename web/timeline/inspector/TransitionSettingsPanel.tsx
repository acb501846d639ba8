// The inspector's "Transitions" tab; transitions have no settings yet.
import type { Clip } from '../../model/types';

export function TransitionSettingsPanel({ clip }: { clip: Clip }) {
  const has = (clip.transitions ?? []).length > 0;
  return (
    <div data-testid="transitions-panel" className="flex flex-col gap-3">
      <span className="text-[11px] font-bold uppercase tracking-wider text-zinc-300">Transition Settings</span>
      {has ? (
        <p className="text-[11px] text-zinc-400">Aqui entrarão os sliders de duração da transição.</p>
      ) : (
        <div className="rounded-lg border border-dashed border-white/15 py-8 text-center text-[11px] text-zinc-500">No transitions on this clip</div>
      )}
    </div>
  );
}
