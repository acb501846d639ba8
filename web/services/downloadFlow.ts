// The online-video download of the download dialog.
import { invoke } from '../bridge/commands';
import { errorText } from '../bridge/errorText';
import { alertBox } from '../bridge/dialog';
import { editorStore, setSession } from '../editor/store';
import { projectFlows } from './projectFlows';
import { storedSettingsFolder } from '../editor/settingsFolder';
import { showNotify } from '../editor/toast';

export async function downloadVideo(): Promise<void> {
  const { downloadUrl, currentProjectPath } = editorStore.getState();
  const settingsFolder = storedSettingsFolder();
  if (!downloadUrl || !currentProjectPath || settingsFolder === null) return;
  // The media list reloaded at the end is this project's, and only while it
  // is still the open one.
  const projectPath = currentProjectPath;
  setSession({ isDownloading: true });
  showNotify('Downloading...', 'success');
  try {
    await invoke('download_youtube_video', {
      projectPath,
      settingsFolder,
      url: downloadUrl,
    });
    showNotify('Download Complete!', 'success');
    setSession({ isDownloadOpen: false, downloadUrl: '' });
    void projectFlows.loadAssets(projectPath);
  } catch (err) {
    alertBox(errorText(err));
    showNotify('YT-DLP Error: Check your JS Runtime', 'error');
  } finally {
    setSession({ isDownloading: false });
  }
}
