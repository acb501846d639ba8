// A labelled block of the inspector with, for keyframable properties, a
// keyframe indicator: lit (red diamond-plus) while a key lies at the cursor.
import { Diamond, DiamondPlus } from 'lucide-react';
import { useState } from 'react';
import type { ReactNode } from 'react';
import { DEFAULT_ACCENT_COLOR } from '../../model/constants';

export interface PropertyRowProps {
  label: string;
  children?: ReactNode;
  keyframable?: boolean;
  activeColor?: string;
  keyframeNow?: boolean;
  /** Shown at the right of the label line, before the indicator. */
  aside?: ReactNode;
  testId?: string;
}

export function PropertyRow({ label, children, keyframable = true, activeColor = DEFAULT_ACCENT_COLOR, keyframeNow = false, aside, testId }: PropertyRowProps) {
  const [hover, setHover] = useState(false);
  return (
    <div data-testid={testId} className="flex flex-col gap-1.5">
      <div className="flex items-center justify-between gap-2">
        <span className="text-[10px] font-bold uppercase tracking-wide text-zinc-500">{label}</span>
        <div className="flex items-center gap-1.5">
          {aside}
          {keyframable ? (
            <span
              data-testid="keyframe-indicator"
              data-lit={keyframeNow ? 'true' : 'false'}
              onMouseEnter={() => setHover(true)}
              onMouseLeave={() => setHover(false)}
              style={keyframeNow ? undefined : { color: hover ? activeColor : `${activeColor}80` }}
            >
              {keyframeNow ? <DiamondPlus size={12} className="text-red-500" /> : <Diamond size={12} />}
            </span>
          ) : null}
        </div>
      </div>
      {children}
    </div>
  );
}
