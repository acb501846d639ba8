// The online-video download of the download dialog.
import { errorText, invoke } from '../bridge/core';
import { alertBox } from '../bridge/dialog';
import { editorStore, setSession } from '../editor/store';
import { projectFlows } from './projectFlows';
import { storedSettingsFolder } from './startup';
import { showNotify } from './toast';

export async function downloadVideo(): Promise<void> {
  const { downloadUrl, currentProjectPath } = editorStore.getState();
  if (!downloadUrl || !currentProjectPath) return;
  // The media list reloaded at the end is this project's, and only while it
  // is still the open one.
  const projectPath = currentProjectPath;
  setSession({ isDownloading: true });
  showNotify('Downloading...', 'success');
  try {
    await invoke('download_youtube_video', {
      projectPath,
      settingsFolder: storedSettingsFolder(),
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
