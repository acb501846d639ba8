// The source monitor: one media asset on its own, with its sound from the
// local media endpoint, single frames from the back end, in and out marks,
// a scrub bar and the marked range to drag onto the timeline.
import { Plus } from 'lucide-react';
import { setSession, useEditor } from '../editor/store';
import { isResizingSourceMonitor } from '../services/panelResize';
import { DRAG_KEYS } from '../model/constants';
import { newId } from '../model/helpers';
import { clockText, markText, scrubLayout, scrubTime, sourceRangePayload } from '../model/sourceMonitor';
import { useSourcePlayer } from './useSourcePlayer';
import type { SourcePlayer } from './useSourcePlayer';

/** Starts dragging the monitor's edge: the window's handlers follow the pointer until the button is released. */
function startEdgeDrag(e: React.MouseEvent) {
  e.preventDefault();
  isResizingSourceMonitor.current = true;
  document.body.style.cursor = 'col-resize';
}

/** The picture (or the hint while no asset is open), the sound element and the clock. */
function SourceScreen({ player, hasAsset, playing, time }: { player: SourcePlayer; hasAsset: boolean; playing: boolean; time: number }) {
  return (
    <div className="relative aspect-video overflow-hidden rounded-lg border border-white/5 bg-black">
      {hasAsset ? (
        <>
          <canvas
            ref={player.canvasRef}
            data-testid="source-canvas"
            width={1280}
            height={720}
            className="h-full w-full object-contain"
          />
          <audio ref={player.audioRef} data-testid="source-audio" className="hidden" />
        </>
      ) : (
        <div className="flex h-full items-center justify-center text-xs text-zinc-600">Select an asset to clip.</div>
      )}
      <div className="absolute bottom-2 left-2 flex items-center gap-1.5">
        <span className={`h-2 w-2 rounded-full ${playing ? 'animate-pulse bg-green-500' : 'bg-zinc-600'}`} />
        <span data-testid="source-clock" className="font-mono text-[10px] text-white/50">
          {clockText(time)}
        </span>
      </div>
    </div>
  );
}

/** The scrub bar: a click moves the clock there; the marked range and the clock are drawn on it. */
function ScrubBar({ player, hasAsset, inPoint, outPoint, time }: { player: SourcePlayer; hasAsset: boolean; inPoint: number; outPoint: number; time: number }) {
  const onScrub = (e: React.MouseEvent<HTMLDivElement>) => {
    if (!hasAsset) return;
    const r = e.currentTarget.getBoundingClientRect();
    const t = scrubTime(e.clientX, r.left, r.width, player.durationRef.current);
    if (t === null) return;
    player.clockRef.current = t;
    if (player.audioOkRef.current && player.audioRef.current) player.audioRef.current.currentTime = t;
    setSession({ currentTime2: t });
    player.drawSourceFrame(t);
  };
  const layout = scrubLayout(inPoint, outPoint, time, player.durationRef.current);
  return (
    <div data-testid="source-scrub" onClick={onScrub} className="relative z-20 h-3 cursor-pointer rounded-full bg-white/5">
      <div
        className="absolute inset-y-0 border-x border-indigo-400 bg-indigo-500/30"
        style={{ left: `${layout.bandLeft * 100}%`, width: `${layout.bandWidth * 100}%` }}
      />
      <div className="absolute inset-y-0 w-0.5 bg-white" style={{ left: `${layout.clock * 100}%` }} />
    </div>
  );
}

/** Covers the panel while an asset is open: dragging it carries the marked range. */
function RangeHandle({ onDragStart }: { onDragStart(e: React.DragEvent): void }) {
  return (
    <div
      data-testid="source-range-handle"
      draggable
      onDragStart={onDragStart}
      className="group absolute inset-0 z-10 flex cursor-grab items-center justify-center transition-colors hover:bg-black/40 active:cursor-grabbing"
    >
      <div className="rounded-full bg-white/10 p-2 opacity-0 backdrop-blur group-hover:opacity-100">
        <Plus size={24} className="text-white" />
      </div>
    </div>
  );
}

export function SourceMonitor({ width }: { width: number }) {
  const sourceAsset = useEditor((s) => s.sourceAsset);
  const inPoint = useEditor((s) => s.inPoint);
  const outPoint = useEditor((s) => s.outPoint);
  const currentTime2 = useEditor((s) => s.currentTime2);
  const isSourcePlaying = useEditor((s) => s.isSourcePlaying);
  const player = useSourcePlayer(sourceAsset, isSourcePlaying);

  const setHovered = (v: boolean) => {
    player.hoveredRef.current = v;
    setSession({ isSourceMonitorHovered: v });
  };

  const onRangeDrag = (e: React.DragEvent) => {
    if (!sourceAsset) return;
    const payload = sourceRangePayload(sourceAsset.name, inPoint, outPoint, newId());
    e.dataTransfer.setData(DRAG_KEYS.json, JSON.stringify(payload));
  };

  return (
    <div
      data-testid="source-monitor"
      style={{ width }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      className="relative flex h-full shrink-0 flex-col border-r border-white/5 bg-[#080808] p-3"
    >
      {sourceAsset && <RangeHandle onDragStart={onRangeDrag} />}
      <div className="flex flex-col gap-4 rounded-xl bg-white/[0.02] p-4">
        <SourceScreen player={player} hasAsset={!!sourceAsset} playing={isSourcePlaying} time={currentTime2} />
        <ScrubBar player={player} hasAsset={!!sourceAsset} inPoint={inPoint} outPoint={outPoint} time={currentTime2} />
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
