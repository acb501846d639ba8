import { AnimatePresence } from 'framer-motion';
import { Cpu, Film, FolderPen, History, Monitor, Music, PanelsTopLeft, TriangleAlert, X } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../bridge/commands';
import { alertBox, confirmBox, open } from '../bridge/dialog';
import { DialogFrame } from './DialogFrame';
import { chooseFolder, writeSettingsFile } from '../services/folderChoice';
import { historyDateLine, isSingleFolderName, validFrameSize } from '../model/projectDocument';
import { DEFAULT_APP_SETTINGS, SETTINGS_FOLDER_KEY, parseAppSettings, settingsFilePath } from '../model/settingsPaths';
import type { FolderKind } from '../model/settingsPaths';
import { storedSettingsFolder } from '../services/startup';
import type { AppSettings, ProjectSettings, ToastType } from '../model/project';

export type SettingsTab = 'project' | 'history' | 'reelmint';

export interface SettingsModalProps {
  isOpen: boolean;
  onClose(): void;
  currentProjectSettings: ProjectSettings;
  onSaveProject(config: ProjectSettings): Promise<void> | void;
  isProjectLoaded: boolean;
  showNotify(message: string, type: ToastType): void;
  currentProjectPath: string | null;
  onLoadHistoryVersion(text: string): boolean;
  checkConfig(): unknown;
}

const FORMAT_PRESETS: readonly { label: string; width: number; height: number }[] = [
  { label: '4K Ultra HD', width: 3840, height: 2160 },
  { label: '1080p Full HD', width: 1920, height: 1080 },
  { label: 'TikTok / Shorts', width: 1080, height: 1920 },
  { label: 'Instagram Square', width: 1080, height: 1080 },
];

const TABS: readonly { id: SettingsTab; label: string; icon: LucideIcon; accent: string; projectOnly: boolean }[] = [
  { id: 'project', label: 'Project', icon: PanelsTopLeft, accent: 'text-blue-400', projectOnly: true },
  { id: 'history', label: 'History', icon: History, accent: 'text-purple-400', projectOnly: true },
  { id: 'reelmint', label: 'System', icon: Cpu, accent: 'text-cyan-400', projectOnly: false },
];

const FRAME_SIZE_ERROR = 'Width and height must be at least 1 pixel.';
const PROJECT_NAME_ERROR =
  'Invalid project name: use a single folder name (not empty, not "." or "..", without "/").';

// The whole number in a size field's text, 0 when it holds none.
function parseSizeField(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? 0 : n;
}

const SECTION_LABEL = 'mb-3 flex items-center gap-2 text-[10px] font-black uppercase tracking-widest text-zinc-500';
const FIELD =
  'w-full rounded-lg border border-white/10 bg-black/40 px-3 py-2 text-sm text-white outline-none focus:border-blue-500';

export function SettingsModal(props: SettingsModalProps) {
  const { isOpen, onClose, currentProjectSettings, isProjectLoaded, showNotify, currentProjectPath } = props;

  const [activeTab, setActiveTab] = useState<SettingsTab>(isProjectLoaded ? 'project' : 'reelmint');
  const [localConfig, setLocalConfig] = useState<ProjectSettings>(currentProjectSettings);
  const [localSettings, setLocalSettings] = useState<AppSettings>({ ...DEFAULT_APP_SETTINGS });
  const [gpus, setGpus] = useState<string[]>([]);
  const [historyFiles, setHistoryFiles] = useState<string[]>([]);
  const [isLoadingHistory, setIsLoadingHistory] = useState(false);
  const [selectedHistoryFile, setSelectedHistoryFile] = useState<string | null>(null);
  // Mirrors the stored settings folder so that a change re-renders.
  const [settingsFolder, setSettingsFolderState] = useState<string | null>(storedSettingsFolder);

  // The async folder flow reads the newest values through this reference.
  const localSettingsRef = useRef(localSettings);
  localSettingsRef.current = localSettings;
  const keepLocalSettings = (s: AppSettings) => {
    localSettingsRef.current = s;
    setLocalSettings(s);
  };

  const readSettingsDocument = async () => {
    const folder = storedSettingsFolder();
    setSettingsFolderState(folder);
    if (!folder) return;
    try {
      const text = await invoke('read_settings_file', { path: settingsFilePath(folder) });
      keepLocalSettings(parseAppSettings(text));
    } catch (err) {
      console.error(err);
    }
  };

  useEffect(() => {
    if (!isOpen) return;
    void readSettingsDocument();
    invoke('get_system_gpus')
      .then((list) => setGpus(Array.isArray(list) ? list : []))
      .catch(() => setGpus([]));
    setLocalConfig(currentProjectSettings);
  }, [isOpen]);

  useEffect(() => {
    if (isProjectLoaded) setActiveTab('project');
    else setActiveTab((tab) => (tab === 'project' || tab === 'history' ? 'reelmint' : tab));
  }, [isProjectLoaded]);

  useEffect(() => {
    if (!isOpen || activeTab !== 'history' || !currentProjectPath) return;
    let live = true;
    setIsLoadingHistory(true);
    invoke('list_project_files', { projectPath: currentProjectPath })
      .then((files) => {
        if (live) setHistoryFiles([...(files ?? [])].reverse());
      })
      .catch((err) => {
        console.error('Failed to load project history:', err);
        showNotify('Error loading history logs', 'error');
      })
      .finally(() => {
        if (live) setIsLoadingHistory(false);
      });
    return () => {
      live = false;
    };
  }, [isOpen, activeTab, currentProjectPath]);

  if (!isOpen) return null;

  const tabs = TABS.filter((t) => !t.projectOnly || isProjectLoaded);

  const folderDeps = {
    chooseDirectory: () => open({ directory: true, multiple: false }),
    alert: alertBox,
    confirm: confirmBox,
    invoke,
    showNotify,
    getSettingsFolder: storedSettingsFolder,
    setSettingsFolder: (path: string) => {
      localStorage.setItem(SETTINGS_FOLDER_KEY, path);
      setSettingsFolderState(path);
    },
    getLocalSettings: () => localSettingsRef.current,
    setLocalSettings: keepLocalSettings,
    reloadSettings: readSettingsDocument,
    checkConfig: props.checkConfig,
    logError: (...args: unknown[]) => console.error(...args),
  };

  const choose = (kind: FolderKind) => {
    chooseFolder(kind, folderDeps).catch((err) => {
      console.error('Error in configurate dir ', kind, err);
      showNotify('Error initializing folder structure in the system.', 'error');
    });
  };

  const changeGpu = (value: string) => {
    const next = { ...localSettingsRef.current, gpu: value === 'none' ? null : value };
    keepLocalSettings(next);
    writeSettingsFile(folderDeps, next).catch(() => {});
  };

  const applyChanges = () => {
    if (activeTab === 'project') {
      if (!validFrameSize(localConfig)) {
        showNotify(FRAME_SIZE_ERROR, 'error');
        return;
      }
      if (!isSingleFolderName(localConfig.name)) {
        alertBox(PROJECT_NAME_ERROR);
        return;
      }
      void props.onSaveProject(localConfig);
    }
    void props.checkConfig();
    onClose();
  };

  const restoreSelected = async () => {
    const fileName = selectedHistoryFile;
    if (currentProjectPath === null || fileName === null) return;
    try {
      const text = await invoke('read_specific_file', { projectPath: currentProjectPath, fileName });
      if (props.onLoadHistoryVersion(text)) showNotify('Project version restored successfully!', 'success');
      setSelectedHistoryFile(null);
      onClose();
    } catch (err) {
      console.error('Failed to read history file:', err);
      showNotify('Failed to restore this version.', 'error');
      setSelectedHistoryFile(null);
    }
  };

  const storedGpu = localSettings.gpu;
  const gpuValue = storedGpu && gpus.includes(storedGpu) ? storedGpu : 'none';

  const restoreConfirm = (
    <AnimatePresence>
      {selectedHistoryFile && (
        <DialogFrame
          key="restore-confirm"
          testId="restore-confirm"
          overlayClassName="z-[110] bg-black/90 p-4 backdrop-blur-[2px]"
          motion="nudge"
          panelClassName="w-full max-w-md rounded-xl border border-red-500/20 bg-[#0d0d11] p-6"
        >
          <h3 className="mb-3 flex items-center gap-2 text-sm font-black uppercase text-red-500">
            <TriangleAlert size={18} className="animate-pulse" />
            Confirm Version Restore
          </h3>
          <p className="mb-4 text-xs text-zinc-400">
            Are you sure you want to roll back the project to this state? Any unsaved changes in your current
            timeline session will be permanently lost.
          </p>
          <p className="mb-6 truncate font-mono text-[10px] text-zinc-500">Target: {selectedHistoryFile}</p>
          <div className="flex gap-3">
            <button
              data-testid="restore-confirm-button"
              onClick={() => void restoreSelected()}
              className="flex-1 rounded-lg bg-red-600 py-2 text-xs font-bold text-white hover:bg-red-500"
            >
              Confirm Restore
            </button>
            <button
              data-testid="restore-cancel-button"
              onClick={() => setSelectedHistoryFile(null)}
              className="flex-1 rounded-lg border border-white/10 py-2 text-xs font-bold text-zinc-400 hover:text-white"
            >
              Cancel
            </button>
          </div>
        </DialogFrame>
      )}
    </AnimatePresence>
  );

  return (
    <DialogFrame
      testId="settings-modal"
      overlayClassName="z-[100] m-0 bg-black/80 p-4 backdrop-blur-sm"
      motion="rise"
      fade={false}
      exit={false}
      panelClassName="flex h-full max-h-[750px] w-full max-w-2xl overflow-hidden rounded-xl border border-white/10 bg-[#0a0a0c] shadow-2xl"
      outside={restoreConfirm}
  >
      <nav className="flex w-[60px] shrink-0 flex-col items-center gap-8 border-r border-white/5 bg-black/40 py-6">
        {tabs.map((tab) => {
          const Icon = tab.icon;
          const active = tab.id === activeTab;
          return (
            <button
              key={tab.id}
              data-testid={`settings-tab-${tab.id}`}
              onClick={() => setActiveTab(tab.id)}
              className={`group relative rounded-lg p-2 transition-colors ${
                active ? `bg-white/5 ${tab.accent}` : 'text-zinc-700 hover:text-zinc-400'
              }`}
            >
              <Icon size={20} />
              <span className="pointer-events-none absolute left-full top-1/2 z-10 ml-3 -translate-y-1/2 whitespace-nowrap rounded bg-zinc-900 px-2 py-1 text-[10px] font-bold text-white opacity-0 transition-opacity group-hover:opacity-100">
                {tab.label}
              </span>
            </button>
          );
        })}
        <button
          data-testid="settings-close"
          onClick={onClose}
          className="mt-auto rounded-lg p-2 text-zinc-600 transition-colors hover:text-red-500"
        >
          <X size={20} />
        </button>
      </nav>

      <div className="flex min-w-0 flex-1 flex-col">
        <div className="border-b border-white/5 px-6 py-4 text-[9px] font-black uppercase tracking-[0.3em] text-zinc-600">
          reelmint / <span data-testid="settings-active-tab" className="text-zinc-300">{activeTab}</span>
        </div>

        <div className="flex-1 overflow-y-auto p-6">
          {activeTab === 'project' && isProjectLoaded && (
            <div className="space-y-6">
              <div>
                <label className={SECTION_LABEL}>Project Name</label>
                <input
                  data-testid="settings-project-name"
                  type="text"
                  value={localConfig.name}
                  onChange={(e) => setLocalConfig({ ...localConfig, name: e.target.value })}
                  className={FIELD}
                />
              </div>
              <div>
                <label className={SECTION_LABEL}>
                  <Monitor size={12} /> Format Presets
                </label>
                <div className="flex flex-col gap-2">
                  {FORMAT_PRESETS.map((p) => {
                    const selected = localConfig.width === p.width && localConfig.height === p.height;
                    return (
                      <button
                        key={p.label}
                        onClick={() => setLocalConfig({ ...localConfig, width: p.width, height: p.height })}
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
              <div className="grid grid-cols-2 gap-4">
                <div>
                  <label className={SECTION_LABEL}>Width</label>
                  <input
                    data-testid="settings-width"
                    type="number"
                    value={localConfig.width}
                    onChange={(e) => setLocalConfig({ ...localConfig, width: parseSizeField(e.target.value) })}
                    className={FIELD}
                  />
                </div>
                <div>
                  <label className={SECTION_LABEL}>Height</label>
                  <input
                    data-testid="settings-height"
                    type="number"
                    value={localConfig.height}
                    onChange={(e) => setLocalConfig({ ...localConfig, height: parseSizeField(e.target.value) })}
                    className={FIELD}
                  />
                </div>
              </div>
              <div className="grid grid-cols-2 gap-4">
                <div>
                  <label className={SECTION_LABEL}>
                    <Film size={12} /> Frame Rate
                  </label>
                  <select
                    value={String(localConfig.fps)}
                    onChange={(e) => setLocalConfig({ ...localConfig, fps: parseFloat(e.target.value) })}
                    className={`${FIELD} appearance-none`}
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
                    value={String(localConfig.sampleRate)}
                    onChange={(e) => setLocalConfig({ ...localConfig, sampleRate: parseInt(e.target.value, 10) })}
                    className={`${FIELD} appearance-none`}
                  >
                    <option value="44100">44100 Hz</option>
                    <option value="48000">48000 Hz</option>
                  </select>
                </div>
              </div>
            </div>
          )}

          {activeTab === 'history' && isProjectLoaded && (
            <div>
              <h3 className="mb-2 flex items-center gap-2 text-sm font-bold text-white">
                <History size={16} className="text-purple-400" />
                Backup History Logs
              </h3>
              <p className="mb-6 text-xs text-zinc-500">
                Select a historical auto-save version below to restore the timeline and configurations to that
                specific state.
              </p>
              {isLoadingHistory ? (
                <p className="text-xs text-zinc-500">Reading backup filesystem...</p>
              ) : historyFiles.length === 0 ? (
                <div className="rounded-lg border border-dashed border-white/10 p-6 text-center text-xs text-zinc-500">
                  No history files found for this project.
                </div>
              ) : (
                <div data-testid="history-list" className="flex max-h-[450px] flex-col gap-2 overflow-y-auto">
                  {historyFiles.map((file) => (
                    <button
                      key={file}
                      data-testid="history-file"
                      data-file={file}
                      onClick={() => setSelectedHistoryFile(file)}
                      className="flex items-center justify-between rounded-lg border border-white/5 bg-white/[0.02] px-4 py-3 text-left transition-colors hover:border-purple-500/40"
                    >
                      <span className="min-w-0">
                        <span className="block text-xs font-bold text-white">{historyDateLine(file)}</span>
                        <span className="block max-w-[280px] truncate font-mono text-[10px] text-zinc-600">{file}</span>
                      </span>
                      <span className="shrink-0 rounded bg-purple-500/10 px-2 py-1 text-[9px] font-black uppercase text-purple-400">
                        Restore Version
                      </span>
                    </button>
                  ))}
                </div>
              )}
            </div>
          )}

          {activeTab === 'reelmint' && (
            <div className="space-y-8">
              <div>
                <label className={SECTION_LABEL}>
                  <Cpu size={12} />
                  Hardware
                </label>
                <select
                  data-testid="settings-gpu"
                  value={gpuValue}
                  onChange={(e) => changeGpu(e.target.value)}
                  className={`${FIELD} appearance-none`}
                >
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
              <div>
                <label className={SECTION_LABEL}>Settings Folder</label>
                <button
                  data-testid="settings-folder-button"
                  onClick={() => choose('settings')}
                  className="flex items-center gap-2 rounded-lg border border-white/10 bg-black/40 px-3 py-2 text-xs text-zinc-300 transition-colors hover:border-cyan-500/50"
                >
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
                  onClick={() => choose('workspace')}
                  disabled={!settingsFolder}
                  className="flex items-center gap-2 rounded-lg border border-white/10 bg-black/40 px-3 py-2 text-xs text-zinc-300 transition-colors hover:border-cyan-500/50 disabled:cursor-not-allowed disabled:opacity-40"
                >
                  <FolderPen size={14} className="shrink-0" />
                  <span data-testid="workspace-label" className="max-w-[180px] truncate">
                    {localSettings.workspace || 'Set workspace...'}
                  </span>
                </button>
              </div>
            </div>
          )}
        </div>

        <div className="flex gap-3 border-t border-white/5 p-4">
          <button
            data-testid="settings-apply"
            onClick={applyChanges}
            className="flex-1 rounded-lg bg-blue-600 py-2.5 text-xs font-bold text-white transition-colors hover:bg-blue-500"
          >
            Apply Changes
          </button>
          <button
            data-testid="settings-dismiss"
            onClick={onClose}
            className="flex-1 py-2.5 text-xs font-bold text-zinc-500 transition-colors hover:text-white"
          >
            Dismiss
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}
