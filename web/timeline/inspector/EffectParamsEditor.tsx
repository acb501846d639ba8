// The parameters of one effect: sliders and switches by the effect's id.
import type { ClipEffect } from '../../model/types';
import { NO_EFFECT_PARAMS, effectParamRows, sliderDisplay } from '../../model/inspector';
import type { EffectParam } from '../../model/inspector';

export type EffectUpdate = Partial<Pick<ClipEffect, EffectParam>>;

export function EffectParamsEditor({ effect, onUpdate }: { effect: ClipEffect; onUpdate: (update: EffectUpdate) => void }) {
  const rows = effectParamRows(effect.name);
  if (rows.length === 0) return <p className="text-[10px] italic text-zinc-500">{NO_EFFECT_PARAMS}</p>;
  return (
    <div className="flex flex-col gap-3">
      {rows.map((row) => {
        const value = effect[row.param];
        if (row.kind === 'toggle') {
          const on = value === true;
          return (
            <div key={row.param} className="flex items-center justify-between">
              <span className="text-[10px] font-bold uppercase text-zinc-400">{row.label}</span>
              <button
                type="button"
                role="switch"
                aria-checked={on}
                data-testid={`effect-param-${row.param}`}
                onClick={() => onUpdate({ [row.param]: !value })}
                className={`relative h-4 w-7 rounded-full transition-colors ${on ? 'bg-violet-600' : 'bg-zinc-700'}`}
              >
                <span className={`absolute top-0.5 h-3 w-3 rounded-full bg-white transition-all ${on ? 'left-3.5' : 'left-0.5'}`} />
              </button>
            </div>
          );
        }
        const shown = sliderDisplay(value, row.min, row.max);
        return (
          <div key={row.param} className="flex flex-col gap-1">
            <div className="flex items-center justify-between text-[10px]">
              <span className="font-bold uppercase text-zinc-400">{row.label}</span>
              <span data-testid={`effect-value-${row.param}`} className="font-mono text-zinc-300">
                {shown.text}
              </span>
            </div>
            <input
              type="range"
              data-testid={`effect-param-${row.param}`}
              className="w-full accent-violet-500"
              min={row.min}
              max={row.max}
              step={row.step}
              value={shown.position}
              onChange={(e) => onUpdate({ [row.param]: Number(e.target.value) })}
            />
          </div>
        );
      })}
    </div>
  );
}
