// The inspector's "Basic" tab: transform, text style, sound, speed, fades and
// blending of the selected clip, rows by the clip's kind. Animated
// properties are keyed through `updateKeyframes`; other fields are written
// straight into the clip.
import { Layers, Settings2, Type, Wind } from 'lucide-react';
import { useState } from 'react';
import type { ChangeEvent, ReactNode } from 'react';
import type { BlendMode, Clip, KeyframeProperty, PositionValue, Rotation3dValue } from '../../model/types';
import type { KeyframeEditValue } from '../../model/keyframes';
import {
  COLOR_PALETTE,
  DEFAULT_BG_SIZE,
  DEFAULT_FONT_SIZE,
  basicRows,
  fadeFieldValue,
  fontOptionName,
  fontSizeCommitted,
  heldTypedText,
  keyframeNow,
  opacityCommitted,
  opacityFieldText,
  pickerValue,
  resolveColor,
  speedCommitted,
  speedTyped,
  twoDecimals,
} from '../../model/inspector';
import type { KindFlags } from '../../model/inspector';
import { PropertyRow } from './PropertyRow';
import { useLocalEdit } from './useLocalEdit';
import type { FieldValue } from './useLocalEdit';

export type SetClips = (update: Clip[] | ((prev: Clip[]) => Clip[])) => void;

export interface BasicPanelProps {
  /** The working copy of the selected clip. */
  clip: Clip;
  flags: KindFlags;
  accent: string;
  /** The time cursor when the panel rendered (timeline seconds). */
  cursor: number;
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
  setClips: SetClips;
  updateKeyframes: (clip: Clip, property: KeyframeProperty, value: KeyframeEditValue) => void;
  availableFonts: readonly string[];
}

const FIELD =
  'w-full rounded border border-white/10 bg-zinc-900 px-2 py-1 text-[11px] text-zinc-200 outline-none focus:border-violet-500';
const SMALL_FIELD =
  'w-14 rounded border border-white/10 bg-zinc-900 px-1 py-0.5 text-right font-mono text-[10px] text-zinc-200 outline-none focus:border-violet-500';
const SLIDER = 'w-full accent-violet-500';

function Section({ icon, title, color }: { icon: ReactNode; title: string; color: string }) {
  return (
    <div className="flex items-center gap-2 pt-1 text-[11px] font-bold uppercase tracking-wider" style={{ color }}>
      {icon}
      <span>{title}</span>
    </div>
  );
}

/** A direct write of some fields into the clip in the list. */
function writeFields(setClips: SetClips, id: string, fields: Partial<Clip>): void {
  setClips((prev) => prev.map((c) => (c.id === id ? { ...c, ...fields } : c)));
}

/** A number field over an edit buffer: it shows the buffer and commits on blur or Enter. */
function BufferedField(props: {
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
}) {
  const { localValue, setLocalValue, handleFocus, handleBlurOrEnter } = useLocalEdit(props.value, props.commit, props.read);
  const show = props.show ?? ((v: FieldValue) => String(v));
  return (
    <input
      type="number"
      data-testid={props.testId}
      className={props.className ?? FIELD}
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
function LiveField(props: { value: number; onValue: (n: number) => void; min?: number; step?: number; testId?: string }) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      type="number"
      data-testid={props.testId}
      className={FIELD}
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

export function BasicPanel(props: BasicPanelProps) {
  const { clip, flags, accent, cursor, values, sliders, setClips, updateKeyframes, availableFonts } = props;
  const rows = new Set(basicRows(flags));
  const keyed = (property: KeyframeProperty, value: KeyframeEditValue) => updateKeyframes(clip, property, value);
  const write = (fields: Partial<Clip>) => writeFields(setClips, clip.id, fields);
  const lit = (p: KeyframeProperty) => keyframeNow(clip, p, cursor);
  const bg = clip.bg_dimetions ?? DEFAULT_BG_SIZE;
  const fontSize = clip.font_size ?? DEFAULT_FONT_SIZE;

  return (
    <div data-testid="basic-panel" className="flex flex-col gap-4">
      <Section icon={<Settings2 size={14} />} title="Basic" color={accent} />

      {rows.has('text') ? (
        <PropertyRow label="Text" keyframable={false} testId="row-text">
          <textarea
            data-testid="field-text"
            rows={3}
            className={`${FIELD} min-h-[50px] resize-y`}
            value={clip.name}
            onKeyDown={(e) => {
              if (e.key === 'Enter') e.stopPropagation();
            }}
            onChange={(e) => write({ name: e.target.value })}
          />
        </PropertyRow>
      ) : null}

      {rows.has('position') ? (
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
      ) : null}

      {rows.has('zoom') ? (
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
      ) : null}

      {rows.has('typography') ? (
        <>
          <Section icon={<Type size={14} />} title="Typography" color="#f59e0b" />
          <PropertyRow label="Font Family" keyframable={false} testId="row-font">
            <select data-testid="field-font" className={FIELD} value={clip.font ?? ''} onChange={(e) => write({ font: e.target.value })}>
              {availableFonts.map((path) => {
                const name = fontOptionName(path);
                return (
                  <option key={path} value={name}>
                    {name}
                  </option>
                );
              })}
            </select>
          </PropertyRow>
          <PropertyRow
            label="Font Size"
            keyframable={false}
            testId="row-font-size"
            aside={
              <span className="flex items-center gap-1 text-[10px] text-zinc-500">
                <BufferedField
                  testId="field-font-size"
                  className={SMALL_FIELD}
                  value={Math.round(fontSize)}
                  read={fontSizeCommitted}
                  commit={(n) => write({ font_size: n })}
                />
                px
              </span>
            }
          >
            <input type="range" className={SLIDER} min={1} max={200} step={1} value={fontSize} onChange={(e) => write({ font_size: Number(e.target.value) })} />
          </PropertyRow>
          <PropertyRow label="Font Color" keyframable={false} testId="row-font-color">
            <div className="flex items-center gap-2">
              <div className="relative h-6 w-6 shrink-0 overflow-hidden rounded border border-white/20" style={{ background: resolveColor(clip.font_color) }}>
                <input
                  type="color"
                  className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
                  value={pickerValue(clip.font_color, '#ffffff')}
                  onChange={(e) => write({ font_color: e.target.value })}
                />
              </div>
              <input
                type="text"
                data-testid="field-font-color"
                className={FIELD}
                list="inspector-color-names"
                value={clip.font_color ?? ''}
                onChange={(e) => write({ font_color: e.target.value })}
              />
            </div>
          </PropertyRow>
          <PropertyRow label="Text BG Color" keyframable={false} testId="row-text-bg">
            <div className="flex items-center gap-2">
              <div className="checkerboard-bg relative h-6 w-6 shrink-0 overflow-hidden rounded border border-white/20">
                <div className="absolute inset-0" style={{ background: resolveColor(clip.font_bgcolor) }} />
                <input
                  type="color"
                  className="absolute inset-0 h-full w-full cursor-pointer opacity-0 disabled:cursor-not-allowed"
                  disabled={clip.font_bgcolor === 'transparent'}
                  value={pickerValue(clip.font_bgcolor, '#000000')}
                  onChange={(e) => write({ font_bgcolor: e.target.value })}
                />
              </div>
              <input
                type="text"
                data-testid="field-text-bg"
                className={FIELD}
                list="inspector-color-names"
                placeholder="transparent, #hex, name..."
                value={clip.font_bgcolor ?? 'transparent'}
                onChange={(e) => write({ font_bgcolor: e.target.value })}
              />
              <button
                type="button"
                title="Set to transparent"
                className="shrink-0 rounded p-1 text-zinc-400 hover:bg-white/10 hover:text-white"
                onClick={() => write({ font_bgcolor: 'transparent' })}
              >
                <Wind size={13} />
              </button>
            </div>
          </PropertyRow>
          <PropertyRow label="BG Size (W / H)" keyframable={false} testId="row-bg-size">
            <div className="grid grid-cols-2 gap-2">
              {(['x', 'y'] as const).map((axis) => (
                <label key={axis} className="flex items-center gap-1 text-[10px] text-zinc-500">
                  {axis === 'x' ? 'W' : 'H'}
                  <BufferedField
                    testId={`field-bg-${axis}`}
                    value={Math.round(bg[axis])}
                    min={0}
                    max={4000}
                    enter={false}
                    commit={(n) => write({ bg_dimetions: { ...bg, [axis]: n } })}
                  />
                </label>
              ))}
            </div>
          </PropertyRow>
          <datalist id="inspector-color-names">
            {COLOR_PALETTE.map((p) => (
              <option key={p.name} value={p.name} />
            ))}
          </datalist>
        </>
      ) : null}

      {rows.has('volume') ? (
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
      ) : null}

      {rows.has('opacity') ? (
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
      ) : null}

      {rows.has('speed') ? (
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
      ) : null}

      {rows.has('rotation') ? (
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
      ) : null}

      {rows.has('videoFades') ? (
        <>
          <Section icon={<Layers size={14} />} title="Video Transitions" color="#a1a1aa" />
          <div className="grid grid-cols-2 gap-2">
            <PropertyRow label="Video Fade In" keyframable={false}>
              <LiveField testId="field-fadein" step={0.1} value={clip.fadein ?? 0} onValue={(n) => write({ fadein: n })} />
            </PropertyRow>
            <PropertyRow label="Video Fade Out" keyframable={false}>
              <LiveField testId="field-fadeout" step={0.1} value={clip.fadeout ?? 0} onValue={(n) => write({ fadeout: n })} />
            </PropertyRow>
          </div>
        </>
      ) : null}

      {rows.has('audioFades') ? (
        <>
          <Section icon={<Layers size={14} />} title="Audio Transitions" color="#a1a1aa" />
          <div className="grid grid-cols-2 gap-2">
            <PropertyRow label="Fade In (s)" keyframable={false}>
              <LiveField testId="field-fadein-audio" step={0.1} min={0} value={clip.fadeinAudio ?? 0} onValue={(n) => write({ fadeinAudio: n })} />
            </PropertyRow>
            <PropertyRow label="Fade Out (s)" keyframable={false}>
              <LiveField testId="field-fadeout-audio" step={0.1} min={0} value={clip.fadeoutAudio ?? 0} onValue={(n) => write({ fadeoutAudio: n })} />
            </PropertyRow>
          </div>
        </>
      ) : null}

      {rows.has('blend') ? (
        <PropertyRow label="Blending Mode" keyframable={false} testId="row-blend">
          <select data-testid="field-blend" className={FIELD} value={clip.blendmode ?? 'normal'} onChange={(e) => write({ blendmode: e.target.value as BlendMode })}>
            <option value="normal">Normal</option>
            <option value="screen">Screen</option>
            <option value="add">Add</option>
            <option value="multiply">Multiply</option>
            <option value="overlay">Overlay</option>
          </select>
        </PropertyRow>
      ) : null}

      {rows.has('mask') ? (
        <div className="pointer-events-none opacity-40">
          <PropertyRow label="Mask (Beta)" keyframable={false}>
            <div className="flex h-20 flex-col items-center justify-center gap-1 rounded border border-dashed border-white/20 text-[10px] text-zinc-500">
              <Layers size={14} />
              Drop mask here
            </div>
          </PropertyRow>
        </div>
      ) : null}
    </div>
  );
}

