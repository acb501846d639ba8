// The position and rotation rows of the "Basic" tab, keyed at the cursor.
import { heldTypedText } from '../../model/inspector';
import { BufferedField } from './basicFields';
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
