// The scale, volume, opacity and speed rows of the "Basic" tab: a slider and
// a typed field each, keyed at the cursor.
import { Wind } from 'lucide-react';
import { opacityCommitted, opacityFieldText, speedCommitted, speedTyped, twoDecimals } from '../../model/inspector';
import { BufferedField, SLIDER, SMALL_FIELD } from './basicFields';
import type { BasicRowContext, BufferedFieldProps } from './basicFields';
import { PropertyRow } from './PropertyRow';

/** A keyed property's row: the typed field and its unit beside the label, the slider below. */
function KeyedSliderRow(props: {
  row: BasicRowContext;
  label: string;
  property: 'zoom' | 'volume' | 'opacity';
  field: Omit<BufferedFieldProps, 'commit' | 'testId' | 'className'>;
  unit: string;
  slider: { min: number; max: number; step: number; value: number };
}) {
  const { row, property, slider } = props;
  return (
    <PropertyRow
      label={props.label}
      activeColor={row.accent}
      keyframeNow={row.lit(property)}
      testId={`row-${property}`}
      aside={
        <span className="flex items-center gap-1 text-[10px] text-zinc-500">
          <BufferedField testId={`field-${property}`} className={SMALL_FIELD} {...props.field} commit={(n) => row.keyed(property, n)} />
          {props.unit}
        </span>
      }
    >
      <input
        type="range"
        data-testid={`slider-${property}`}
        className={SLIDER}
        min={slider.min}
        max={slider.max}
        step={slider.step}
        value={slider.value}
        onChange={(e) => row.keyed(property, Number(e.target.value))}
      />
    </PropertyRow>
  );
}

export function ZoomRow(row: BasicRowContext) {
  const zoom = row.values.zoom;
  return (
    <KeyedSliderRow
      row={row}
      label="Scale / Zoom"
      property="zoom"
      field={{ value: zoom, step: 0.01, show: twoDecimals }}
      unit="x"
      slider={{ min: 0.1, max: 5, step: 0.01, value: zoom }}
    />
  );
}

export function VolumeRow(row: BasicRowContext) {
  return (
    <KeyedSliderRow
      row={row}
      label="Volume"
      property="volume"
      field={{ value: row.values.volume, show: twoDecimals }}
      unit=" DB"
      slider={{ min: -20, max: 20, step: 1, value: row.sliders.volume }}
    />
  );
}

export function OpacityRow(row: BasicRowContext) {
  return (
    <KeyedSliderRow
      row={row}
      label="Opacity"
      property="opacity"
      field={{ value: opacityFieldText(row.values.opacity), read: opacityCommitted }}
      unit="%"
      slider={{ min: 0, max: 1, step: 0.01, value: row.sliders.opacity }}
    />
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
