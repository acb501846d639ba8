// The two screens and the shell's dialogs, each reading from the editor
// store only the values it shows, so a change re-renders only what shows it.
import { AnimatePresence } from 'framer-motion';
import { useSyncExternalStore } from 'react';
import type { RefObject } from 'react';
import { dispatch } from '../editor/actions';
import { setSession, useEditor } from '../editor/store';
import { DownloadDialog } from './DownloadDialog';
import { downloadVideo } from '../services/downloadFlow';
import { EditorHeader } from './EditorHeader';
import { ErrorBoundary } from './ErrorBoundary';
import {
  AssetBrowserSlot,
  ClipInspectorSlot,
  ProgramMonitorSlot,
  SourceMonitorSlot,
  TimelineSlot,
} from './EditorPanels';
import type { NotificationFeedHandle } from './NotificationFeed';
import { DeleteProjectDialog, NewProjectDialog } from './ProjectDialogs';
import {
  EDITOR_HEADER_HEIGHT,
  INSPECTOR_WIDTH,
  PROGRAM_MONITOR_MIN,
  fittedPanelWidths,
  shownTimelineHeight,
} from '../services/panelResize';
import { projectFlows } from '../services/projectFlows';
import { inspectedClip } from '../model/inspector';
import { ProjectManager } from './ProjectManager';
import { SettingsModal } from './SettingsModal';
import { showNotify } from '../editor/toast';
import { SaveWarningView, ToastView } from './Toast';

export function ShellToast() {
  return <ToastView toast={useEditor((s) => s.toast)} />;
}

export function ShellSaveWarning() {
  return <SaveWarningView warning={useEditor((s) => s.saveWarning)} />;
}

export function ManagerScreen({ feedRef }: { feedRef: RefObject<NotificationFeedHandle | null> }) {
  return (
    <ErrorBoundary area="Project manager">
      <ProjectManagerPanel feedRef={feedRef} />
    </ErrorBoundary>
  );
}

function ProjectManagerPanel({ feedRef }: { feedRef: RefObject<NotificationFeedHandle | null> }) {
  const rootPath = useEditor((s) => s.rootPath);
  const projects = useEditor((s) => s.projects);
  const hasNewNotifications = useEditor((s) => s.hasNewNotifications);
  return (
    <ProjectManager
      rootPath={rootPath}
      projects={projects}
      hasNewNotifications={hasNewNotifications}
      onOpenSettings={() => setSession({ isSettingsOpen: true })}
      onBell={() => {
        feedRef.current?.toggle();
        setSession({ hasNewNotifications: false });
      }}
      onNewProject={projectFlows.startNewProject}
      onOpenProject={(path) => void projectFlows.openProject(path)}
      onAskDelete={(project) => setSession({ projectToDelete: project })}
    />
  );
}

function EditorHeaderBar() {
  const projectName = useEditor((s) => s.projectName);
  return (
    <EditorHeader
      projectName={projectName}
      onBack={projectFlows.handleBack}
      onDownload={() => setSession({ isDownloadOpen: true })}
      onSettings={() => setSession({ isSettingsOpen: true })}
      onExport={() => void dispatch('handleExport')}
    />
  );
}

const onWindowResize = (notify: () => void) => {
  window.addEventListener('resize', notify);
  return () => window.removeEventListener('resize', notify);
};
const windowWidth = () => window.innerWidth;
const windowHeight = () => window.innerHeight;

// The editor frame: header, library, the two monitors, inspector, timeline.
// Where the window is too narrow for the panels as set, the source monitor
// and the library give way so that the program monitor keeps its minimum;
// where it is too low for the timeline as set, the timeline is drawn lower
// so that the monitors keep their transport row.
export function EditorScreen() {
  const sidebarWidth = useEditor((s) => s.sidebarWidth);
  const sourceMonitorWidth = useEditor((s) => s.sourceMonitorWidth);
  const timelineHeight = useEditor((s) => s.timelineHeight);
  const inspectorShown = useEditor((s) => inspectedClip(s.clips, s.selectedClipIds, s.assets) !== null);
  const width = useSyncExternalStore(onWindowResize, windowWidth);
  const height = useSyncExternalStore(onWindowResize, windowHeight);
  const fitted = fittedPanelWidths(width, { sidebarWidth, sourceMonitorWidth }, inspectorShown ? INSPECTOR_WIDTH : 0);
  return (
    <div data-testid="editor" className="flex min-h-0 flex-1 flex-col">
      <ErrorBoundary area="Editor header" size={{ height: EDITOR_HEADER_HEIGHT, flex: 'none' }}>
        <EditorHeaderBar />
      </ErrorBoundary>
      <div className="flex min-h-0 flex-1 overflow-hidden">
        <AssetBrowserSlot width={fitted.sidebarWidth} />
        <div
          id="twopreview"
          className="flex flex-1 bg-[#050505]"
          style={{ minWidth: fitted.sourceMonitorWidth + PROGRAM_MONITOR_MIN }}
        >
          <SourceMonitorSlot width={fitted.sourceMonitorWidth} />
          <ProgramMonitorSlot />
        </div>
        <ClipInspectorSlot />
      </div>
      <TimelineSlot height={shownTimelineHeight(timelineHeight, height)} />
    </div>
  );
}

export function NewProjectPresence() {
  const open = useEditor((s) => s.isNewProjectOpen);
  return (
    <AnimatePresence>
      {open && (
        <NewProjectDialog
          key="new-project"
          onName={projectFlows.setNewProjectName}
          onResolution={(width, height) => projectFlows.setNewProjectConfig({ width, height })}
          onFps={(fps) => projectFlows.setNewProjectConfig({ fps })}
          onCancel={() => setSession({ isNewProjectOpen: false })}
          onCreate={() => void projectFlows.createProject()}
        />
      )}
    </AnimatePresence>
  );
}

export function DownloadPresence() {
  const open = useEditor((s) => s.isDownloadOpen);
  const url = useEditor((s) => s.downloadUrl);
  const isDownloading = useEditor((s) => s.isDownloading);
  return (
    <AnimatePresence>
      {open && (
        <DownloadDialog
          key="download"
          url={url}
          setUrl={(downloadUrl) => setSession({ downloadUrl })}
          isDownloading={isDownloading}
          onFetch={() => void downloadVideo()}
          onClose={() => setSession({ isDownloadOpen: false })}
        />
      )}
    </AnimatePresence>
  );
}

export function DeleteProjectPresence() {
  const project = useEditor((s) => s.projectToDelete);
  return (
    <AnimatePresence>
      {project && (
        <DeleteProjectDialog
          key="delete-project"
          project={project}
          onCancel={() => setSession({ projectToDelete: null })}
          onDelete={() => void projectFlows.deleteProject()}
        />
      )}
    </AnimatePresence>
  );
}

export function ShellSettings() {
  const isOpen = useEditor((s) => s.isSettingsOpen);
  const projectConfig = useEditor((s) => s.projectConfig);
  const isProjectLoaded = useEditor((s) => s.isProjectLoaded);
  const currentProjectPath = useEditor((s) => s.currentProjectPath);
  return (
    <SettingsModal
      isOpen={isOpen}
      onClose={() => setSession({ isSettingsOpen: false })}
      currentProjectSettings={projectConfig}
      onSaveProject={projectFlows.onSaveProject}
      isProjectLoaded={isProjectLoaded}
      showNotify={showNotify}
      currentProjectPath={currentProjectPath}
      onLoadHistoryVersion={projectFlows.onLoadHistoryVersion}
      checkConfig={projectFlows.checkConfig}
    />
  );
}
