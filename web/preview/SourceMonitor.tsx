// The source monitor: one media asset on its own, with its sound from the
// local media endpoint, single frames from the back end, in and out marks,
// a scrub bar and the marked range to drag onto the timeline.
import { Plus } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';
import { invoke } from '../bridge/commands';
import { editorStore, setSession, useEditor } from '../editor/store';
import { isResizingSourceMonitor } from '../services/panelResize';
import { DRAG_KEYS } from '../model/constants';
import { newId } from '../model/helpers';
import { grabTimeMs } from '../compositor/frameSources';
import {
  FrameOrder,
  TICK_MS,
  clockText,
  frameRequestAllowed,
  markText,
  markTime,
  openSourceAsset,
  scrubLayout,
  scrubTime,
  sourceKeyAction,
  sourceRangePayload,
  sourceTick,
} from '../model/sourceMonitor';

const state = () => editorStore.getState();

/** Starts dragging the monitor's edge: the window's handlers follow the pointer until the button is released. */
function startEdgeDrag(e: React.MouseEvent) {
  e.preventDefault();
  isResizingSourceMonitor.current = true;
  document.body.style.cursor = 'col-resize';
}

export function SourceMonitor({ width }: { width: number }) {
  const sourceAsset = useEditor((s) => s.sourceAsset);
  const inPoint = useEditor((s) => s.inPoint);
  const outPoint = useEditor((s) => s.outPoint);
  const currentTime2 = useEditor((s) => s.currentTime2);
  const isSourcePlaying = useEditor((s) => s.isSourcePlaying);

  const audioRef = useRef<HTMLAudioElement | null>(null);
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const durationRef = useRef(0);
  const audioOkRef = useRef(true);
  const clockRef = useRef(0);
  const lastRequestRef = useRef(0);
  const hoveredRef = useRef(false);
  const orderRef = useRef(new FrameOrder());

  /**
   * Shows the open asset's frame at `time` (at most one request per 50 ms
   * unless forced); resolves once it is drawn, painted black or dropped.
   */
  const drawSourceFrame = useCallback((time: number, force = false): Promise<void> => {
    const canvas = canvasRef.current;
    if (!canvas) return Promise.resolve();
    const now = performance.now();
    if (!force && !frameRequestAllowed(now, lastRequestRef.current)) return Promise.resolve();
    lastRequestRef.current = now;
    const asset = state().sourceAsset;
    if (!asset) return Promise.resolve();
    const n = orderRef.current.next();
    const stillCurrent = () => state().sourceAsset?.path === asset.path && canvasRef.current === canvas;
    return invoke('get_video_frame', { path: asset.path, timeMs: grabTimeMs(time) }).then(
      (dataUrl) =>
        new Promise<void>((resolve) => {
          const img = new Image();
          img.onload = () => {
            if (stillCurrent() && orderRef.current.accept(n)) {
              canvas.width = img.naturalWidth;
              canvas.height = img.naturalHeight;
              canvas.getContext('2d')?.drawImage(img, 0, 0);
              canvas.dataset.frame = String(n);
            }
            resolve();
          };
          img.onerror = () => resolve();
          img.src = dataUrl;
        }),
      () => {
        if (!stillCurrent() || !orderRef.current.accept(n)) return;
        const ctx = canvas.getContext('2d');
        if (!ctx) return;
        if (!canvas.width || !canvas.height) {
          canvas.width = 1280;
          canvas.height = 720;
        }
        ctx.fillStyle = '#000000';
        ctx.fillRect(0, 0, canvas.width, canvas.height);
      },
    );
  }, []);

  // Opening an asset (before the page paints, so that the first picture,
  // the length and the sound are asked for at once).
  useLayoutEffect(() => {
    const audio = audioRef.current;
    audioOkRef.current = true;
    clockRef.current = 0;
    durationRef.current = 0;
    setSession({ currentTime2: 0, isSourcePlaying: false });
    // The drawn-frame mark belongs to the asset shown: none yet for this one.
    if (canvasRef.current) delete canvasRef.current.dataset.frame;
    if (!sourceAsset) return;
    const projectPath = state().currentProjectPath ?? '';
    let live = true;
    const onError = () => {
      audioOkRef.current = false;
    };
    const onTime = () => {
      if (audio) setSession({ currentTime2: audio.currentTime });
    };
    if (audio) {
      // The earlier asset's sound stops here; this one's is set below.
      audio.pause();
      audio.removeAttribute('src');
      audio.load();
      audio.addEventListener('error', onError);
      audio.addEventListener('timeupdate', onTime);
    }
    openSourceAsset(projectPath, sourceAsset.name, {
      drawFirstFrame: () => drawSourceFrame(0, true),
      getDuration: (path) => invoke('get_duration', { path }),
      setDuration: (d) => {
        durationRef.current = d;
      },
      setAudioSource: (url) => {
        if (audio) audio.src = url;
      },
      live: () => live,
    });
    return () => {
      live = false;
      audio?.removeEventListener('error', onError);
      audio?.removeEventListener('timeupdate', onTime);
    };
  }, [sourceAsset, drawSourceFrame]);

  // Playing and pausing.
  useEffect(() => {
    const audio = audioRef.current;
    if (!sourceAsset || !audio) return;
    if (!isSourcePlaying) {
      if (audioOkRef.current) {
        audio.pause();
        clockRef.current = audio.currentTime;
      }
      return;
    }
    if (audioOkRef.current) {
      if (Math.abs(audio.currentTime - clockRef.current) > 0.05) audio.currentTime = clockRef.current;
      audio.play().catch((err) => console.warn('audio play() failed, will retry via interval:', err));
    }
    const timer = setInterval(() => {
      const r = sourceTick({
        audioOk: audioOkRef.current,
        audioPaused: audio.paused,
        audioTime: audio.currentTime,
        clock: clockRef.current,
        duration: durationRef.current,
      });
      if (r.replay) audio.play().catch(() => {});
      clockRef.current = r.clock;
      if (r.stop) {
        clearInterval(timer);
        setSession({ currentTime2: r.clock, isSourcePlaying: false });
        return;
      }
      setSession({ currentTime2: r.clock });
      drawSourceFrame(r.clock);
    }, TICK_MS);
    return () => {
      clearInterval(timer);
      if (audioOkRef.current) audio.pause();
    };
  }, [isSourcePlaying, sourceAsset, drawSourceFrame]);

  // The panel's keys, while the pointer is over it.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!hoveredRef.current) return;
      const action = sourceKeyAction(e);
      if (action === 'toggle') {
        e.preventDefault();
        setSession((s) => ({ isSourcePlaying: !s.isSourcePlaying }));
        return;
      }
      if (!action) return;
      const audio = audioRef.current;
      const m = markTime(audioOkRef.current, audio ? audio.currentTime : null, clockRef.current);
      setSession(action === 'in' ? { inPoint: m } : { outPoint: m });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const setHovered = (v: boolean) => {
    hoveredRef.current = v;
    setSession({ isSourceMonitorHovered: v });
  };

  const onScrub = (e: React.MouseEvent<HTMLDivElement>) => {
    if (!sourceAsset) return;
    const r = e.currentTarget.getBoundingClientRect();
    const t = scrubTime(e.clientX, r.left, r.width, durationRef.current);
    if (t === null) return;
    clockRef.current = t;
    if (audioOkRef.current && audioRef.current) audioRef.current.currentTime = t;
    setSession({ currentTime2: t });
    drawSourceFrame(t);
  };

  const onRangeDrag = (e: React.DragEvent) => {
    if (!sourceAsset) return;
    const payload = sourceRangePayload(sourceAsset.name, inPoint, outPoint, newId());
    e.dataTransfer.setData(DRAG_KEYS.json, JSON.stringify(payload));
  };

  const layout = scrubLayout(inPoint, outPoint, currentTime2, durationRef.current);

  return (
    <div
      data-testid="source-monitor"
      style={{ width }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      className="relative flex h-full shrink-0 flex-col border-r border-white/5 bg-[#080808] p-3"
    >
      {sourceAsset && (
        <div
          data-testid="source-range-handle"
          draggable
          onDragStart={onRangeDrag}
          className="group absolute inset-0 z-10 flex cursor-grab items-center justify-center transition-colors hover:bg-black/40 active:cursor-grabbing"
        >
          <div className="rounded-full bg-white/10 p-2 opacity-0 backdrop-blur group-hover:opacity-100">
            <Plus size={24} className="text-white" />
          </div>
        </div>
      )}
      <div className="flex flex-col gap-4 rounded-xl bg-white/[0.02] p-4">
        <div className="relative aspect-video overflow-hidden rounded-lg border border-white/5 bg-black">
          {sourceAsset ? (
            <>
              <canvas
                ref={canvasRef}
                data-testid="source-canvas"
                width={1280}
                height={720}
                className="h-full w-full object-contain"
              />
              <audio ref={audioRef} data-testid="source-audio" className="hidden" />
            </>
          ) : (
            <div className="flex h-full items-center justify-center text-xs text-zinc-600">Select an asset to clip.</div>
          )}
          <div className="absolute bottom-2 left-2 flex items-center gap-1.5">
            <span className={`h-2 w-2 rounded-full ${isSourcePlaying ? 'animate-pulse bg-green-500' : 'bg-zinc-600'}`} />
            <span data-testid="source-clock" className="font-mono text-[10px] text-white/50">
              {clockText(currentTime2)}
            </span>
          </div>
        </div>
        <div
          data-testid="source-scrub"
          onClick={onScrub}
          className="relative z-20 h-3 cursor-pointer rounded-full bg-white/5"
        >
          <div
            className="absolute inset-y-0 border-x border-indigo-400 bg-indigo-500/30"
            style={{ left: `${layout.bandLeft * 100}%`, width: `${layout.bandWidth * 100}%` }}
          />
          <div className="absolute inset-y-0 w-0.5 bg-white" style={{ left: `${layout.clock * 100}%` }} />
        </div>
        <div className="flex items-center gap-3 font-mono text-[10px]">
          <span data-testid="source-in" className="text-blue-400">IN: {markText(inPoint)}</span>
          <span data-testid="source-out" className="text-red-400">OUT: {markText(outPoint)}</span>
          <span className="ml-auto italic text-zinc-500">Press I / O to Mark</span>
        </div>
      </div>
      <div
        data-testid="source-width-handle"
        onMouseDown={startEdgeDrag}
        className="absolute right-0 top-0 z-30 h-full w-1.5 cursor-col-resize hover:bg-blue-500/50"
      />
    </div>
  );
}
