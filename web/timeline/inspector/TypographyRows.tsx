// The "Typography" rows of a text clip: font family and size, font and
// background colours, and the background's size.
import { Type, Wind } from 'lucide-react';
import { COLOR_PALETTE, DEFAULT_BG_SIZE, DEFAULT_FONT_SIZE, fontOptionName, fontSizeCommitted, pickerValue, resolveColor } from '../../model/inspector';
import { BufferedField, FIELD, SLIDER, SMALL_FIELD, Section, SelectField } from './basicFields';
import type { BasicRowContext } from './basicFields';
import { PropertyRow } from './PropertyRow';

type RowProps = Pick<BasicRowContext, 'clip' | 'write'>;

function FontRows({ clip, write, availableFonts }: RowProps & { availableFonts: readonly string[] }) {
  const fontSize = clip.font_size ?? DEFAULT_FONT_SIZE;
  return (
    <>
      <PropertyRow label="Font Family" keyframable={false} testId="row-font">
        <SelectField data-testid="field-font" value={clip.font ?? ''} onChange={(e) => write({ font: e.target.value })}>
          {availableFonts.map((path) => {
            const name = fontOptionName(path);
            return (
              <option key={path} value={name}>
                {name}
              </option>
            );
          })}
        </SelectField>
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
    </>
  );
}

function FontColorRow({ clip, write }: RowProps) {
  return (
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
  );
}

function TextBackgroundRow({ clip, write }: RowProps) {
  return (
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
  );
}

function BackgroundSizeRow({ clip, write }: RowProps) {
  const bg = clip.bg_dimetions ?? DEFAULT_BG_SIZE;
  return (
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
  );
}

export function TypographyRows(props: RowProps & { availableFonts: readonly string[] }) {
  return (
    <>
      <Section icon={<Type size={14} />} title="Typography" color="#f59e0b" />
      <FontRows {...props} />
      <FontColorRow {...props} />
      <TextBackgroundRow {...props} />
      <BackgroundSizeRow {...props} />
      <datalist id="inspector-color-names">
        {COLOR_PALETTE.map((p) => (
          <option key={p.name} value={p.name} />
        ))}
      </datalist>
    </>
  );
}

/** The text of a text clip; Enter adds a line instead of reaching the editor's keys. */
export function TextRow({ clip, write }: RowProps) {
  return (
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
  );
}
