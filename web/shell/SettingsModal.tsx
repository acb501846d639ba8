// The settings window: a tab bar (the project's tabs only while a project
// is open), the active tab, and "Apply Changes" / "Dismiss".
import { Cpu, History, PanelsTopLeft, X } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { invoke } from '../bridge/commands';
import { alertBox } from '../bridge/dialog';
import { DialogFrame } from './DialogFrame';
import { isSingleFolderName, validFrameSize } from '../model/projectDocument';
import type { ProjectSettings, ToastType } from '../model/project';
import { HistoryTab, RestoreConfirm } from './settings/HistoryTab';
import { ProjectTab } from './settings/ProjectTab';
import { SystemTab } from './settings/SystemTab';
import { useAppSettings } from './settings/useAppSettings';
import { useHistoryFiles } from './settings/useHistoryFiles';

type SettingsTab = 'project' | 'history' | 'reelmint';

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

const TABS: readonly { id: SettingsTab; label: string; icon: LucideIcon; accent: string; projectOnly: boolean }[] = [
  { id: 'project', label: 'Project', icon: PanelsTopLeft, accent: 'text-blue-400', projectOnly: true },
  { id: 'history', label: 'History', icon: History, accent: 'text-purple-400', projectOnly: true },
  { id: 'reelmint', label: 'System', icon: Cpu, accent: 'text-cyan-400', projectOnly: false },
];

const FRAME_SIZE_ERROR = 'Width and height must be at least 1 pixel.';
const PROJECT_NAME_ERROR =
  'Invalid project name: use a single folder name (not empty, not "." or "..", without "/").';

function TabBar({ tabs, active, onPick, onClose }: { tabs: typeof TABS; active: SettingsTab; onPick(tab: SettingsTab): void; onClose(): void }) {
  return (
    <nav className="flex w-[60px] shrink-0 flex-col items-center gap-8 border-r border-white/5 bg-black/40 py-6">
      {tabs.map((tab) => {
        const Icon = tab.icon;
        return (
          <button
            key={tab.id}
            data-testid={`settings-tab-${tab.id}`}
            onClick={() => onPick(tab.id)}
            className={`group relative rounded-lg p-2 transition-colors ${
              tab.id === active ? `bg-white/5 ${tab.accent}` : 'text-zinc-700 hover:text-zinc-400'
            }`}
          >
            <Icon size={20} />
            <span className="pointer-events-none absolute left-full top-1/2 z-10 ml-3 -translate-y-1/2 whitespace-nowrap rounded bg-zinc-900 px-2 py-1 text-[10px] font-bold text-white opacity-0 transition-opacity group-hover:opacity-100">
              {tab.label}
            </span>
          </button>
        );
      })}
      <button data-testid="settings-close" onClick={onClose} className="mt-auto rounded-lg p-2 text-zinc-600 transition-colors hover:text-red-500">
        <X size={20} />
      </button>
    </nav>
  );
}

function Footer({ onApply, onClose }: { onApply(): void; onClose(): void }) {
  return (
    <div className="flex gap-3 border-t border-white/5 p-4">
      <button
        data-testid="settings-apply"
        onClick={onApply}
        className="flex-1 rounded-lg bg-blue-600 py-2.5 text-xs font-bold text-white transition-colors hover:bg-blue-500"
      >
        Apply Changes
      </button>
      <button data-testid="settings-dismiss" onClick={onClose} className="flex-1 py-2.5 text-xs font-bold text-zinc-500 transition-colors hover:text-white">
        Dismiss
      </button>
    </div>
  );
}

/** Reads the picked version and hands it to the editor; the window closes once it is read. */
async function restoreVersion(props: SettingsModalProps, fileName: string, done: () => void): Promise<void> {
  const { currentProjectPath, showNotify } = props;
  if (currentProjectPath === null) return;
  try {
    const text = await invoke('read_specific_file', { projectPath: currentProjectPath, fileName });
    if (props.onLoadHistoryVersion(text)) showNotify('Project version restored successfully!', 'success');
    done();
    props.onClose();
  } catch (err) {
    console.error('Failed to read history file:', err);
    showNotify('Failed to restore this version.', 'error');
    done();
  }
}

export function SettingsModal(props: SettingsModalProps) {
  const { isOpen, onClose, currentProjectSettings, isProjectLoaded, showNotify, currentProjectPath } = props;

  const [activeTab, setActiveTab] = useState<SettingsTab>(isProjectLoaded ? 'project' : 'reelmint');
  const [localConfig, setLocalConfig] = useState<ProjectSettings>(currentProjectSettings);
  const [selectedHistoryFile, setSelectedHistoryFile] = useState<string | null>(null);
  const settings = useAppSettings(isOpen, showNotify, props.checkConfig);
  const history = useHistoryFiles(isOpen && activeTab === 'history', currentProjectPath, showNotify);

  useEffect(() => {
    if (isOpen) setLocalConfig(currentProjectSettings);
  }, [isOpen]);

  useEffect(() => {
    if (isProjectLoaded) setActiveTab('project');
    else setActiveTab((tab) => (tab === 'project' || tab === 'history' ? 'reelmint' : tab));
  }, [isProjectLoaded]);

  if (!isOpen) return null;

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

  const restoreConfirm = (
    <RestoreConfirm
      file={selectedHistoryFile}
      onConfirm={() => {
        if (selectedHistoryFile !== null) void restoreVersion(props, selectedHistoryFile, () => setSelectedHistoryFile(null));
      }}
      onCancel={() => setSelectedHistoryFile(null)}
    />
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
      <TabBar tabs={TABS.filter((t) => !t.projectOnly || isProjectLoaded)} active={activeTab} onPick={setActiveTab} onClose={onClose} />
      <div className="flex min-w-0 flex-1 flex-col">
        <div className="border-b border-white/5 px-6 py-4 text-[9px] font-black uppercase tracking-[0.3em] text-zinc-600">
          reelmint / <span data-testid="settings-active-tab" className="text-zinc-300">{activeTab}</span>
        </div>
        <div className="flex-1 overflow-y-auto p-6">
          {activeTab === 'project' && isProjectLoaded && <ProjectTab config={localConfig} onChange={setLocalConfig} />}
          {activeTab === 'history' && isProjectLoaded && (
            <HistoryTab isLoading={history.isLoading} files={history.files} onPick={setSelectedHistoryFile} />
          )}
          {activeTab === 'reelmint' && <SystemTab settings={settings} />}
        </div>
        <Footer onApply={applyChanges} onClose={onClose} />
      </div>
    </DialogFrame>
  );
}
