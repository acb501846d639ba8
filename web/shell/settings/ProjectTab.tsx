// The settings' "Project" tab: name, frame size (typed or from a preset),
// frame rate and sample rate of the project being edited.
import { Film, Monitor, Music } from 'lucide-react';
import type { ProjectSettings } from '../../model/project';
import { FIELD, SECTION_LABEL } from './fieldStyles';
import { PAGE_NUMBER, PAGE_SELECT } from '../../styles/controls';

const FORMAT_PRESETS: readonly { label: string; width: number; height: number }[] = [
  { label: '4K Ultra HD', width: 3840, height: 2160 },
  { label: '1080p Full HD', width: 1920, height: 1080 },
  { label: 'TikTok / Shorts', width: 1080, height: 1920 },
  { label: 'Instagram Square', width: 1080, height: 1080 },
];

// The whole number in a size field's text, 0 when it holds none.
function parseSizeField(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? 0 : n;
}

interface ProjectTabProps {
  config: ProjectSettings;
  onChange(config: ProjectSettings): void;
}

function FormatPresets({ config, onChange }: ProjectTabProps) {
  return (
    <div>
      <label className={SECTION_LABEL}>
        <Monitor size={12} /> Format Presets
      </label>
      <div className="flex flex-col gap-2">
        {FORMAT_PRESETS.map((p) => {
          const selected = config.width === p.width && config.height === p.height;
          return (
            <button
              key={p.label}
              onClick={() => onChange({ ...config, width: p.width, height: p.height })}
              className={`flex items-center justify-between rounded-lg border px-3 py-2 text-xs font-bold transition-colors ${
                selected
                  ? 'border-blue-500 bg-blue-500/10 text-blue-400'
                  : 'border-white/5 bg-white/[0.02] text-zinc-400 hover:text-white'
              }`}
            >
              <span>{p.label}</span>
              <span className="font-mono opacity-50">
                {p.width}x{p.height}
              </span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

function FrameSizeFields({ config, onChange }: ProjectTabProps) {
  return (
    <div className="grid grid-cols-2 gap-4">
      <div>
        <label className={SECTION_LABEL}>Width</label>
        <input
          data-testid="settings-width"
          type="number"
          value={config.width}
          onChange={(e) => onChange({ ...config, width: parseSizeField(e.target.value) })}
          className={`${FIELD} ${PAGE_NUMBER}`}
        />
      </div>
      <div>
        <label className={SECTION_LABEL}>Height</label>
        <input
          data-testid="settings-height"
          type="number"
          value={config.height}
          onChange={(e) => onChange({ ...config, height: parseSizeField(e.target.value) })}
          className={`${FIELD} ${PAGE_NUMBER}`}
        />
      </div>
    </div>
  );
}

function RateFields({ config, onChange }: ProjectTabProps) {
  return (
    <div className="grid grid-cols-2 gap-4">
      <div>
        <label className={SECTION_LABEL}>
          <Film size={12} /> Frame Rate
        </label>
        <select
          value={String(config.fps)}
          onChange={(e) => onChange({ ...config, fps: parseFloat(e.target.value) })}
          className={`${FIELD} ${PAGE_SELECT}`}
        >
          <option value="23.976">23.976 fps</option>
          <option value="24">24 fps</option>
          <option value="30">30 fps</option>
          <option value="60">60 fps</option>
        </select>
      </div>
      <div>
        <label className={SECTION_LABEL}>
          <Music size={12} /> Sample Rate
        </label>
        <select
          value={String(config.sampleRate)}
          onChange={(e) => onChange({ ...config, sampleRate: parseInt(e.target.value, 10) })}
          className={`${FIELD} ${PAGE_SELECT}`}
        >
          <option value="44100">44100 Hz</option>
          <option value="48000">48000 Hz</option>
        </select>
      </div>
    </div>
  );
}

export function ProjectTab(props: ProjectTabProps) {
  const { config, onChange } = props;
  return (
    <div className="space-y-6">
      <div>
        <label className={SECTION_LABEL}>Project Name</label>
        <input
          data-testid="settings-project-name"
          type="text"
          value={config.name}
          onChange={(e) => onChange({ ...config, name: e.target.value })}
          className={FIELD}
        />
      </div>
      <FormatPresets {...props} />
      <FrameSizeFields {...props} />
      <RateFields {...props} />
    </div>
  );
}
