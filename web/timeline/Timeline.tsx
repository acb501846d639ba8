// The editor's footer: resize edge, toolbar, ruler, playhead, one row per
// track, the rubber band and " Add Track". It reads the editor store with
// selectors; the playhead follows the playback clock by transform, without
// re-rendering.
import { Clock, LayoutGrid, Plus, Scissors, SkipBack, SkipForward, ZoomIn, ZoomOut } from 'lucide-react';
import { memo, useEffect, useMemo, useRef, useState } from 'react';
import type { MouseEvent as ReactMouseEvent, ReactNode } from 'react';
import { convertFileSrc, invoke } from '../bridge/core';
import { editorStore, setSession, useEditor } from '../editor/store';
import { thumbnailUrlFor } from '../library/probe';
import { playbackClock } from '../playback/clock';
import { SNAP_BUTTON_TOAST, addTrack, installTimelineActions, runAction, seek, toggleSnap } from './actions';
import type { ClipOverlay } from './ClipBlock';
import { ClipContextMenu } from './ClipContextMenu';
import { TIMELINE_ZOOM_MAX, TIMELINE_ZOOM_MIN, TRACK_HEADER_WIDTH_DEFAULT } from './constants';
import { handleTimelineDrop } from './dragDrop';
import { installEditActions } from './editActions';
import { KeyframeLane } from './KeyframeLane';
import { LaneTooltip } from './LaneTooltip';
import { ThumbLoader } from './thumbs';
import { TrackRow } from './TrackRow';
import type { Clip, Point } from './types';
import { useTimelineKeys } from './useTimelineKeys';
import {
  PLAYHEAD_OFFSET,
  RULER_HEIGHT,
  RULER_OFFSET,
  clipsOfRow,
  cursorFromClick,
  cursorFromKnob,
  formatTime,
  keepUnchangedRows,
  marqueeRect,
  marqueeSelection,
  resizedTimelineHeight,
  rulerTicks,
  timelineRows,
} from './view';

installTimelineActions();
installEditActions();

const TICKS = rulerTicks();
/** Inner margin of the scroll container, px. */
const CONTAINER_PADDING = 8;
const EMPTY_CLIPS: Clip[] = [];

// ---- thumbnails -------------------------------------------------------------------

const thumbLoader = new ThumbLoader({
  fetch: (name, time) => {
    const s = editorStore.getState();
    if (!s.currentProjectPath) return Promise.resolve(null);
    return thumbnailUrlFor(
      {
        invoke: (cmd, args) => invoke(cmd, args),
        convertFileSrc,
        warn: (...a) => console.warn(...a),
        error: (...a) => console.error(...a),
      },
      s.assets,
      s.currentProjectPath,
      name,
      time,
    );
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

const Toolbar = memo(function Toolbar() {
  const zoom = useEditor((s) => s.timelineZoom);
  const snap = useEditor((s) => s.isSnapEnabled);
  return (
    // The time text changes on every seek: its layout and paint stay in here.
    <div className="flex h-10 shrink-0 items-center gap-3 border-b border-white/5 px-3" style={{ contain: 'strict' }}>
      <ToolButton label=" Split (S)" onClick={() => runAction('splitAtPlayhead')} testId="split-button">
        <Scissors size={14} />
      </ToolButton>
      <ToolButton
        label="Snap"
        title="Snap (Ctrl + T)"
        testId="snap-button"
        onClick={() => toggleSnap(SNAP_BUTTON_TOAST)}
        className={snap ? 'bg-red-600 text-white hover:bg-red-500' : undefined}
      >
        <LayoutGrid size={14} className={snap ? 'animate-pulse' : undefined} />
      </ToolButton>
      <div className="flex items-center gap-2 text-zinc-400">
        <ZoomOut size={14} />
        <input
          type="range"
          data-testid="zoom-slider"
          min={TIMELINE_ZOOM_MIN}
          max={TIMELINE_ZOOM_MAX}
          value={zoom}
          onChange={(e) => setSession({ timelineZoom: Number(e.target.value) })}
          className="w-28 accent-sky-500"
        />
        <span data-testid="zoom-value" className="w-8 text-[11px] font-mono">
          {zoom}
        </span>
        <ZoomIn size={14} />
      </div>
      <TimeDisplay />
      <ToolButton label="Sel Left" title="Split and Select Left (Ctrl+Q)" onClick={() => runAction('splitAndSelect', { side: 'left' })}>
        <SkipBack size={12} />
        <Scissors size={12} />
      </ToolButton>
      <ToolButton label="Sel Right" title="Split and Select Right (Ctrl+W)" onClick={() => runAction('splitAndSelect', { side: 'right' })}>
        <Scissors size={12} />
        <SkipForward size={12} />
      </ToolButton>
    </div>
  );
});

// ---- ruler and playhead -----------------------------------------------------------------

const Ruler = memo(function Ruler({ zoom }: { zoom: number }) {
  const onMouseDown = (e: ReactMouseEvent<HTMLDivElement>) => {
    seek(cursorFromClick(e.clientX, e.currentTarget.getBoundingClientRect().left, zoom));
  };
  return (
    <div className="flex shrink-0 items-end gap-2">
      <div className="shrink-0" style={{ width: RULER_OFFSET - CONTAINER_PADDING }} />
      <div
        data-testid="ruler"
        onMouseDown={onMouseDown}
        className="relative shrink-0 cursor-pointer border-b border-white/10"
        style={{ height: RULER_HEIGHT, width: Math.max(10000, (TICKS[TICKS.length - 1].time + 5) * zoom) }}
      >
        {TICKS.map((t) => (
          <div key={t.time} className="pointer-events-none absolute bottom-0 top-0 w-px bg-white/5" style={{ left: t.time * zoom }}>
            <div className="absolute left-0 top-0 h-2 w-px bg-white/30" />
            {t.label ? <span className="absolute left-1 top-1 font-mono text-[8px] text-zinc-500">{t.label}</span> : null}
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

  // After a zoom change the playhead and the scroll follow the time cursor.
  useEffect(() => {
    const t = playbackClock.now();
    if (ref.current) ref.current.style.transform = `translateX(${t * zoom}px)`;
    const c = container();
    if (c) c.scrollLeft = t * zoom;
  }, [zoom, container]);

  const onKnobDown = (e: ReactMouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    const move = (ev: MouseEvent) => {
      const c = container();
      if (!c) return;
      seek(cursorFromKnob(ev.clientX, c.getBoundingClientRect().left, c.scrollLeft, headerWidth, zoomRef.current));
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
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
    const move = (ev: MouseEvent) => {
      const h = resizedTimelineHeight(window.innerHeight, ev.clientY);
      if (h !== null) setSession({ timelineHeight: h });
    };
    const up = () => {
      document.body.style.cursor = 'default';
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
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

export function Timeline({ height, clipOverlay = KeyframeLane, children }: TimelineProps) {
  const clips = useEditor((s) => s.clips);
  const tracks = useEditor((s) => s.tracks);
  const assets = useEditor((s) => s.assets);
  const zoom = useEditor((s) => s.timelineZoom);
  const selected = useEditor((s) => s.selectedClipIds);
  const thumbs = useEditor((s) => s.timelineThumbs);
  const projectPath = useEditor((s) => s.currentProjectPath);
  const containerRef = useRef<HTMLDivElement | null>(null);
  const headerRef = useRef<HTMLDivElement | null>(null);
  const [headerWidth, setHeaderWidth] = useState(TRACK_HEADER_WIDTH_DEFAULT);
  const [marquee, setMarquee] = useState<{ start: Point; end: Point } | null>(null);

  useTimelineKeys();
  useTimelineThumbnails();

  const rows = useMemo(() => timelineRows(tracks), [tracks]);
  const assetTypes = useMemo(() => new Map(assets.map((a) => [a.name, a.type])), [assets]);
  const lastRows = useRef<Map<number, Clip[]> | null>(null);
  const clipsByRow = useMemo(() => {
    const names = new Set(assetTypes.keys());
    const map = new Map<number, Clip[]>();
    for (const r of rows) map.set(r.id, clipsOfRow(clips, r.id, names));
    // Only the rows whose clips changed are drawn again (a trim or a key drag touches one).
    lastRows.current = keepUnchangedRows(lastRows.current, map);
    return lastRows.current;
  }, [clips, rows, assetTypes]);
  const selectedSet = useMemo(() => new Set(selected), [selected]);

  useEffect(() => {
    const w = headerRef.current?.offsetWidth;
    setHeaderWidth(w ? w : TRACK_HEADER_WIDTH_DEFAULT);
  }, [rows.length]);

  const getContainer = useMemo(() => () => containerRef.current, []);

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
    if (!e.shiftKey) setSession({ selectedClipIds: [] });
  };
  const onMouseMove = (e: ReactMouseEvent<HTMLDivElement>) => {
    if (!marquee) return;
    const el = e.currentTarget;
    const end = pointIn(e, el);
    setMarquee({ start: marquee.start, end });
    const s = editorStore.getState();
    const ids = marqueeSelection(s.clips, s.tracks, marqueeRect(marquee.start, end), s.timelineZoom, el.scrollLeft);
    setSession({ selectedClipIds: ids });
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
        className="relative min-h-0 flex-1 overflow-auto p-2"
        // A change inside (a block, the playhead) repaints this box only.
        style={{ contain: 'strict' }}
      >
        <div data-background="true" className="relative flex w-max min-w-full flex-col gap-[6px]">
          <Ruler zoom={zoom} />
          {rows.map((track, i) => {
            const index = track.type === 'audio' ? -1 : nonAudio++;
            return (
              <TrackRow
                key={track.id}
                track={track}
                nonAudioIndex={index}
                clips={clipsByRow.get(track.id) ?? EMPTY_CLIPS}
                zoom={zoom}
                selectedIds={selectedSet}
                assetTypes={assetTypes}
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
              onClick={addTrack}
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
