// The settings' "System" tab: the graphics card used for acceleration, the
// settings folder and the workspace root.
import { Cpu, FolderPen, TriangleAlert } from 'lucide-react';
import type { FolderKind } from '../../model/settingsPaths';
import { FIELD, SECTION_LABEL } from './fieldStyles';
import type { AppSettingsState } from './useAppSettings';
import { PAGE_SELECT } from '../../styles/controls';

const FOLDER_BUTTON =
  'flex items-center gap-2 rounded-lg border border-white/10 bg-black/40 px-3 py-2 text-xs text-zinc-300 transition-colors hover:border-cyan-500/50';

function GpuField({ gpus, storedGpu, onGpu }: { gpus: readonly string[]; storedGpu: string | null; onGpu(value: string): void }) {
  const gpuValue = storedGpu && gpus.includes(storedGpu) ? storedGpu : 'none';
  return (
    <div>
      <label className={SECTION_LABEL}>
        <Cpu size={12} />
        Hardware
      </label>
      <select data-testid="settings-gpu" value={gpuValue} onChange={(e) => onGpu(e.target.value)} className={`${FIELD} ${PAGE_SELECT}`}>
        <option value="none"> None </option>
        {gpus.map((g) => (
          <option key={g} value={g}>
            {g}
          </option>
        ))}
      </select>
      {!storedGpu && (
        <div className="mt-3 flex gap-2 rounded-lg border border-yellow-500/20 bg-yellow-500/5 p-3 text-[11px] text-yellow-500">
          <TriangleAlert size={16} className="shrink-0" />
          <span>
            Warning: Without hardware acceleration, advanced tools like "Background Removal" and "Vocal
            Extraction" will be disabled or significantly slower.
          </span>
        </div>
      )}
    </div>
  );
}

export function SystemTab({ settings }: { settings: AppSettingsState }) {
  const { localSettings, settingsFolder, gpus, choose, changeGpu } = settings;
  const pick = (kind: FolderKind) => () => choose(kind);
  return (
    <div className="space-y-8">
      <GpuField gpus={gpus} storedGpu={localSettings.gpu} onGpu={changeGpu} />
      <div>
        <label className={SECTION_LABEL}>Settings Folder</label>
        <button data-testid="settings-folder-button" onClick={pick('settings')} className={FOLDER_BUTTON}>
          <FolderPen size={14} className="shrink-0" />
          <span data-testid="settings-folder-label" className="max-w-[180px] truncate">
            {settingsFolder || 'Set folder...'}
          </span>
        </button>
      </div>
      <div>
        <label className={SECTION_LABEL}>Workspace Root</label>
        <button
          data-testid="workspace-button"
          onClick={pick('workspace')}
          disabled={!settingsFolder}
          className={`${FOLDER_BUTTON} disabled:cursor-not-allowed disabled:opacity-40`}
        >
          <FolderPen size={14} className="shrink-0" />
          <span data-testid="workspace-label" className="max-w-[180px] truncate">
            {localSettings.workspace || 'Set workspace...'}
          </span>
        </button>
      </div>
    </div>
  );
}
