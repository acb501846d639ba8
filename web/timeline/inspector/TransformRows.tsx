// The transform rows of the "Basic" tab: position, scale and rotation, all
// keyed at the cursor.
import { heldTypedText, twoDecimals } from '../../model/inspector';
import { BufferedField, SLIDER, SMALL_FIELD } from './basicFields';
import type { BasicRowContext } from './basicFields';
import { PropertyRow } from './PropertyRow';

export function PositionRows({ accent, values, keyed, lit }: BasicRowContext) {
  return (
    <div className="grid grid-cols-2 gap-2">
      {(['x', 'y'] as const).map((axis) => (
        <PropertyRow key={axis} label={`Position ${axis.toUpperCase()}`} activeColor={accent} keyframeNow={lit('position')} testId={`row-position-${axis}`}>
          <BufferedField
            testId={`field-position-${axis}`}
            value={values.position[axis]}
            min={-4000}
            max={4000}
            hold={heldTypedText}
            commit={(n) => keyed('position', { ...values.position, [axis]: n })}
          />
        </PropertyRow>
      ))}
    </div>
  );
}

export function ZoomRow({ accent, values, keyed, lit }: BasicRowContext) {
  return (
    <PropertyRow
      label="Scale / Zoom"
      activeColor={accent}
      keyframeNow={lit('zoom')}
      testId="row-zoom"
      aside={
        <span className="flex items-center gap-1 text-[10px] text-zinc-500">
          <BufferedField testId="field-zoom" className={SMALL_FIELD} value={values.zoom} step={0.01} show={twoDecimals} commit={(n) => keyed('zoom', n)} />
          x
        </span>
      }
    >
      <input type="range" data-testid="slider-zoom" className={SLIDER} min={0.1} max={5} step={0.01} value={values.zoom} onChange={(e) => keyed('zoom', Number(e.target.value))} />
    </PropertyRow>
  );
}

export function RotationRows({ accent, values, keyed }: BasicRowContext) {
  return (
    <div className="grid grid-cols-2 gap-2">
      {(
        [
          ['rot', 'Rotation'],
          ['rot3d', '3D Rot'],
        ] as const
      ).map(([member, label]) => (
        <PropertyRow key={member} label={label} activeColor={accent} testId={`row-${member}`}>
          <BufferedField
            testId={`field-${member}`}
            value={values.rotation3d[member]}
            hold={heldTypedText}
            commit={(n) => keyed('rotation3d', { ...values.rotation3d, [member]: n })}
          />
        </PropertyRow>
      ))}
    </div>
  );
}
