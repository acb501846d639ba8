// The volume, opacity and speed rows of the "Basic" tab: a slider and a
// typed field each, keyed at the cursor.
import { Wind } from 'lucide-react';
import { opacityCommitted, opacityFieldText, speedCommitted, speedTyped, twoDecimals } from '../../model/inspector';
import { BufferedField, SLIDER, SMALL_FIELD } from './basicFields';
import type { BasicRowContext } from './basicFields';
import { PropertyRow } from './PropertyRow';

export function VolumeRow({ accent, values, sliders, keyed, lit }: BasicRowContext) {
  return (
    <PropertyRow
      label="Volume"
      activeColor={accent}
      keyframeNow={lit('volume')}
      testId="row-volume"
      aside={
        <span className="flex items-center gap-1 text-[10px] text-zinc-500">
          <BufferedField testId="field-volume" className={SMALL_FIELD} value={values.volume} show={twoDecimals} commit={(n) => keyed('volume', n)} />
          {' DB'}
        </span>
      }
    >
      <input type="range" data-testid="slider-volume" className={SLIDER} min={-20} max={20} step={1} value={sliders.volume} onChange={(e) => keyed('volume', Number(e.target.value))} />
    </PropertyRow>
  );
}

export function OpacityRow({ accent, values, sliders, keyed, lit }: BasicRowContext) {
  return (
    <PropertyRow
      label="Opacity"
      activeColor={accent}
      keyframeNow={lit('opacity')}
      testId="row-opacity"
      aside={
        <span className="flex items-center gap-1 text-[10px] text-zinc-500">
          <BufferedField
            testId="field-opacity"
            className={SMALL_FIELD}
            value={opacityFieldText(values.opacity)}
            read={opacityCommitted}
            commit={(v) => keyed('opacity', v)}
          />
          %
        </span>
      }
    >
      <input type="range" data-testid="slider-opacity" className={SLIDER} min={0} max={1} step={0.01} value={sliders.opacity} onChange={(e) => keyed('opacity', Number(e.target.value))} />
    </PropertyRow>
  );
}

export function SpeedRow({ accent, values, keyed, lit }: BasicRowContext) {
  return (
    <PropertyRow label="Speed" activeColor={accent} keyframeNow={lit('speed')} testId="row-speed">
      <div className="flex items-center gap-2 text-zinc-500">
        <Wind size={13} className="shrink-0" />
        <input type="range" data-testid="slider-speed" className={SLIDER} min={0.1} max={10} step={0.01} value={values.speed} onChange={(e) => keyed('speed', Number(e.target.value))} />
        <BufferedField
          testId="field-speed"
          className={SMALL_FIELD}
          value={values.speed}
          min={0.1}
          max={10}
          step={0.01}
          hold={speedTyped}
          show={twoDecimals}
          read={speedCommitted}
          commit={(n) => keyed('speed', n)}
        />
        <span className="shrink-0 text-[10px]">{' X '}</span>
      </div>
    </PropertyRow>
  );
}
