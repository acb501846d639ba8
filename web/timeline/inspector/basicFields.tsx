// The inspector's field parts: a section title, a number field over an
// edit buffer and a number field written on every change.
import { ChevronDown } from 'lucide-react';
import { useState } from 'react';
import type { ChangeEvent, ReactNode, SelectHTMLAttributes } from 'react';
import { PAGE_NUMBER, PAGE_SELECT } from '../../styles/controls';
import { fadeFieldValue } from '../../model/inspector';
import type { Clip, KeyframeProperty, PositionValue, Rotation3dValue } from '../../model/types';
import type { KeyframeEditValue } from '../../model/keyframes';
import { useLocalEdit } from './useLocalEdit';
import type { FieldValue } from './useLocalEdit';

export const FIELD =
  'w-full rounded border border-white/10 bg-zinc-900 px-2 py-1 text-[11px] text-zinc-200 outline-none focus:border-violet-500';
export const SMALL_FIELD =
  'w-14 rounded border border-white/10 bg-zinc-900 px-1 py-0.5 text-right font-mono text-[10px] text-zinc-200 outline-none focus:border-violet-500';
export const SLIDER = 'w-full accent-violet-500';

/** A drop-down in the fields' own dark look, with its arrow. */
export function SelectField({ className, children, ...props }: SelectHTMLAttributes<HTMLSelectElement>) {
  return (
    <div className="relative">
      <select {...props} className={`${className ?? FIELD} ${PAGE_SELECT} pr-6`}>
        {children}
      </select>
      <ChevronDown size={12} className="pointer-events-none absolute right-2 top-1/2 -translate-y-1/2 text-zinc-400" />
    </div>
  );
}

export function Section({ icon, title, color }: { icon: ReactNode; title: string; color: string }) {
  return (
    <div className="flex items-center gap-2 pt-1 text-[11px] font-bold uppercase tracking-wider" style={{ color }}>
      {icon}
      <span>{title}</span>
    </div>
  );
}

export interface BufferedFieldProps {
  value: FieldValue;
  commit: (n: number) => void;
  read?: (text: string) => number | null;
  /** What a typed text holds in the buffer (null: refused). */
  hold?: (text: string) => FieldValue | null;
  show?: (v: FieldValue) => string;
  enter?: boolean;
  className?: string;
  testId?: string;
  min?: number;
  max?: number;
  step?: number;
  placeholder?: string;
}

/** A number field over an edit buffer: it shows the buffer and commits on blur or Enter. */
export function BufferedField(props: BufferedFieldProps) {
  const { localValue, setLocalValue, handleFocus, handleBlurOrEnter } = useLocalEdit(props.value, props.commit, props.read);
  const show = props.show ?? ((v: FieldValue) => String(v));
  return (
    <input
      type="number"
      data-testid={props.testId}
      className={`${props.className ?? FIELD} ${PAGE_NUMBER}`}
      min={props.min}
      max={props.max}
      step={props.step}
      placeholder={props.placeholder}
      value={show(localValue)}
      onFocus={handleFocus}
      onChange={(e: ChangeEvent<HTMLInputElement>) => {
        const held = props.hold ? props.hold(e.target.value) : e.target.value;
        if (held !== null) setLocalValue(held);
      }}
      onBlur={handleBlurOrEnter}
      onKeyDown={props.enter === false ? undefined : handleBlurOrEnter}
    />
  );
}

/** A number field written on every change; while it has the focus it shows what is typed. */
export function LiveField(props: { value: number; onValue: (n: number) => void; min?: number; step?: number; testId?: string }) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      type="number"
      data-testid={props.testId}
      className={`${FIELD} ${PAGE_NUMBER}`}
      min={props.min}
      step={props.step}
      value={typed ?? String(props.value)}
      onFocus={() => setTyped(String(props.value))}
      onBlur={() => setTyped(null)}
      onChange={(e) => {
        setTyped(e.target.value);
        props.onValue(fadeFieldValue(e.target.value));
      }}
    />
  );
}

/** What every row of the "Basic" tab reads and writes. */
export interface BasicRowContext {
  /** The working copy of the selected clip. */
  clip: Clip;
  accent: string;
  values: {
    opacity: number;
    zoom: number;
    volume: number;
    speed: number;
    position: PositionValue;
    rotation3d: Rotation3dValue;
  };
  /** What the volume and opacity sliders show: the keys' own values, without the fades. */
  sliders: { volume: number; opacity: number };
  /** Keys an animated property at the cursor. */
  keyed(property: KeyframeProperty, value: KeyframeEditValue): void;
  /** Writes fields straight into the clip. */
  write(fields: Partial<Clip>): void;
  /** Whether a key of the property lies at the cursor. */
  lit(property: KeyframeProperty): boolean;
}
