// The editor's footer: resize edge, toolbar, ruler, playhead, one row per
// track, the rubber band and " Add Track". It reads the editor store with
// selectors; the playhead follows the playback clock by transform, without
// re-rendering.
import { Clock, LayoutGrid, Plus, Scissors, SkipBack, SkipForward, ZoomIn, ZoomOut } from 'lucide-react';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { MouseEvent as ReactMouseEvent, ReactNode } from 'react';
import { invoke } from '../bridge/commands';
import { convertFileSrc } from '../bridge/assetUrl';
import { editorStore, setSession, useEditor } from '../editor/store';
import { thumbnailUrlFor } from '../services/probe';
import { playbackClock } from '../playback/clock';
import { dispatch } from '../editor/actions';
import { SNAP_BUTTON_TOAST, installTimelineActions, seek } from '../services/timelineActions';
import type { ClipOverlay } from './ClipBlock';
import { ClipContextMenu } from './ClipContextMenu';
import { TIMELINE_ZOOM_MAX, TIMELINE_ZOOM_MIN, TRACK_HEADER_WIDTH_DEFAULT } from '../model/constants';
import { handleTimelineDrop, installDropActions } from '../services/dragDrop';
import { followPointer, installEditActions } from '../services/editActions';
import { CONTAINER_PADDING, HEADER_GAP, ROW_GAP, RULER_HEIGHT, TRACK_HEADER_WIDTH, drawnBox, inDrawnWindow, keptLaneWidth, viewBox, windowOfBox } from '../model/geometry';
import type { DrawnBox, DrawnWindow, Viewport } from '../model/geometry';
import { KeyframeLane } from './KeyframeLane';
import { LaneTooltip } from './LaneTooltip';
import { ThumbLoader } from '../services/thumbs';
import { timelineThumbPicture } from '../services/thumbPictures';
import { TrackRow } from './TrackRow';
import type { Clip, Point } from '../model/types';
import { useTimelineKeys } from './useTimelineKeys';
import {
  LANE_MIN_WIDTH,
  PLAYHEAD_OFFSET,
  RULER_LAST_TICK,
  RULER_TICK_STEP,
  clipsByRowId,
  cursorFromClick,
  cursorFromKnob,
  formatTime,
  keepUnchangedRows,
  marqueeRect,
  marqueeSelection,
  resizedTimelineHeight,
  rulerTicks,
  ticksInSpan,
} from '../model/timelineView';
import { clamp, timelineRows } from '../model/helpers';
import { unreadableNames } from '../model/assets';

installTimelineActions();
installEditActions();
installDropActions();

const EMPTY_CLIPS: Clip[] = [];

// ---- thumbnails -------------------------------------------------------------------

const thumbLoader = new ThumbLoader({
  fetch: (name, time) => {
    const s = editorStore.getState();
    if (!s.currentProjectPath) return Promise.resolve(null);
    return thumbnailUrlFor(
      {
        invoke,
        convertFileSrc,
        warn: (...a) => console.warn(...a),
        error: (...a) => console.error(...a),
      },
      s.assets,
      s.currentProjectPath,
      name,
      time,
    ).then(timelineThumbPicture);
  },
  store: (key, pair) => setSession((s) => ({ timelineThumbs: { ...s.timelineThumbs, [key]: pair } })),
  logError: (message, err) => console.error(message, err),
});

/** Fetches the thumbnails of new clip windows whenever the clips or the project change. */
function useTimelineThumbnails(): void {
  const clips = useEditor((s) => s.clips);
  const assets = useEditor((s) => s.assets);
  const projectPath = useEditor((s) => s.currentProjectPath);
  const loaded = useEditor((s) => s.isProjectLoaded);
  useEffect(() => {
    if (!projectPath || !loaded) {
      thumbLoader.stop();
      return;
    }
    const kinds = new Map(assets.map((a) => [a.name, a.type]));
    void thumbLoader.walk(clips, kinds, editorStore.getState().timelineThumbs);
  }, [clips, assets, projectPath, loaded]);
}

// ---- toolbar ----------------------------------------------------------------------------

function TimeDisplay() {
  const currentTime = useEditor((s) => s.currentTime);
  return (
    <div className="flex items-center gap-2 text-zinc-400">
      <Clock size={14} />
      <span data-testid="time-display" className="min-w-[80px] font-mono text-sm font-bold text-white">
        {formatTime(currentTime)}
      </span>
    </div>
  );
}

function ToolButton(props: { label?: string; title?: string; onClick: () => void; className?: string; children: ReactNode; testId?: string }) {
  return (
    <button
      type="button"
      title={props.title}
      data-testid={props.testId}
      onClick={props.onClick}
      className={`flex items-center gap-1.5 rounded-md px-2.5 py-1.5 text-[11px] font-bold transition-colors ${
        props.className ?? 'bg-zinc-800 text-zinc-300 hover:bg-zinc-700'
      }`}
    >
      {props.children}
      {props.label}
    </button>
  );
}

/** The zoom slider and value: the only part of the toolbar a zoom step draws again. */
function ZoomControl() {
  const zoom = useEditor((s) => s.timelineZoom);
  return (
    <div className="flex items-center gap-2 text-zinc-400">
      <ZoomOut size={14} />
      <input
        type="range"
        data-testid="zoom-slider"
        min={TIMELINE_ZOOM_MIN}
        max={TIMELINE_ZOOM_MAX}
        value={zoom}
        onChange={(e) => dispatch('setZoom', { zoom: Number(e.target.value) })}
        className="w-28 accent-sky-500"
      />
      <span data-testid="zoom-value" className="w-8 text-[11px] font-mono">
        {zoom}
      </span>
      <ZoomIn size={14} />
    </div>
  );
}

const Toolbar = memo(function Toolbar() {
  const snap = useEditor((s) => s.isSnapEnabled);
  return (
    // The time text changes on every seek: its layout and paint stay in here.
    <div className="flex h-10 shrink-0 items-center gap-3 border-b border-white/5 px-3" style={{ contain: 'strict' }}>
      <ToolButton label=" Split (S)" onClick={() => dispatch('splitAtPlayhead')} testId="split-button">
        <Scissors size={14} />
      </ToolButton>
      <ToolButton
        label="Snap"
        title="Snap (Ctrl + T)"
        testId="snap-button"
        onClick={() => dispatch('toggleSnap', { toastPrefix: SNAP_BUTTON_TOAST })}
        className={snap ? 'bg-red-600 text-white hover:bg-red-500' : undefined}
      >
        <LayoutGrid size={14} className={snap ? 'animate-pulse' : undefined} />
      </ToolButton>
      <ZoomControl />
      <TimeDisplay />
      <ToolButton label="Sel Left" title="Split and Select Left (Ctrl+Q)" onClick={() => dispatch('splitAndSelect', { side: 'left' })}>
        <SkipBack size={12} />
        <Scissors size={12} />
      </ToolButton>
      <ToolButton label="Sel Right" title="Split and Select Right (Ctrl+W)" onClick={() => dispatch('splitAndSelect', { side: 'right' })}>
        <Scissors size={12} />
        <SkipForward size={12} />
      </ToolButton>
    </div>
  );
});

// ---- ruler and playhead -----------------------------------------------------------------

// Only the ticks of the drawn window's time span are made: at high zooms the
// ruler is tens of thousands of pixels wide.
const Ruler = memo(function Ruler({ zoom, width, fromTime, toTime }: { zoom: number; width: number; fromTime: number; toTime: number }) {
  const all = useMemo(() => rulerTicks(zoom), [zoom]);
  const ticks = useMemo(() => ticksInSpan(all, fromTime, toTime, zoom), [all, fromTime, toTime, zoom]);
  const onMouseDown = (e: ReactMouseEvent<HTMLDivElement>) => {
    seek(cursorFromClick(e.clientX, e.currentTarget.getBoundingClientRect().left, zoom));
  };
  return (
    <div className="flex shrink-0 items-end" style={{ gap: HEADER_GAP, height: RULER_HEIGHT }}>
      <div className="shrink-0" style={{ width: TRACK_HEADER_WIDTH }} />
      <div
        data-testid="ruler"
        onMouseDown={onMouseDown}
        className="relative shrink-0 cursor-pointer border-b border-white/10"
        style={{ height: RULER_HEIGHT, width }}
      >
        {ticks.map((t) => (
          <div key={t.time} className="pointer-events-none absolute bottom-0 top-0 w-px bg-white/5" style={{ left: t.time * zoom }}>
            <div className="absolute left-0 top-0 h-2 w-px bg-white/30" />
            {t.label ? (
              <span data-testid="ruler-label" className="absolute left-1 top-1 whitespace-nowrap font-mono text-[8px] text-zinc-500">
                {t.label}
              </span>
            ) : null}
          </div>
        ))}
      </div>
    </div>
  );
});

const Playhead = memo(function Playhead({ zoom, headerWidth, container }: { zoom: number; headerWidth: number; container: () => HTMLDivElement | null }) {
  const ref = useRef<HTMLDivElement | null>(null);
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;

  useEffect(() => {
    const place = (t: number) => {
      if (ref.current) ref.current.style.transform = `translateX(${t * zoomRef.current}px)`;
    };
    place(playbackClock.now());
    return playbackClock.subscribe((t) => place(t));
  }, []);

  // After a zoom change the playhead and the scroll follow the time cursor,
  // in the frame that draws the new zoom.
  useLayoutEffect(() => {
    const t = playbackClock.now();
    if (ref.current) ref.current.style.transform = `translateX(${t * zoom}px)`;
    const c = container();
    if (c) c.scrollLeft = t * zoom;
  }, [zoom, container]);

  const onKnobDown = (e: ReactMouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    const c = container();
    if (!c) return;
    // The container stays put during a drag: its place is read once, so a
    // move does not wait for the layout of the previous one.
    const left = c.getBoundingClientRect().left;
    followPointer((ev) => seek(cursorFromKnob(ev.clientX, left, c.scrollLeft, headerWidth, zoomRef.current)), undefined, window);
  };

  return (
    <div
      ref={ref}
      data-testid="playhead"
      className="pointer-events-none absolute bottom-0 top-0 z-40 w-0.5 bg-sky-400 transition-transform duration-75 ease-out"
      // placed in the padded content: the container's padding is taken off
      style={{ left: headerWidth + PLAYHEAD_OFFSET - CONTAINER_PADDING }}
    >
      <div
        data-testid="playhead-knob"
        onMouseDown={onKnobDown}
        className="pointer-events-auto absolute -left-[7px] top-0 h-4 w-4 cursor-ew-resize rounded-full rounded-t-none bg-sky-400 shadow-[0_0_10px_rgba(56,189,248,0.8)]"
      />
    </div>
  );
});

// ---- resize edge ---------------------------------------------------------------------------

const ResizeEdge = memo(function ResizeEdge() {
  const onMouseDown = (e: ReactMouseEvent) => {
    e.preventDefault();
    document.body.style.cursor = 'row-resize';
    followPointer(
      (ev) => {
        const h = resizedTimelineHeight(window.innerHeight, ev.clientY);
        if (h !== null) setSession({ timelineHeight: h });
      },
      () => {
        document.body.style.cursor = 'default';
      },
      window,
    );
  };
  return (
    <div
      data-testid="timeline-resize"
      onMouseDown={onMouseDown}
      className="absolute -top-1 left-0 right-0 z-50 h-2 cursor-row-resize transition-colors hover:bg-sky-500/40"
    />
  );
});

// ---- the footer ------------------------------------------------------------------------------

export interface TimelineProps {
  height: number;
  /** Drawn over each clip block: the keyframe lane unless another is given. */
  clipOverlay?: ClipOverlay;
  /** Drawn above the page, besides the lane tooltip and the clip menu. */
  children?: ReactNode;
}

/**
 * The viewport box of the scroll container. Before the container is laid out
 * it is taken as the window's width and the timeline's height: the first
 * render then makes the blocks of about the rows shown, not of a window-high
 * box (most of a large project's first layout).
 */
function readViewport(el: HTMLElement | null, height = window.innerHeight): Omit<Viewport, 'zoom'> {
  if (!el) return { scrollLeft: 0, scrollTop: 0, width: window.innerWidth, height };
  return { scrollLeft: el.scrollLeft, scrollTop: el.scrollTop, width: el.clientWidth, height: el.clientHeight };
}

function sameBox(a: DrawnBox, b: DrawnBox): boolean {
  return a.x0 === b.x0 && a.x1 === b.x1 && a.y0 === b.y0 && a.y1 === b.y1;
}

/**
 * How long a zoom draws the view alone when nothing else happens: zoom steps in a row all do.
 * @internal
 */
export const ZOOM_SETTLE_MS = 250;

/**
 * Whether a zoom step was made lately: from a zoom change (in either
 * direction, back to an earlier zoom too) until the zoom rests for
 * `ZOOM_SETTLE_MS` or the user scrolls. The scroll that follows the time
 * cursor after a zoom step is the step's own, not the user's.
 */
function useZooming(getContainer: () => HTMLDivElement | null, zoom: number): boolean {
  const [state, setState] = useState({ zoom, zooming: false });
  if (state.zoom !== zoom) setState({ zoom, zooming: true });
  const zooming = state.zoom !== zoom || state.zooming;
  const settle = useCallback(() => setState((s) => (s.zooming ? { ...s, zooming: false } : s)), []);
  // where the container was scrolled in the commit of the last zoom step
  const followed = useRef<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const el = getContainer();
    followed.current = el ? { left: el.scrollLeft, top: el.scrollTop } : null;
  }, [getContainer, zoom]);
  useEffect(() => {
    const el = getContainer();
    if (!el) return undefined;
    const onScroll = () => {
      const f = followed.current;
      if (!f || f.left !== el.scrollLeft || f.top !== el.scrollTop) settle();
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    return () => el.removeEventListener('scroll', onScroll);
  }, [getContainer, settle]);
  useEffect(() => {
    if (!zooming) return undefined;
    const timer = setTimeout(settle, ZOOM_SETTLE_MS);
    return () => clearTimeout(timer);
  }, [zooming, zoom, settle]);
  return zooming;
}

/**
 * The part of the timeline whose blocks are drawn, following the scroll
 * container's scrolling and size. The part is kept in pixels and changes only
 * when the view leaves it, so most scroll steps draw nothing; a zoom step
 * turns it into times in the same render. Right after a zoom step only the
 * view is drawn (every block in it moves, so each one drawn costs); the
 * margins follow at the first scroll or once the zoom rests.
 */
function useDrawnWindow(getContainer: () => HTMLDivElement | null, zoom: number, laneWidth: number, height: number): DrawnWindow {
  const [box, setBox] = useState(() => drawnBox(readViewport(null, height)));
  // the lanes' width in the page, until this render's is committed
  const pageWidth = useRef(laneWidth);
  useEffect(() => {
    pageWidth.current = laneWidth;
  }, [laneWidth]);
  const zooming = useZooming(getContainer, zoom);
  const update = useCallback(() => {
    const next = drawnBox(readViewport(getContainer()));
    setBox((prev) => (sameBox(prev, next) ? prev : next));
  }, [getContainer]);
  useEffect(() => {
    const el = getContainer();
    if (!el) return undefined;
    update();
    el.addEventListener('scroll', update, { passive: true });
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    resize?.observe(el);
    return () => {
      el.removeEventListener('scroll', update);
      resize?.disconnect();
    };
  }, [getContainer, update]);
  return useMemo(
    () => windowOfBox(zooming ? zoomedView(getContainer(), zoom, laneWidth - pageWidth.current) : box, zoom),
    [box, zoom, zooming, getContainer, laneWidth],
  );
}

/**
 * The view of a zoom step: the container scrolled to the time cursor (the
 * playhead does so after the zoom), as far as the lanes reach once they are
 * `widthChange` px wider.
 */
function zoomedView(el: HTMLElement | null, zoom: number, widthChange: number): DrawnBox {
  const v = readViewport(el);
  const maxScroll = el ? el.scrollWidth + widthChange - el.clientWidth : Infinity;
  return viewBox({ ...v, scrollLeft: clamp(playbackClock.now() * zoom, 0, Math.max(0, maxScroll)) });
}

/** Width the lanes and the ruler need at this zoom: room for the ticks and for the last clip's end. */
function contentWidth(clips: readonly Clip[], zoom: number): number {
  let end = RULER_LAST_TICK + RULER_TICK_STEP;
  for (const c of clips) end = Math.max(end, c.start + c.duration);
  return Math.max(LANE_MIN_WIDTH, Math.ceil(end * zoom));
}

export function Timeline({ height, clipOverlay = KeyframeLane, children }: TimelineProps) {
  const clips = useEditor((s) => s.clips);
  const tracks = useEditor((s) => s.tracks);
  const assets = useEditor((s) => s.assets);
  const zoom = useEditor((s) => s.timelineZoom);
  const selected = useEditor((s) => s.selectedClipIds);
  const draggedId = useEditor((s) => s.draggedClipId);
  const thumbs = useEditor((s) => s.timelineThumbs);
  const projectPath = useEditor((s) => s.currentProjectPath);
  const containerRef = useRef<HTMLDivElement | null>(null);
  const headerRef = useRef<HTMLDivElement | null>(null);
  const [headerWidth, setHeaderWidth] = useState(TRACK_HEADER_WIDTH_DEFAULT);
  const [marquee, setMarquee] = useState<{ start: Point; end: Point } | null>(null);

  useTimelineKeys();
  useTimelineThumbnails();

  const getContainer = useMemo(() => () => containerRef.current, []);
  const needed = useMemo(() => contentWidth(clips, zoom), [clips, zoom]);
  const shownWidth = useRef<number | null>(null);
  const width = useMemo(() => (shownWidth.current = keptLaneWidth(needed, shownWidth.current)), [needed]);
  const win = useDrawnWindow(getContainer, zoom, width, height);
  const rows = useMemo(() => timelineRows(tracks), [tracks]);
  const assetTypes = useMemo(() => new Map(assets.map((a) => [a.name, a.type])), [assets]);
  const assetNames = useMemo(() => new Set(assetTypes.keys()), [assetTypes]);
  const unreadable = useMemo(() => unreadableNames(assets), [assets]);
  const allByRow = useMemo(() => clipsByRowId(clips, rows, assetNames), [clips, rows, assetNames]);
  const lastRows = useRef<Map<number, Clip[]> | null>(null);
  const clipsByRow = useMemo(() => {
    // Only the blocks in the drawn window are made; the dragged clip's block
    // stays while its drag lasts.
    const map = new Map<number, Clip[]>();
    rows.forEach((r, i) => {
      const list = allByRow.get(r.id) ?? EMPTY_CLIPS;
      map.set(r.id, list.filter((c) => c.id === draggedId || inDrawnWindow(win, c.start, c.duration, i)));
    });
    // Only the rows whose blocks changed are drawn again (a trim or a key drag touches one).
    lastRows.current = keepUnchangedRows(lastRows.current, map);
    return lastRows.current;
  }, [allByRow, rows, win, draggedId]);
  const selectedSet = useMemo(() => new Set(selected), [selected]);

  useEffect(() => {
    const w = headerRef.current?.offsetWidth;
    setHeaderWidth(w ? w : TRACK_HEADER_WIDTH_DEFAULT);
  }, [rows.length]);

  // ---- rubber band ----
  const pointIn = (e: { clientX: number; clientY: number }, el: HTMLElement): Point => {
    const box = el.getBoundingClientRect();
    return { x: e.clientX - box.left, y: e.clientY - box.top };
  };
  const onMouseDown = (e: ReactMouseEvent<HTMLDivElement>) => {
    const target = e.target as HTMLElement;
    if (target !== e.currentTarget && target.dataset.background !== 'true') return;
    const p = pointIn(e, e.currentTarget);
    setMarquee({ start: p, end: p });
    if (!e.shiftKey) dispatch('selectClips', { clipIds: [] });
  };
  const onMouseMove = (e: ReactMouseEvent<HTMLDivElement>) => {
    if (!marquee) return;
    const el = e.currentTarget;
    const end = pointIn(e, el);
    setMarquee({ start: marquee.start, end });
    const s = editorStore.getState();
    const view = { scrollLeft: el.scrollLeft, scrollTop: el.scrollTop, zoom: s.timelineZoom };
    const ids = marqueeSelection(s.clips, timelineRows(s.tracks), assetNames, marqueeRect(marquee.start, end), view);
    dispatch('selectClips', { clipIds: ids });
  };
  const endMarquee = () => {
    if (marquee) setMarquee(null);
  };

  const rect = marquee ? marqueeRect(marquee.start, marquee.end) : null;
  let nonAudio = 0;

  return (
    <footer data-testid="timeline" style={{ height }} className="relative flex w-full shrink-0 flex-col border-t border-white/5 bg-[#0c0c0e]">
      <ResizeEdge />
      <Toolbar />
      <div
        ref={containerRef}
        data-testid="timeline-scroll"
        onMouseDown={onMouseDown}
        onMouseMove={onMouseMove}
        onMouseUp={endMarquee}
        onMouseLeave={endMarquee}
        onDragOver={(e) => e.preventDefault()}
        onDrop={(e) => handleTimelineDrop(e.nativeEvent, e.currentTarget)}
        className="relative min-h-0 flex-1 overflow-auto"
        // A change inside (a block, the playhead) repaints this box only.
        style={{ contain: 'strict', padding: CONTAINER_PADDING }}
      >
        <div data-background="true" className="relative flex w-max min-w-full flex-col" style={{ gap: ROW_GAP }}>
          <Ruler zoom={zoom} width={width} fromTime={win.fromTime} toTime={win.toTime} />
          {rows.map((track, i) => {
            const index = track.type === 'audio' ? -1 : nonAudio++;
            return (
              <TrackRow
                key={track.id}
                track={track}
                row={i}
                nonAudioIndex={index}
                clips={clipsByRow.get(track.id) ?? EMPTY_CLIPS}
                zoom={zoom}
                laneWidth={width}
                selectedIds={selectedSet}
                assetTypes={assetTypes}
                unreadable={unreadable}
                thumbs={thumbs}
                projectPath={projectPath}
                headerRef={i === 0 ? headerRef : undefined}
                overlay={clipOverlay}
              />
            );
          })}
          <div data-background="true" className="pb-[200px]">
            <button
              type="button"
              data-testid="add-track"
              onClick={() => dispatch('addTrack')}
              className="flex w-48 items-center justify-center gap-2 rounded-md border border-dashed border-white/15 py-2 text-[11px] font-bold text-zinc-500 transition-colors hover:border-white/30 hover:text-zinc-300"
            >
              <Plus size={14} /> Add Track
            </button>
          </div>
          <Playhead zoom={zoom} headerWidth={headerWidth} container={getContainer} />
        </div>
        {rect ? (
          <div
            data-testid="marquee"
            className="pointer-events-none absolute z-50 border border-blue-500 bg-blue-500/20"
            style={{
              left: rect.xMin + (containerRef.current?.scrollLeft ?? 0),
              top: rect.yMin + (containerRef.current?.scrollTop ?? 0),
              width: rect.xMax - rect.xMin,
              height: rect.yMax - rect.yMin,
            }}
          />
        ) : null}
      </div>
      <LaneTooltip />
      <ClipContextMenu />
      {children}
    </footer>
  );
}
