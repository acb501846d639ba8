// The keyframe lane drawn over a clip block while one of its properties is
// open: the dashed middle line, the line through the keys, one point per
// key (dragged, or removed with a right-click), the "Editing" badge and the
// close and clear buttons. Double-click adds a key.
import { BrushCleaning, X } from 'lucide-react';
import { useLayoutEffect, useRef, useState } from 'react';
import type { MouseEvent as ReactMouseEvent } from 'react';
import { dispatch } from '../editor/actions';
import { clearLane, keyDragJustEnded, startKeyframeDrag } from '../services/editActions';
import { CLEAR_LANE_QUESTION, CLEAR_LANE_TOOLTIP, isLaneEditable, lanePoints } from '../model/keyframeLane';
import type { Clip } from '../model/types';

/** Lane height before the first measure: a 64-px lane less the block's 6-px insets and 2-px borders. */
const DEFAULT_LANE_HEIGHT = 48;

const stop = (e: ReactMouseEvent) => e.stopPropagation();

export function KeyframeLane({ clip, zoom }: { clip: Clip; zoom: number; assetType?: string }) {
  const ref = useRef<HTMLDivElement | null>(null);
  const [height, setHeight] = useState(DEFAULT_LANE_HEIGHT);
  const property = clip.activeKeyframeView;

  useLayoutEffect(() => {
    const h = ref.current?.clientHeight;
    if (h && h !== height) setHeight(h);
  });

  if (!property) return null;
  const points = lanePoints(clip, property, zoom, height);
  const editable = isLaneEditable(property);

  return (
    <div
      ref={ref}
      data-testid="keyframe-lane"
      data-clip-id={clip.id}
      data-property={property}
      className="absolute inset-0 z-30 cursor-crosshair"
      onClickCapture={(e) => {
        // The release of a key drag is no click on the lane.
        if (keyDragJustEnded()) e.stopPropagation();
      }}
      onDoubleClick={(e) => {
        e.stopPropagation();
        if (editable) dispatch('addKeyframeAt', { event: e.nativeEvent, clipId: clip.id });
      }}
    >
      <svg className="pointer-events-none absolute inset-0 h-full w-full overflow-visible">
        <line x1={0} x2="100%" y1={height / 2} y2={height / 2} stroke="white" strokeWidth={0.5} strokeDasharray="4 4" opacity={0.2} />
        {points.length > 0 ? (
          <polyline
            data-testid="keyframe-line"
            points={points.map((p) => `${p.x},${p.y}`).join(' ')}
            fill="none"
            stroke="white"
            strokeWidth={2}
            style={{ filter: 'drop-shadow(0 0 3px rgba(255, 255, 255, 0.8))' }}
          />
        ) : null}
      </svg>
      {points.map((p) => (
        <div
          key={p.id}
          data-testid="keyframe-point"
          data-key-id={p.id}
          title={p.tooltip}
          onMouseDown={(e) => {
            e.preventDefault();
            e.stopPropagation();
            if (editable) startKeyframeDrag(e.nativeEvent, clip.id, p.id, property);
          }}
          onClick={stop}
          onDoubleClick={stop}
          onContextMenu={(e) => {
            e.preventDefault();
            e.stopPropagation();
            dispatch('deleteKeyframe', { clipId: clip.id, keyId: p.id, property });
          }}
          className="absolute h-[14px] w-[14px] -translate-x-1/2 -translate-y-1/2 cursor-move rounded-full border-2 border-[#7c3aed] bg-white"
          style={{ left: p.x, top: p.y }}
        />
      ))}
      <div className="pointer-events-none absolute left-1 top-1 rounded bg-[#7c3aed] px-1.5 py-px text-[8px] font-bold uppercase leading-tight text-white">
        {`Editing ${property}`}
      </div>
      <div className="absolute right-1 top-1 flex gap-1">
        <button
          type="button"
          data-testid="keyframe-lane-close"
          onMouseDown={stop}
          onDoubleClick={stop}
          onClick={(e) => {
            e.stopPropagation();
            dispatch('setKeyframeView', { clipId: clip.id, property: null });
          }}
          className="flex h-4 w-4 items-center justify-center rounded-full bg-black/60 text-white hover:bg-black/80"
        >
          <X size={10} />
        </button>
        <button
          type="button"
          data-testid="keyframe-lane-clear"
          title={CLEAR_LANE_TOOLTIP}
          onMouseDown={stop}
          onDoubleClick={stop}
          onClick={(e) => {
            e.stopPropagation();
            clearLane(clip.id, property, CLEAR_LANE_QUESTION);
          }}
          className="flex h-4 w-4 items-center justify-center rounded-full bg-black/60 text-white hover:bg-black/80"
        >
          <BrushCleaning size={10} />
        </button>
      </div>
    </div>
  );
}
