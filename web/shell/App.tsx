// The root component: holds every value of the interface's state and renders
// the project manager or the editor, with the dialogs, the toast, the
// settings dialog and the announcements feed above either screen.
import { AnimatePresence, motion } from 'framer-motion';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { TIMELINE_HEIGHT_DEFAULT, TIMELINE_ZOOM_DEFAULT } from '../timeline/constants';
import { clamp } from '../timeline/helpers';
import {
  reconcileTracks,
  selectedSpeedKeysSignature,
  speedRetimingForSelection,
  withClipInvariants,
} from '../timeline/timelineState';
import { errorText, invoke } from '../bridge/core';
import { alertBox } from '../bridge/dialog';
import type {
  ClipMenuState,
  LaneTooltipState,
  Point,
  ThumbPair,
  UndoSnapshot,
} from '../timeline/types';
import { loadAssetList } from './assetList';
import { AutoSaver } from './autosave';
import { DownloadDialog } from './DownloadDialog';
import {
  AssetBrowserSlot,
  ClipInspectorSlot,
  ProgramMonitorSlot,
  SourceMonitorSlot,
  TimelineSlot,
} from './EditorPanels';
import { EditorHeader } from './EditorHeader';
import { NotificationFeed } from './NotificationFeed';
import type { NotificationFeedHandle } from './NotificationFeed';
import { DeleteProjectDialog, NewProjectDialog } from './ProjectDialogs';
import { ProjectManager } from './ProjectManager';
import {
  DEFAULT_PROJECT_CONFIG,
  DEFAULT_PROJECT_NAME,
  documentLists,
  emptyLists,
  isSingleFolderName,
} from './projectDocument';
import type { ProjectLists } from './projectDocument';
import { NO_PREVIOUS_FILE_LOG, ProjectOpener, UNREADABLE_SNAPSHOT_TOAST, readProjectForOpening } from './projectOpen';
import { SettingsModal } from './SettingsModal';
import { checkConfig as runCheckConfig, storedSettingsFolder } from './startup';
import { ToastView } from './Toast';
import type { Asset, Clip, Project, ProjectSettings, Toast, ToastType, Track } from './types';

export const TOAST_MS = 3000;

const SIDEBAR_MIN = 180;
const SIDEBAR_MAX = 500;
const SOURCE_MONITOR_MIN = 200;
const SOURCE_MONITOR_MAX = 600;

export default function App() {
  // ---- shell ----
  const [rootPath, setRootPath] = useState<string | null>(null);
  const [showProjectManager, setShowProjectManager] = useState(true);
  const [isProjectLoaded, setIsProjectLoaded] = useState(false);
  const [sidebarWidth, setSidebarWidth] = useState(256);
  const [currentProjectPath, setCurrentProjectPathState] = useState<string | null>(null);
  // The open project's path as of the last change, for answers that come
  // later (a download, a media listing) and must not reach another project.
  const currentProjectPathRef = useRef<string | null>(null);
  const setCurrentProjectPath = useCallback((path: string | null) => {
    currentProjectPathRef.current = path;
    setCurrentProjectPathState(path);
  }, []);
  const [projectName, setProjectName] = useState(DEFAULT_PROJECT_NAME);
  const [projectConfig, setProjectConfig] = useState<ProjectSettings>({ ...DEFAULT_PROJECT_CONFIG });
  const [projects, setProjects] = useState<Project[]>([]);
  const [isNewProjectOpen, setIsNewProjectOpen] = useState(false);
  const [projectToDelete, setProjectToDelete] = useState<Project | null>(null);
  const [isSettingsOpen, setIsSettingsOpen] = useState(false);
  const [hasNewNotifications, setHasNewNotifications] = useState(false);
  const [toast, setToast] = useState<Toast | null>(null);
  const [isDownloadOpen, setIsDownloadOpen] = useState(false);
  const [downloadUrl, setDownloadUrl] = useState('');
  const [isDownloading, setIsDownloading] = useState(false);

  // ---- timeline ----
  const [clips, setClipsState] = useState<Clip[]>([]);
  // Every change of the clips goes through the de-duplication.
  const setClips = useCallback(
    (update: Clip[] | ((prev: Clip[]) => Clip[])) => setClipsState((prev) => withClipInvariants(prev, update)),
    [],
  );
  const [tracks, setTracks] = useState<Track[]>([]);
  const [currentTime, setCurrentTime] = useState(0);
  const [timelineZoom, setTimelineZoom] = useState(TIMELINE_ZOOM_DEFAULT);
  const [timelineHeight, setTimelineHeight] = useState(TIMELINE_HEIGHT_DEFAULT);
  const [timelineThumbs, setTimelineThumbs] = useState<Record<string, ThumbPair>>({});
  const [selectedClipIds, setSelectedClipIds] = useState<string[]>([]);
  const [draggedClipId, setDraggedClipId] = useState<string | null>(null);
  const [clipMenu, setClipMenu] = useState<ClipMenuState | null>(null);
  const [isSnapEnabled, setIsSnapEnabled] = useState(false);
  const [isMarqueeActive, setIsMarqueeActive] = useState(false);
  const [marqueeStart, setMarqueeStart] = useState<Point>({ x: 0, y: 0 });
  const [marqueeEnd, setMarqueeEnd] = useState<Point>({ x: 0, y: 0 });
  const [undoStack, setUndoStack] = useState<UndoSnapshot<Asset>[]>([]);
  const [redoStack, setRedoStack] = useState<UndoSnapshot<Asset>[]>([]);
  const [laneTooltip, setLaneTooltip] = useState<LaneTooltipState | null>(null);

  // ---- playback, export, monitors ----
  const [isPlaying, setIsPlaying] = useState(false);
  const [topAudios, setTopAudios] = useState<unknown>(null);
  const [exportStatus, setExportStatus] = useState('idle');
  const [exportProgress, setExportProgress] = useState(0);
  const [sourceAsset, setSourceAsset] = useState<Asset | null>(null);
  const [inPoint, setInPoint] = useState(0);
  const [outPoint, setOutPoint] = useState(0);
  const [currentTime2, setCurrentTime2] = useState(0);
  const [isSourcePlaying, setIsSourcePlaying] = useState(false);
  const [isSourceMonitorHovered, setIsSourceMonitorHovered] = useState(false);
  const [sourceMonitorWidth, setSourceMonitorWidth] = useState(320);
  const [previewMenu, setPreviewMenu] = useState<unknown>(null);
  const [previewMode, setPreviewMode] = useState('none');

  // ---- media library ----
  const [assets, setAssets] = useState<Asset[]>([]);
  const [searchQuery, setSearchQuery] = useState('');
  const [selectedAssets, setSelectedAssets] = useState<string[]>([]);
  const [availableFonts, setAvailableFonts] = useState<string[]>([]);

  // ---- references ----
  const isResizingSidebar = useRef(false);
  const notificationFeedRef = useRef<NotificationFeedHandle>(null);
  const currentTimeRef = useRef(0);
  const timelineRef = useRef<HTMLDivElement | null>(null);
  const trackHeaderRef = useRef<HTMLDivElement | null>(null);
  const playheadRef = useRef<HTMLDivElement | null>(null);
  const isResizingTimeline = useRef(false);
  const clipboardRef = useRef<Clip[]>([]);
  const rendererRef = useRef<unknown>(null);
  const sceneRef = useRef<unknown>(null);
  const cameraRef = useRef<unknown>(null);
  const groupsRef = useRef(new Map<string, unknown>());
  const drawFrameRef = useRef<unknown>(null);
  const topClips = useRef<Clip[]>([]);
  const animationFrameRef = useRef<number | undefined>(undefined);
  const lastFrameTimeRef = useRef<number | null>(null);
  const isResizingSourceMonitor = useRef(false);
  const sourceAudioRef = useRef<HTMLAudioElement | null>(null);
  const sourceCanvasRef = useRef<HTMLCanvasElement | null>(null);
  const sourceDurationRef = useRef(0);
  const sourceAudioOkRef = useRef(true);
  const sourceClockRef = useRef(0);
  const previewCanvasRef = useRef<HTMLCanvasElement | null>(null);
  const transformClipId = useRef<string | null>(null);
  const isTransformDragging = useRef(false);
  const lastDragPoint = useRef<Point>({ x: 0, y: 0 });

  // ---- toasts ----
  const showNotify = (message: string, type: ToastType) => {
    setToast({ message, type });
    // Earlier timers are not cancelled: the first one to end hides the toast.
    setTimeout(() => setToast(null), TOAST_MS);
  };

  // ---- auto-save ----
  const [autosaver] = useState(
    () =>
      new AutoSaver({
        save: (projectPath, data, timestamp) => invoke('save_project_data', { projectPath, data, timestamp }),
        now: () => Date.now(),
        logError: (message, err) => console.error(message, err),
      }),
  );

  // A layout effect, so that the trigger is registered before the change is
  // on screen and before any later event (leaving, closing) can run.
  useLayoutEffect(() => {
    autosaver.trigger(
      { projectName, assets, clips, tracks },
      { loaded: isProjectLoaded, projectPath: currentProjectPath },
    );
    // The path is the one current at the change, as the content is.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [clips, assets, tracks, projectName, isProjectLoaded]);

  // A rename moves the project folder: a save still pending goes there.
  useLayoutEffect(() => {
    autosaver.retarget(currentProjectPath);
  }, [autosaver, currentProjectPath]);

  useEffect(() => {
    // The host calls this before the window closes and waits for it.
    window.__SHELL_BEFORE_CLOSE__ = () => autosaver.flush();
    return () => {
      delete window.__SHELL_BEFORE_CLOSE__;
    };
  }, [autosaver]);

  // ---- start sequence ----
  const checkConfig = () =>
    runCheckConfig({
      getSettingsFolder: storedSettingsFolder,
      invoke: (cmd, args) => invoke(cmd, args),
      openSettings: () => setIsSettingsOpen(true),
      setRootPath,
      log: (...a) => console.log(...a),
      warn: (...a) => console.warn(...a),
      error: (...a) => console.error(...a),
    });

  useEffect(() => {
    void checkConfig();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // ---- project list ----
  const loadProjects = async () => {
    if (!rootPath) return;
    try {
      setProjects(await invoke<Project[]>('list_projects', { rootPath }));
    } catch (err) {
      console.error(err);
    }
  };

  useEffect(() => {
    void loadProjects();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rootPath]);

  // Tracks follow the clips while the editor shows: empty tracks go, missing
  // ones are made.
  useEffect(() => {
    if (!showProjectManager) setTracks((prev) => reconcileTracks(prev, clips));
  }, [clips, showProjectManager]);

  // The selected clip is re-timed whenever its speed keys change (or a clip
  // with other speed keys is selected), while exactly one clip is selected.
  const selectedSpeedKeys = selectedSpeedKeysSignature(clips, selectedClipIds);
  useEffect(() => {
    const update = speedRetimingForSelection(clips, selectedClipIds);
    if (update) setClips(update);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedSpeedKeys]);

  // ---- media list ----
  // Only while that project is still the open one, when asked and when the
  // listing answers.
  const loadAssets = (projectPath: string | null) =>
    loadAssetList(projectPath, {
      list: (path) => invoke<string[]>('list_assets', { projectPath: path }),
      currentPath: () => currentProjectPathRef.current,
      setAssets,
      logError: (message, err) => console.error(message, err),
    });
  useEffect(() => {
    if (!showProjectManager) void loadAssets(currentProjectPath);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [showProjectManager]);

  // Installed fonts and the export are wired in by their own panels.
  const loadSystemFonts = async () => {};
  const handleExport = async () => {};

  // ---- projects ----
  const setLists = (lists: ProjectLists) => {
    setClips(lists.clips);
    setAssets(lists.assets);
    setTracks(lists.tracks);
  };

  // The editor with these lists, loaded (so saved from the next change on).
  const showLoaded = (lists: ProjectLists, fromFile: boolean, loadFonts: boolean) => {
    setLists(lists);
    if (!fromFile) console.log(NO_PREVIOUS_FILE_LOG);
    setIsProjectLoaded(true);
    setShowProjectManager(false);
    if (loadFonts) void loadSystemFonts();
  };

  const createProject = async () => {
    console.log('handle finished', rootPath, projectName);
    if (!rootPath || !projectName) return;
    if (!isSingleFolderName(projectName)) {
      console.error('Invalid project name:', projectName);
      showNotify('Error creating project structure', 'error');
      return;
    }
    try {
      const path = await invoke<string>('create_project_setup', { rootPath, projectName, config: projectConfig });
      setCurrentProjectPath(path);
      setIsNewProjectOpen(false);
      void loadProjects();
      showNotify('Project Created!', 'success');
    } catch (err) {
      console.error(err);
      showNotify('Error creating project structure', 'error');
    }
  };

  // Each open takes a sequence number; an open overtaken by a later one
  // drops what it read.
  const [opener] = useState(() => new ProjectOpener());

  const openProject = (path: string) =>
    opener.open(path, {
      // Whatever the project open before still has pending is written first.
      flushPending: () => autosaver.flush(),
      releaseHold: () => autosaver.release(),
      begin: (projectPath, empty) => {
        // Not loaded until read: the empty lists are never saved.
        setIsProjectLoaded(false);
        setCurrentProjectPath(projectPath);
        setLists(empty);
      },
      read: (projectPath) => readProjectForOpening(projectPath, invoke),
      holdSaving: (lists, name) => {
        // Keep the newest snapshot as it is until the user changes something.
        autosaver.hold({ clips: lists.clips, tracks: lists.tracks, projectName: name });
      },
      finish: (opened, lists) => {
        if (opened.configFailure) console.error('Could not load the project settings:', opened.configFailure);
        setProjectConfig(opened.config);
        setProjectName(opened.projectName);
        showLoaded(lists, opened.lists !== null, opened.loadFonts);
        if (opened.unreadable) {
          console.error('Could not read the latest project snapshot:', opened.unreadable);
          showNotify(UNREADABLE_SNAPSHOT_TOAST, 'error');
        }
      },
    });

  // A restored snapshot: "null" is an empty timeline.
  const applyProjectData = (data: unknown) => showLoaded(documentLists(data), data !== null, data !== null);

  const deleteProject = async () => {
    if (!projectToDelete) return;
    try {
      await invoke('delete_project', { path: projectToDelete.path });
      setLists(emptyLists());
      setProjectToDelete(null);
      void loadProjects();
      showNotify('Project deleted', 'success');
    } catch (err) {
      console.error(err);
      showNotify('Error deleting project', 'error');
    }
  };

  // ---- settings dialog handlers ----
  const onSaveProject = async (config: ProjectSettings) => {
    try {
      const newPath = await invoke<string>('save_project_config', { path: currentProjectPath, config });
      void loadProjects();
      setCurrentProjectPath(newPath);
      setProjectConfig(config);
      setProjectName(config.name);
      setIsSettingsOpen(false);
      console.log('Project saved and renamed to:', newPath);
      // After a rename the media list must point into the new folder.
      if (newPath !== currentProjectPath) void loadAssets(newPath);
    } catch (err) {
      console.error('Save failed:', err);
      alertBox(errorText(err));
    }
  };

  const onLoadHistoryVersion = (text: string): boolean => {
    let data: unknown;
    try {
      data = JSON.parse(text);
    } catch (err) {
      console.error('Error parsing history project json:', err);
      showNotify('Error parsing backup data package.', 'error');
      return false;
    }
    applyProjectData(data);
    showNotify('Timeline successfully rolled back in history!', 'success');
    return true;
  };

  // ---- editor header ----
  const handleBack = () => {
    // A change still waiting for its save is written now, to this project.
    void autosaver.flush();
    setShowProjectManager(true);
    setIsProjectLoaded(false);
  };

  const downloadVideo = async () => {
    if (!downloadUrl || !currentProjectPath) return;
    // The media list reloaded at the end is this project's, and only while
    // it is still the open one.
    const projectPath = currentProjectPath;
    setIsDownloading(true);
    showNotify('Downloading...', 'success');
    try {
      await invoke('download_youtube_video', {
        projectPath,
        settingsFolder: storedSettingsFolder(),
        url: downloadUrl,
      });
      showNotify('Download Complete!', 'success');
      setIsDownloadOpen(false);
      setDownloadUrl('');
      void loadAssets(projectPath);
    } catch (err) {
      alertBox(errorText(err));
      showNotify('YT-DLP Error: Check your JS Runtime', 'error');
    } finally {
      setIsDownloading(false);
    }
  };

  // ---- pointer-driven panel widths and menu closing ----
  const sidebarWidthRef = useRef(sidebarWidth);
  sidebarWidthRef.current = sidebarWidth;

  useEffect(() => {
    const onMove = (e: MouseEvent) => {
      if (isResizingSidebar.current) setSidebarWidth(clamp(e.clientX, SIDEBAR_MIN, SIDEBAR_MAX));
      if (isResizingSourceMonitor.current) {
        setSourceMonitorWidth(clamp(e.clientX - sidebarWidthRef.current, SOURCE_MONITOR_MIN, SOURCE_MONITOR_MAX));
      }
    };
    const onUp = () => {
      isResizingSidebar.current = false;
      isResizingSourceMonitor.current = false;
      document.body.style.cursor = 'default';
    };
    const onClick = () => setPreviewMenu(null);
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    window.addEventListener('click', onClick);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
      window.removeEventListener('click', onClick);
    };
  }, []);

  // ---- render ----
  return (
    <div className="flex h-screen w-full select-none flex-col overflow-hidden bg-black font-sans text-zinc-300">
      <ToastView toast={toast} />

      {showProjectManager ? (
        <ProjectManager
          rootPath={rootPath}
          projects={projects}
          hasNewNotifications={hasNewNotifications}
          onOpenSettings={() => setIsSettingsOpen(true)}
          onBell={() => {
            notificationFeedRef.current?.toggle();
            setHasNewNotifications(false);
          }}
          onNewProject={() => {
            // The dialog opens empty, so the values it creates with start
            // from the defaults too.
            setProjectName(DEFAULT_PROJECT_NAME);
            setProjectConfig({ ...DEFAULT_PROJECT_CONFIG });
            setIsNewProjectOpen(true);
          }}
          onOpenProject={(path) => void openProject(path)}
          onAskDelete={setProjectToDelete}
        />
      ) : (
        <div data-testid="editor" className="flex min-h-0 flex-1 flex-col">
          <EditorHeader
            projectName={projectName}
            onBack={handleBack}
            onDownload={() => setIsDownloadOpen(true)}
            onSettings={() => setIsSettingsOpen(true)}
            onExport={() => void handleExport()}
          />
          <div className="flex min-h-0 flex-1 overflow-hidden">
            <AssetBrowserSlot width={sidebarWidth} />
            <div id="twopreview" className="flex min-w-0 flex-1 bg-[#050505]">
              <SourceMonitorSlot width={sourceMonitorWidth} />
              <ProgramMonitorSlot />
            </div>
            <ClipInspectorSlot />
          </div>
          <TimelineSlot height={timelineHeight} />
        </div>
      )}

      <AnimatePresence>
        {isNewProjectOpen && (
          <NewProjectDialog
            key="new-project"
            onName={(name) => {
              setProjectName(name);
              setProjectConfig((c) => ({ ...c, name }));
            }}
            onResolution={(width, height) => setProjectConfig((c) => ({ ...c, width, height }))}
            onFps={(fps) => setProjectConfig((c) => ({ ...c, fps }))}
            onCancel={() => setIsNewProjectOpen(false)}
            onCreate={() => void createProject()}
          />
        )}
      </AnimatePresence>
      <AnimatePresence>
        {isDownloadOpen && (
          <DownloadDialog
            key="download"
            url={downloadUrl}
            setUrl={setDownloadUrl}
            isDownloading={isDownloading}
            onFetch={() => void downloadVideo()}
            onClose={() => setIsDownloadOpen(false)}
          />
        )}
      </AnimatePresence>
      <AnimatePresence>
        {projectToDelete && (
          <DeleteProjectDialog
            key="delete-project"
            project={projectToDelete}
            onCancel={() => setProjectToDelete(null)}
            onDelete={() => void deleteProject()}
          />
        )}
      </AnimatePresence>
      <AnimatePresence>
        {exportStatus !== 'idle' && (
          <motion.div
            key="render-overlay"
            data-testid="render-overlay"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0 }}
            className="fixed inset-0 z-[600] bg-black/90"
          />
        )}
      </AnimatePresence>

      <SettingsModal
        isOpen={isSettingsOpen}
        onClose={() => setIsSettingsOpen(false)}
        currentProjectSettings={projectConfig}
        onSaveProject={onSaveProject}
        isProjectLoaded={isProjectLoaded}
        showNotify={showNotify}
        currentProjectPath={currentProjectPath}
        onLoadHistoryVersion={onLoadHistoryVersion}
        checkConfig={checkConfig}
      />
      <NotificationFeed ref={notificationFeedRef} onNewNotifications={(v) => setHasNewNotifications(v)} />
    </div>
  );
}
