// The root component: the screen switch (project manager or editor), the
// dialogs above either screen, the settings dialog and the announcements
// feed. The state lives in the editor store; the flows that change it live
// in their own modules and are connected to it once, when the page starts.
import { useEffect, useRef } from 'react';
import { bindAutoSave } from '../services/autosaveBinding';
import { setSession, useEditor } from '../editor/store';
import { ExportLayer } from './ExportLayer';
import { ErrorBoundary } from './ErrorBoundary';
import { NotificationFeed } from './NotificationFeed';
import type { NotificationFeedHandle } from './NotificationFeed';
import { bindPanelResizing } from '../services/panelResize';
import { projectFlows } from '../services/projectFlows';
import {
  DeleteProjectPresence,
  DownloadPresence,
  EditorScreen,
  ManagerScreen,
  NewProjectPresence,
  ShellSaveWarning,
  ShellSettings,
  ShellToast,
} from './ShellScreens';

export default function App() {
  const showProjectManager = useEditor((s) => s.showProjectManager);
  const notificationFeedRef = useRef<NotificationFeedHandle>(null);

  useEffect(() => {
    const unbind = [bindAutoSave(), projectFlows.bindReactions(), bindPanelResizing()];
    void projectFlows.start();
    return () => unbind.forEach((off) => off());
  }, []);

  return (
    <div className="flex h-screen w-full select-none flex-col overflow-hidden bg-black font-sans text-zinc-300">
      <ErrorBoundary area="ReelMint">
        <ShellToast />
        <ShellSaveWarning />
        {showProjectManager ? <ManagerScreen feedRef={notificationFeedRef} /> : <EditorScreen />}
        <NewProjectPresence />
        <DownloadPresence />
        <DeleteProjectPresence />
        <ExportLayer />
        <ShellSettings />
        <NotificationFeed
          ref={notificationFeedRef}
          onNewNotifications={(hasNewNotifications) => setSession({ hasNewNotifications })}
        />
      </ErrorBoundary>
    </div>
  );
}
