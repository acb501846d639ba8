// The program's settings while the settings window is open: the document in
// the settings folder, the graphics cards found, and the folder choices and
// graphics card change written back.
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../bridge/commands';
import { alertBox, confirmBox, open } from '../../bridge/dialog';
import { chooseFolder, writeSettingsFile } from '../../services/folderChoice';
import { storedSettingsFolder } from '../../editor/settingsFolder';
import { DEFAULT_APP_SETTINGS, SETTINGS_FOLDER_KEY, parseAppSettings, settingsFilePath } from '../../model/settingsPaths';
import type { FolderKind } from '../../model/settingsPaths';
import type { AppSettings, ToastType } from '../../model/project';

export interface AppSettingsState {
  localSettings: AppSettings;
  /** The stored settings folder, none while it is unset. */
  settingsFolder: string | null;
  gpus: string[];
  choose(kind: FolderKind): void;
  changeGpu(value: string): void;
}

export function useAppSettings(isOpen: boolean, showNotify: (message: string, type: ToastType) => void, checkConfig: () => unknown): AppSettingsState {
  const [localSettings, setLocalSettings] = useState<AppSettings>({ ...DEFAULT_APP_SETTINGS });
  const [gpus, setGpus] = useState<string[]>([]);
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
  }, [isOpen]);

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
    checkConfig,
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

  return { localSettings, settingsFolder, gpus, choose, changeGpu };
}
