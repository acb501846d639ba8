// One timeline row: the track header with its buttons and the lane with the
// track's clip blocks. Lanes take drops and move the time cursor on a click.
import { ArrowBigUpDash, ArrowUp, Lock, MicOff, Music, Play, Sparkles, Type } from 'lucide-react';
import { memo, useState } from 'react';
import type { MouseEvent as ReactMouseEvent, ReactNode, Ref } from 'react';
import { dispatch } from '../editor/actions';
import { seek } from '../services/timelineActions';
import { ClipBlock, clipMediaPath } from './ClipBlock';
import { mediaVersions } from '../services/probe';
import type { ClipOverlay } from './ClipBlock';
import { handleTrackDrop } from '../services/dragDrop';
import { HEADER_GAP, LANE_HEIGHT, TIMELINE_SCROLL_SELECTOR, TRACK_HEADER_WIDTH } from '../model/geometry';
import { timelineThumbKey } from '../model/helpers';
import type { Clip, ThumbPair, Track } from '../model/types';
import { cursorFromClick } from '../model/timelineView';

export interface TrackRowProps {
  track: Track;
  /** The row's place among the timeline's rows (0 = first). */
  row: number;
  /** Place among the non-audio rows (−1 for audio rows): the move buttons depend on it. */
  nonAudioIndex: number;
  /** The row's clips whose blocks are drawn. */
  clips: Clip[];
  zoom: number;
  /** Width of the lane, px: room for every clip of the row, drawn or not. */
  laneWidth: number;
  selectedIds: ReadonlySet<string>;
  assetTypes: ReadonlyMap<string, string>;
  /** Names of the media files that could not be read as media. */
  unreadable?: ReadonlySet<string>;
  thumbs: Readonly<Record<string, ThumbPair>>;
  projectPath: string | null;
  headerRef?: Ref<HTMLDivElement>;
  overlay?: ClipOverlay;
}

function TrackIcon({ type }: { type: Track['type'] }) {
  if (type === 'audio') return <Music size={16} />;
  if (type === 'video') return <Play size={16} fill="currentColor" />;
  if (type === 'effects') return <Sparkles size={16} />;
  return <Type size={16} />;
}

function HeaderButton({ label, active, onClick, children }: { label: string; active?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
      className={`rounded p-1 transition-colors hover:bg-white/10 ${active ? 'text-violet-400' : 'text-zinc-500 hover:text-zinc-200'}`}
    >
      {children}
    </button>
  );
}

/** The track header: icon, name and buttons; it does not change with the zoom, the clips or the selection. */
const TrackHeader = memo(function TrackHeader({ track, nonAudioIndex, headerRef }: Pick<TrackRowProps, 'track' | 'nonAudioIndex' | 'headerRef'>) {
  return (
    <div
      ref={headerRef}
      data-testid="track-header"
      className="flex shrink-0 items-center gap-2 rounded-md border border-white/5 bg-zinc-900 px-2"
      style={{ width: TRACK_HEADER_WIDTH, height: LANE_HEIGHT }}
    >
      <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded bg-zinc-800 text-zinc-300">
        <TrackIcon type={track.type} />
      </div>
      <div className="min-w-0 flex-1">
        <div className="truncate text-[10px] font-bold uppercase text-zinc-300">{`${track.type} Track`}</div>
        <div className="text-[9px] text-zinc-500">{`ID: ${track.id + 1}`}</div>
      </div>
      <div className="flex items-center">
        <HeaderButton label="Lock" active={!!track.lock} onClick={() => dispatch('toggleTrackFlag', { flag: 0, trackId: track.id })}>
          <Lock size={12} />
        </HeaderButton>
        <HeaderButton label="Mute" active={!!track.mute} onClick={() => dispatch('toggleTrackFlag', { flag: 1, trackId: track.id })}>
          <MicOff size={12} />
        </HeaderButton>
        {nonAudioIndex > 0 ? (
          <HeaderButton label="Move to top" onClick={() => dispatch('moveTrackToTop', { trackId: track.id })}>
            <ArrowBigUpDash size={12} />
          </HeaderButton>
        ) : null}
        {nonAudioIndex > 1 ? (
          <HeaderButton label="Move up" onClick={() => dispatch('moveTrackUp', { trackId: track.id })}>
            <ArrowUp size={12} />
          </HeaderButton>
        ) : null}
      </div>
    </div>
  );
});

function TrackRowView(props: TrackRowProps) {
  const { track, row, nonAudioIndex, clips, zoom, laneWidth, selectedIds, assetTypes, unreadable, thumbs, projectPath, headerRef, overlay } = props;
  // The blocks' fade handles show while the pointer is over the row; they
  // are made only then. A move (not only an entry) marks it: a row can
  // appear under a pointer that is already there.
  const [hovered, setHovered] = useState(false);

  const onLaneClick = (e: ReactMouseEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget) return;
    seek(cursorFromClick(e.clientX, e.currentTarget.getBoundingClientRect().left, zoom));
  };

  return (
    <div
      data-testid="track-row"
      data-track-id={track.id}
      onMouseMove={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      className="group flex items-center"
      style={{ gap: HEADER_GAP, height: LANE_HEIGHT }}
    >
      <TrackHeader track={track} nonAudioIndex={nonAudioIndex} headerRef={headerRef} />
      <div
        data-testid="lane"
        data-track-id={track.id}
        onClick={onLaneClick}
        onDragOver={(e) => {
          e.preventDefault();
          if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
        }}
        onDrop={(e) => {
          const container = e.currentTarget.closest<HTMLElement>(TIMELINE_SCROLL_SELECTOR);
          if (container) handleTrackDrop(e.nativeEvent, track.id, container);
        }}
        // The edge is an inset ring, not a border: a border would move every
        // block 1 px off the place the time and row geometry gives it.
        className={`relative shrink-0 rounded-md ring-1 ring-inset transition-opacity ${
          track.mute ? 'ring-rose-500/40 bg-rose-950/40' : 'ring-white/5 bg-zinc-900/40'
        } ${track.lock ? 'opacity-40 hover:opacity-60' : ''}`}
        // Sized by its style: what changes inside is laid out inside.
        style={{ height: LANE_HEIGHT, width: laneWidth, contain: 'layout size style' }}
      >
        {clips.map((c) => {
          const assetType = assetTypes.get(c.name);
          return (
            <ClipBlock
              key={c.id}
              clip={c}
              row={row}
              zoom={zoom}
              selected={selectedIds.has(c.id)}
              assetType={assetType}
              thumbs={thumbs[timelineThumbKey(c)]}
              projectPath={projectPath}
              // a replaced picture file shows its new picture (re-read when the assets change)
              mediaVersion={assetType === 'image' ? mediaVersions.of(clipMediaPath(c, projectPath)) : 0}
              rowHovered={hovered}
              unreadable={c.type !== 'text' && !!unreadable?.has(c.name)}
              overlay={overlay}
            />
          );
        })}
      </div>
    </div>
  );
}

export const TrackRow = memo(TrackRowView);
