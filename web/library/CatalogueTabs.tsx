// The Effects and Transitions tabs: catalogue tiles dragged onto clips.
import { Layers, Music, Sparkles } from 'lucide-react';
import { useEditor } from '../editor/store';
import { typeofclip } from '../model/helpers';
import { AUDIO_EFFECTS, TRANSITIONS, VIDEO_EFFECTS, effectSections } from '../model/catalogues';
import { effectTileDrag, transitionTileDrag, writeDrag } from '../model/drag';

export function EffectsTab() {
  const kind = useEditor((s) => typeofclip(s.clips, s.selectedClipIds));
  const sections = effectSections(kind);
  return (
    <div data-testid="effects-panel" className="flex min-h-0 flex-1 flex-col gap-6 overflow-y-auto p-4">
      {sections.includes('video') && (
        <section className="flex flex-col gap-2">
          <h3 className="text-[10px] font-bold uppercase tracking-widest text-purple-400">Video Effects</h3>
          {VIDEO_EFFECTS.map((fx) => (
            <div
              key={fx.id}
              data-testid="effect-tile"
              data-id={fx.id}
              draggable
              onDragStart={(e) => writeDrag(e.dataTransfer, effectTileDrag(fx.id, 'video'))}
              className="flex cursor-grab items-center gap-3 rounded-lg border border-purple-500/20 bg-purple-500/10 p-3 text-xs text-purple-100 hover:bg-purple-500/20"
            >
              <Sparkles size={16} className="text-purple-400" />
              {fx.label}
            </div>
          ))}
        </section>
      )}
      {sections.includes('audio') && (
        <section className="flex flex-col gap-2">
          <h3 className="text-[10px] font-bold uppercase tracking-widest text-fuchsia-400">Audio Effects</h3>
          {AUDIO_EFFECTS.map((fx) => (
            <div
              key={fx.id}
              data-testid="effect-tile"
              data-id={fx.id}
              draggable
              onDragStart={(e) => writeDrag(e.dataTransfer, effectTileDrag(fx.id, 'audio'))}
              className="flex cursor-grab items-center gap-3 rounded-lg border border-fuchsia-500/20 bg-fuchsia-500/10 p-3 text-xs text-fuchsia-100 hover:bg-fuchsia-500/20"
            >
              <Music size={16} className="text-fuchsia-400" />
              {fx.label}
            </div>
          ))}
        </section>
      )}
    </div>
  );
}

export function TransitionsTab() {
  return (
    <div data-testid="transitions-panel" className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-4">
      <h3 className="text-[10px] font-bold uppercase tracking-widest text-blue-400">Transitions Library</h3>
      {TRANSITIONS.map((t) => (
        <div
          key={t.id}
          data-testid="transition-tile"
          data-id={t.id}
          draggable
          onDragStart={(e) => writeDrag(e.dataTransfer, transitionTileDrag(t.id))}
          className="group relative flex cursor-grab flex-col items-center gap-2 overflow-hidden rounded-lg border border-dashed border-blue-500/30 bg-blue-500/10 p-4 text-blue-100"
        >
          <Layers size={20} className="text-blue-400 transition-transform group-hover:scale-110" />
          <span className="text-[10px] font-bold uppercase">{t.label}</span>
          <div className="absolute bottom-0 h-0.5 w-8 rounded-full bg-blue-500/60" />
        </div>
      ))}
    </div>
  );
}
