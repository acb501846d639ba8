// One clip on its lane: colour, thumbnails or waveform, name, fade shading,
// trim and fade handles, effect strip and transition marker. A block glides
// to its new place when its clip moves.
import { memo, useLayoutEffect, useRef } from 'react';
import type { CSSProperties, ComponentType, DragEvent as ReactDragEvent, MouseEvent as ReactMouseEvent } from 'react';
import { convertFileSrc } from '../bridge/assetUrl';
import { dispatch, hasAction } from '../editor/actions';
import { carriesEffect, handleClipDragEnd, handleClipDragStart, handleClipEffectDrop } from '../services/dragDrop';
import { BLOCK_INSET, glideOffset } from '../model/geometry';
import type { BlockPlace } from '../model/geometry';
import type { Clip, ThumbPair } from '../model/types';
import { withVersion } from '../model/assets';
import { mediaPath as projectMediaPath } from '../model/projectPaths';
import { THUMB_WIDTH, fadeWidths, hasInTransition } from '../model/timelineView';
import { WaveformStrip } from './WaveformStrip';

/** What a clip block carries on top while one of its clip's lanes is open (the keyframe lane). */
export type ClipOverlay = ComponentType<{ clip: Clip; zoom: number; assetType: string | undefined }>;

export interface ClipBlockProps {
  clip: Clip;
  /** The block's row among the timeline's rows (0 = first). */
  row: number;
  zoom: number;
  selected: boolean;
  assetType: string | undefined;
  thumbs: ThumbPair | undefined;
  projectPath: string | null;
  /** How many times the clip's media file was replaced (its picture's URL carries it). */
  mediaVersion: number;
  /**
   * Whether the pointer is over the block's row: the fade handles, shown
   * only then, exist only then.
   */
  rowHovered: boolean;
  /** The clip's media file could not be read as media: the block says so. */
  unreadable?: boolean;
  overlay?: ClipOverlay;
}

/** The media file of a clip: in the project's videos folder, or its bare name without a project. */
export function clipMediaPath(clip: Clip, projectPath: string | null): string {
  return projectPath ? projectMediaPath(projectPath, clip.name) : clip.name;
}

const KEYFRAME_CLICK_LANES = new Set(['volume', 'opacity', 'speed', 'zoom']);

/** Where each clip's block was last drawn. */
const lastPlaces = new Map<string, BlockPlace>();

const GLIDE_MS = 200;

/** The glide each block runs now, by clip id. */
const glides = new Map<string, Animation>();

/**
 * Ends the glide a block still runs; answers where that glide drew it, from
 * its resting place at `left` (null when it runs none). Only a block that
 * glides now is read back, so a zoom or a move reads nothing of the others.
 */
function stopGlide(clipId: string, el: HTMLElement, left: number): { dx: number; dy: number } | null {
  const glide = glides.get(clipId);
  if (!glide) return null;
  glides.delete(clipId);
  const drawnHere = glide.playState === 'running' && (glide.effect as KeyframeEffect | null)?.target === el;
  const style = drawnHere ? getComputedStyle(el) : null;
  // Ended rather than cancelled: nothing waits on it, and a cancel rejects its promise.
  glide.finish();
  return style ? { dx: parseFloat(style.left) - left, dy: parseFloat(style.top) - BLOCK_INSET } : null;
}

/**
 * Makes a block glide from where its clip was drawn before to its new place
 * (keyed by the clip id, so a move to another row glides too); a block moved
 * again while it glides goes on from where it is drawn. A zoom change places
 * every block at once. The places come from the timeline's geometry: nothing
 * is measured, so a commit lays nothing out.
 */
function useGlide(ref: { current: HTMLDivElement | null }, clipId: string, start: number, row: number, zoom: number) {
  useLayoutEffect(() => {
    const place = { start, row, zoom };
    const offset = glideOffset(lastPlaces.get(clipId), place);
    lastPlaces.set(clipId, place);
    const el = ref.current;
    if (!el?.animate) return;
    // Offsets rather than a transform: a layer of its own for one short glide
    // inside the scroll container costs more to set up than it saves.
    const left = start * zoom;
    const drawn = stopGlide(clipId, el, left);
    const from = offset ? (drawn ?? offset) : null;
    if (!from) return;
    const glide = el.animate(
      [
        { left: `${left + from.dx}px`, top: `${BLOCK_INSET + from.dy}px`, bottom: `${BLOCK_INSET - from.dy}px` },
        { left: `${left}px`, top: `${BLOCK_INSET}px`, bottom: `${BLOCK_INSET}px` },
      ],
      { duration: GLIDE_MS, easing: 'ease-out' },
    );
    glides.set(clipId, glide);
    glide.onfinish = () => {
      if (glides.get(clipId) === glide) glides.delete(clipId);
    };
  }, [ref, clipId, start, row, zoom]);
}

/** The block's picture: thumbnails, the still image or the waveform, and the clip's name. */
interface ClipMediaProps {
  clip: Clip;
  assetType: string | undefined;
  thumbs: ThumbPair | undefined;
  mediaPath: string;
  mediaVersion: number;
}

// Neither the picture nor the marks depend on the zoom: a zoom step redraws neither.
const ClipMedia = memo(function ClipMedia({ clip, assetType, thumbs, mediaPath, mediaVersion }: ClipMediaProps) {
  return (
    <>
      {assetType === 'video' && thumbs?.start ? (
        <img
          data-testid="clip-thumb-start"
          src={thumbs.start}
          alt=""
          draggable={false}
          className="pointer-events-none absolute bottom-0 left-0 top-0 h-full border-r border-white/20 object-cover opacity-80"
          style={{ width: THUMB_WIDTH }}
        />
      ) : null}
      {assetType === 'video' && thumbs?.end ? (
        <img
          data-testid="clip-thumb-end"
          src={thumbs.end}
          alt=""
          draggable={false}
          className="pointer-events-none absolute bottom-0 right-0 top-0 h-full border-l border-white/20 object-cover opacity-80"
          style={{ width: THUMB_WIDTH }}
        />
      ) : null}
      {assetType === 'image' ? (
        <img
          data-testid="clip-image"
          src={withVersion(convertFileSrc(mediaPath), mediaVersion)}
          alt=""
          draggable={false}
          className="pointer-events-none absolute bottom-0 left-0 top-0 h-full object-cover opacity-80"
          style={{ width: THUMB_WIDTH }}
        />
      ) : null}
      {assetType === 'audio' ? <WaveformStrip file={mediaPath} color="rgba(255, 255, 255, 0.3)" /> : null}

      <span
        className="pointer-events-none absolute top-1/2 max-w-[80%] -translate-y-1/2 truncate whitespace-nowrap text-[9px] font-bold uppercase italic text-white"
        style={{ left: assetType === 'video' ? 16 + THUMB_WIDTH : 16 }}
      >
        {clip.name}
      </span>
    </>
  );
});

/** Shade of the fades' triangles (black at 40 %), with an edge a pixel soft as a drawn diagonal's. */
const FADE_TRIANGLE = 'rgb(0 0 0 / 0.4) calc(50% - 0.5px), transparent calc(50% + 0.5px)';

/**
 * The fade shading of a block: a triangle over the top left corner as wide as
 * the fade in and one over the top right corner as wide as the fade out, px.
 * Both are backgrounds of one box: no clipping path to lay out and paint.
 */
function fadeShading(fadeIn: number, fadeOut: number): CSSProperties {
  const sides = [
    { width: fadeIn, image: `linear-gradient(to bottom right, ${FADE_TRIANGLE})`, position: 'left top' },
    { width: fadeOut, image: `linear-gradient(to bottom left, ${FADE_TRIANGLE})`, position: 'right top' },
  ].filter((s) => s.width > 0);
  return {
    backgroundImage: sides.map((s) => s.image).join(', '),
    backgroundSize: sides.map((s) => `${s.width}px 100%`).join(', '),
    backgroundPosition: sides.map((s) => s.position).join(', '),
    backgroundRepeat: 'no-repeat',
  };
}

/** The fade shading and the trim and fade handles, which start their drags. */
function ClipEdges({ clip, assetType, zoom, rowHovered }: { clip: Clip; assetType: string | undefined; zoom: number; rowHovered: boolean }) {
  const { fadeIn, fadeOut } = fadeWidths(clip, assetType, zoom);
  const trim = (edge: 'left' | 'right') => (e: ReactMouseEvent) =>
    dispatch('startTrimDrag', { event: e.nativeEvent, clipId: clip.id, edge });
  const fade = (side: 'in' | 'out') => (e: ReactMouseEvent) =>
    dispatch('startFadeDrag', { event: e.nativeEvent, clipId: clip.id, side, assetType });
  return (
    <>
      {fadeIn > 0 || fadeOut > 0 ? (
        <div data-testid="fade-shading" className="pointer-events-none absolute inset-0" style={fadeShading(fadeIn, fadeOut)} />
      ) : null}

      <div
        data-testid="trim-left"
        onMouseDown={trim('left')}
        className="absolute bottom-0 left-0 top-0 w-[6px] cursor-ew-resize hover:bg-white/50"
      />
      <div
        data-testid="trim-right"
        onMouseDown={trim('right')}
        className="absolute bottom-0 right-0 top-0 w-[6px] cursor-ew-resize hover:bg-white/50"
      />
      {rowHovered ? (
        <>
          <div
            data-testid="fade-in-handle"
            onMouseDown={fade('in')}
            className="absolute left-0 top-0 hidden h-3 w-3 cursor-ew-resize rounded-br-full bg-white transition-transform hover:scale-150 group-hover:block"
          />
          <div
            data-testid="fade-out-handle"
            onMouseDown={fade('out')}
            className="absolute right-0 top-0 hidden h-3 w-3 cursor-ew-resize rounded-bl-full bg-white transition-transform hover:scale-150 group-hover:block"
          />
        </>
      ) : null}
    </>
  );
}

/** The effect strip and the transition marker. */
const ClipMarks = memo(function ClipMarks({ clip }: { clip: Clip }) {
  const effects = clip.effects ?? [];
  return (
    <>
      {effects.length > 0 ? (
        <div data-testid="effect-strip" className="pointer-events-none absolute bottom-0 left-0 right-0 flex h-1 gap-px">
          {effects.map((fx) => (
            <div
              key={fx.id}
              title={fx.name}
              className={`pointer-events-auto flex-1 rounded-full ${fx.category === 'audio' ? 'bg-fuchsia-500' : 'bg-purple-500'}`}
            />
          ))}
        </div>
      ) : null}
      {hasInTransition(clip) ? (
        <div
          data-testid="transition-marker"
          className="pointer-events-none absolute left-0 top-1/4 h-1/2 w-[3px] bg-blue-500 shadow-[0_0_8px_rgba(59,130,246,0.8)]"
        />
      ) : null}
    </>
  );
});

/** The mark of a block whose media file could not be read. */
function UnreadableMark() {
  return (
    <span
      data-testid="clip-unreadable"
      className="pointer-events-none absolute left-1.5 top-0.5 max-w-[calc(100%-12px)] truncate rounded-sm bg-rose-600/90 px-1 text-[8px] font-bold uppercase leading-3 text-white"
    >
      Unreadable
    </span>
  );
}

function ClipBlockView({ clip, row, zoom, selected, assetType, thumbs, projectPath, mediaVersion, rowHovered, unreadable = false, overlay: Overlay }: ClipBlockProps) {
  const mediaPath = clipMediaPath(clip, projectPath);
  const placeRef = useRef<HTMLDivElement | null>(null);
  useGlide(placeRef, clip.id, clip.start, row, zoom);

  const onDragStart = (e: ReactDragEvent<HTMLDivElement>) => {
    e.stopPropagation();
    handleClipDragStart(e.nativeEvent, clip, e.currentTarget.getBoundingClientRect().left);
  };
  const onDrop = (e: ReactDragEvent<HTMLDivElement>) => {
    // Effects and transitions stop here; anything else goes on to the lane.
    if (carriesEffect(e.nativeEvent)) handleClipEffectDrop(e.nativeEvent, clip.id);
  };
  const onClick = (e: ReactMouseEvent<HTMLDivElement>) => {
    e.stopPropagation();
    dispatch('toggleClipSelection', { clipId: clip.id, additive: e.shiftKey || e.ctrlKey });
    if (clip.activeKeyframeView && KEYFRAME_CLICK_LANES.has(clip.activeKeyframeView)) {
      dispatch('addKeyframeAt', { event: e.nativeEvent, clipId: clip.id });
    }
  };
  const onContextMenu = (e: ReactMouseEvent<HTMLDivElement>) => {
    // Without a clip menu the engine's own menu stays.
    if (!hasAction('openClipMenu')) return;
    e.preventDefault();
    dispatch('openClipMenu', { x: e.clientX, y: e.clientY, assetType, clip });
  };

  return (
    // One element places, frames and carries the block: its offsets size it,
    // so a change inside is laid out inside (no paint containment: the
    // selection ring reaches past the box).
    <div
      ref={placeRef}
      data-testid="clip-block"
      data-clip-id={clip.id}
      data-selected={selected ? 'true' : 'false'}
      data-unreadable={unreadable ? 'true' : undefined}
      title={unreadable ? `${clip.name} could not be read as media` : undefined}
      draggable
      onDragStart={onDragStart}
      onDragEnd={() => handleClipDragEnd()}
      onDragOver={(e) => {
        e.preventDefault();
        if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
      }}
      onDrop={onDrop}
      onClick={onClick}
      onContextMenu={onContextMenu}
      onMouseMove={(e) => dispatch('handleLaneHover', { event: e.nativeEvent, clip })}
      onMouseLeave={() => dispatch('hideLaneTooltip')}
      className={`absolute ${selected ? 'z-20' : 'z-10'} cursor-grab overflow-hidden rounded-md border-2 ${clip.color} ${
        selected ? 'border-white ring-2 ring-white/20' : unreadable ? 'border-dashed border-rose-500' : 'border-black/40'
      }`}
      style={{ left: clip.start * zoom, width: clip.duration * zoom, top: BLOCK_INSET, bottom: BLOCK_INSET, contain: 'layout size style' }}
    >
      <ClipMedia clip={clip} assetType={assetType} thumbs={thumbs} mediaPath={mediaPath} mediaVersion={mediaVersion} />
      <ClipEdges clip={clip} assetType={assetType} zoom={zoom} rowHovered={rowHovered} />
      {Overlay && clip.activeKeyframeView ? <Overlay clip={clip} zoom={zoom} assetType={assetType} /> : null}

      <ClipMarks clip={clip} />
      {unreadable ? <UnreadableMark /> : null}
    </div>
  );
}

export const ClipBlock = memo(ClipBlockView);
