// The program monitor: the composed timeline at the playhead on a WebGL
// canvas in the project's proportions, play and pause on a click, transport
// buttons, the "Clip Actions" menu on a right-click and the transform drag.
import { Maximize, Pause, Play, SkipBack, SkipForward, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { MouseEvent as ReactMouseEvent, RefObject } from 'react';
import { dispatch } from '../editor/actions';
import { editorStore, setSession, useEditor } from '../editor/store';
import { playbackClock } from '../playback/clock';
import { getInterpolatedValueWithFades } from '../model/keyframes';
import type { Clip } from '../model/types';
import { installPreviewActions, togglePlay } from '../services/playbackActions';
import { baseSize, positionAt, zoomAt } from '../model/pictureLayout';
import type { Evaluate } from '../model/pictureLayout';
import { startMonitorDrawing, renderPreview } from '../compositor/monitorDraw';
import { clientToProject, draggedPosition, hitTest, monitorFit, outlineRect } from '../model/monitorGeometry';
import type { HitCandidate, Point } from '../model/monitorGeometry';
import { groupsRef, releaseMonitorRenderer, resizeMonitor, setupMonitorRenderer, topClipsRef } from '../compositor/previewScene';
import { installPreviewTestHook } from '../compositor/testHook';
import { nextPaint } from '../compositor/latestOnly';

const evaluate = getInterpolatedValueWithFades as Evaluate;

/** Candidates of a right-click: each visual clip's offset and drawn size. */
function hitCandidates(clips: readonly Clip[], t: number, W: number, H: number): HitCandidate[] {
  return clips.map((clip) => {
    const plane = groupsRef.current.get(clip.id)?.children[0];
    let width: number;
    let height: number;
    if (plane) {
      width = plane.scale.x;
      height = plane.scale.y;
    } else {
      const base = baseSize(clip, null, W, H);
      const z = zoomAt(evaluate, t, clip);
      width = base.w * z;
      height = base.h * z;
    }
    return { id: clip.id, offset: positionAt(evaluate, t, clip), width, height };
  });
}

/** The open "Clip Actions" menu. */
function ClipActionsMenu({ at, targetId }: { at: Point; targetId: string | null }) {
  const close = { previewMenu: null };
  return (
    <div
      data-testid="clip-actions-menu"
      className="fixed z-[500] w-52 overflow-hidden rounded-lg border border-white/10 bg-[#0a0a0a] py-1 shadow-2xl"
      style={{ left: at.x, top: at.y }}
      onClick={(e) => e.stopPropagation()}
    >
      <div className="mb-1 border-b border-white/5 px-3 py-2 text-[9px] font-black uppercase tracking-widest text-zinc-500">
        Clip Actions
      </div>
      <button
        type="button"
        className="group flex w-full items-center gap-2 px-3 py-2 text-left text-[10px] font-bold uppercase text-zinc-400 hover:text-cyan-400"
        onClick={() => setSession({ ...close, previewMode: 'transform' })}
      >
        <Maximize size={14} className="group-hover:text-cyan-400" />
        Set Position (Transform)
      </button>
      <button
        type="button"
        className="group flex w-full items-center gap-2 px-3 py-2 text-left text-[10px] font-bold uppercase text-zinc-400 hover:text-red-400"
        onClick={() => {
          if (targetId !== null) dispatch('setKeyframeView', { clipId: targetId, property: null });
          setSession({ ...close, previewMode: 'none' });
        }}
      >
        <X size={14} className="group-hover:text-red-400" />
        {' Clear Mode'}
      </button>
    </div>
  );
}

/** The red rectangle over the frame box while a clip is being placed. */
function TransformOutline({ clipId, W, H }: { clipId: string; W: number; H: number }) {
  const clip = useEditor((s) => s.clips.find((c) => c.id === clipId));
  const currentTime = useEditor((s) => s.currentTime);
  if (!clip) return null;
  const r = outlineRect(positionAt(evaluate, currentTime, clip), zoomAt(evaluate, playbackClock.now(), clip), clip, W, H);
  return (
    <svg data-testid="transform-outline" className="pointer-events-none absolute inset-0 h-full w-full">
      <rect x={r.x} y={r.y} width={r.width} height={r.height} fill="none" stroke="#ff0000" strokeWidth={2} />
    </svg>
  );
}

/** The element's inner size (padding included), followed as it changes. */
function useElementSize(ref: { current: HTMLElement | null }) {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () =>
      setSize((old) =>
        old.width === el.clientWidth && old.height === el.clientHeight ? old : { width: el.clientWidth, height: el.clientHeight },
      );
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  return size;
}

/** Back to the previous clip edge, play / pause, on to the next edge. */
function TransportBar({ isPlaying, marginTop, spacing }: { isPlaying: boolean; marginTop: number; spacing: number }) {
  return (
    <div data-testid="transport-bar" className="flex shrink-0 items-center" style={{ marginTop, gap: spacing }}>
      <button
        type="button"
        data-testid="transport-back"
        className="text-zinc-500 transition-colors hover:text-white"
        onClick={() => dispatch('jumpToEdge', { direction: -1 })}
      >
        <SkipBack size={24} fill="currentColor" />
      </button>
      <button
        type="button"
        data-testid="transport-play"
        className="flex h-14 w-14 items-center justify-center rounded-full bg-white text-black transition-transform hover:scale-110 active:scale-95"
        onClick={() => togglePlay()}
      >
        {isPlaying ? <Pause size={28} fill="currentColor" /> : <Play size={28} fill="currentColor" className="ml-1" />}
      </button>
      <button
        type="button"
        data-testid="transport-forward"
        className="text-zinc-500 transition-colors hover:text-white"
        onClick={() => dispatch('jumpToEdge', { direction: 1 })}
      >
        <SkipForward size={24} fill="currentColor" />
      </button>
    </div>
  );
}

/** The drawing of the monitor: actions, the renderer bound to the canvas, and its size following the project's. */
function useMonitorRenderer(previewCanvasRef: RefObject<HTMLCanvasElement | null>, W: number, H: number): void {
  // Actions and drawing rules live as long as the monitor (the window's click
  // that closes the menu belongs to the editor frame).
  useEffect(() => {
    installPreviewActions();
    installPreviewTestHook();
    return startMonitorDrawing();
  }, []);

  // The renderer lives with the canvas. It is made once the editor has been
  // painted: creating the graphics context is slow and would hold up the
  // editor's first frame.
  useEffect(() => {
    const canvas = previewCanvasRef.current;
    if (!canvas) return;
    let live = true;
    void nextPaint().then(() => {
      if (!live) return;
      const { width, height } = editorStore.getState().projectConfig;
      setupMonitorRenderer(canvas, width, height);
      void renderPreview();
    });
    return () => {
      live = false;
      releaseMonitorRenderer();
    };
  }, []);

  const sized = useRef(false);
  useEffect(() => {
    if (!sized.current) {
      sized.current = true;
      return;
    }
    resizeMonitor(W, H);
    void renderPreview();
  }, [W, H]);
}

/**
 * The clip picked with a right-click on the picture (it opens the "Clip
 * Actions" menu) and, in transform mode, the drag that moves it.
 */
function useTransformTarget(previewCanvasRef: RefObject<HTMLCanvasElement | null>, W: number, H: number) {
  const transformClipId = useRef<string | null>(null);
  // The target also as state, so that the outline follows a change of it.
  const [targetId, setTargetId] = useState<string | null>(null);
  const isTransformDragging = useRef(false);
  const lastDragPoint = useRef<Point>({ x: 0, y: 0 });

  const setTarget = (id: string | null) => {
    transformClipId.current = id;
    setTargetId(id);
  };

  const handlePreviewContextMenu = (e: ReactMouseEvent<HTMLCanvasElement>) => {
    e.preventDefault();
    const canvas = previewCanvasRef.current;
    const top = topClipsRef.current;
    if (!canvas || !top) return;
    const rect = canvas.getBoundingClientRect();
    if (rect.width === 0 || rect.height === 0) return;
    const point = clientToProject({ x: e.clientX, y: e.clientY }, rect, W, H);
    const t = editorStore.getState().currentTime;
    const hit = hitTest(point, hitCandidates(top, t, W, H), W, H);
    setTarget(hit);
    if (hit !== null) setSession({ previewMenu: { x: e.clientX, y: e.clientY } });
  };

  const transforming = () => editorStore.getState().previewMode === 'transform' && transformClipId.current !== null;

  const onMouseDown = (e: ReactMouseEvent<HTMLCanvasElement>) => {
    if (!transforming() || e.button !== 0) return;
    isTransformDragging.current = true;
    lastDragPoint.current = { x: e.clientX, y: e.clientY };
  };

  const onMouseMove = (e: ReactMouseEvent<HTMLCanvasElement>) => {
    if (!isTransformDragging.current || !transforming()) return;
    const s = editorStore.getState();
    const clip = s.clips.find((c) => c.id === transformClipId.current);
    if (!clip) return;
    const pointer = { x: e.clientX, y: e.clientY };
    const next = draggedPosition(positionAt(evaluate, s.currentTime, clip), lastDragPoint.current, pointer);
    dispatch('setKeyframe', { clipId: clip.id, property: 'position', value: next, time: playbackClock.now() });
    lastDragPoint.current = pointer;
  };

  const onMouseUp = () => {
    isTransformDragging.current = false;
  };

  return { targetId, handlePreviewContextMenu, onMouseDown, onMouseMove, onMouseUp };
}

export function ProgramMonitor() {
  const W = useEditor((s) => s.projectConfig.width);
  const H = useEditor((s) => s.projectConfig.height);
  const isPlaying = useEditor((s) => s.isPlaying);
  const previewMenu = useEditor((s) => s.previewMenu as Point | null);
  const previewMode = useEditor((s) => s.previewMode);

  const previewCanvasRef = useRef<HTMLCanvasElement | null>(null);
  const panelRef = useRef<HTMLDivElement | null>(null);
  const fit = monitorFit(useElementSize(panelRef), W, H);
  useMonitorRenderer(previewCanvasRef, W, H);
  const { targetId, handlePreviewContextMenu, onMouseDown, onMouseMove, onMouseUp } = useTransformTarget(previewCanvasRef, W, H);

  const Icon = isPlaying ? Pause : Play;

  return (
    <div
      ref={panelRef}
      data-testid="program-monitor"
      className="flex h-full min-w-0 flex-1 flex-col items-center justify-center overflow-hidden bg-black"
      style={{ padding: `${fit.padY}px ${fit.padX}px` }}
    >
      <div
        data-testid="program-frame"
        className="group relative shrink-0 cursor-pointer overflow-hidden rounded-lg border border-white/10 bg-[#050505] shadow-2xl"
        style={{ width: fit.box.width, height: fit.box.height, display: fit.box.width > 0 ? undefined : 'none' }}
        onClick={() => togglePlay()}
      >
        <canvas
          ref={previewCanvasRef}
          data-testid="program-canvas"
          className="absolute inset-0 h-full w-full"
          style={{ cursor: previewMode === 'transform' ? 'move' : 'pointer' }}
          onContextMenu={handlePreviewContextMenu}
          onMouseDown={onMouseDown}
          onMouseMove={onMouseMove}
          onMouseUp={onMouseUp}
        />
        {previewMode === 'transform' && targetId !== null && <TransformOutline clipId={targetId} W={W} H={H} />}
        <div className="pointer-events-none absolute inset-0 flex items-center justify-center">
          <Icon
            size={56}
            className="scale-90 text-white opacity-5 transition-all duration-200 group-hover:scale-100 group-hover:opacity-30"
          />
        </div>
      </div>
      <TransportBar isPlaying={isPlaying} marginTop={fit.gap} spacing={fit.spacing} />
      {previewMenu && <ClipActionsMenu at={previewMenu} targetId={targetId} />}
    </div>
  );
}
