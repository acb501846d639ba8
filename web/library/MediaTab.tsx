// The Media tab: import tile, search field and the grid of media cards.
import { AnimatePresence, motion } from 'framer-motion';
import { Image as ImageIcon, ImageOff, Music, Play, Plus, Search, X } from 'lucide-react';
import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { RefObject } from 'react';
import { setSession, useEditor } from '../editor/store';
import type { Asset } from '../model/project';
import { formatTime } from '../model/timelineView';
import { cardPictureSrc, filteredAssets } from '../model/assets';
import { mediaCardDrag, writeDrag } from '../model/drag';
import { handleImportFile, handleRenameAsset, openAssetCard, useProbing } from '../services/library';
import { afterNextPaint } from '../services/afterPaint';

/** Cards drawn with the grid's first frame (more than the panel shows); the others follow once it is painted. */
const FIRST_FRAME_CARDS = 12;

/**
 * How many cards the grid draws now, and by how many ms the cards held back
 * from its first frame are late: `lateBy` holds that delay while they mount
 * and 0 otherwise, so that their entrance keeps its place in the sequence.
 */
function useCardsDrawn(): { limit: number; lateBy: RefObject<number> } {
  const [firstFrame, setFirstFrame] = useState<number | null>(() => performance.now());
  const lateBy = useRef(0);
  useEffect(() => {
    if (firstFrame === null) return;
    return afterNextPaint(() => {
      lateBy.current = performance.now() - firstFrame;
      setFirstFrame(null);
    });
  }, [firstFrame]);
  useLayoutEffect(() => {
    lateBy.current = 0;
  });
  return { limit: firstFrame === null ? Infinity : FIRST_FRAME_CARDS, lateBy };
}

export function MediaTab() {
  const assets = useEditor((s) => s.assets);
  const searchQuery = useEditor((s) => s.searchQuery);
  const selectedAssets = useEditor((s) => s.selectedAssets);
  const shown = filteredAssets(assets, searchQuery);
  const { limit, lateBy } = useCardsDrawn();

  return (
    <div data-testid="media-panel" className="hidden min-h-0 flex-1 flex-col lg:flex">
      <div className="shrink-0 px-4 pb-2 pt-4 text-[10px] font-bold uppercase tracking-widest text-zinc-500">Media Library</div>
      <div className="min-h-0 flex-1 overflow-y-auto px-4 pb-4">
        <button
          type="button"
          data-testid="import-media"
          onClick={() => void handleImportFile()}
          className="mb-3 flex aspect-video w-full flex-col items-center justify-center gap-2 rounded-xl border-2 border-dashed border-white/10 text-zinc-500 transition hover:border-cyan-500/50 hover:text-cyan-400"
        >
          <Plus size={24} />
          <span className="text-xs font-bold">Import Media</span>
        </button>

        <div className="relative mb-3 h-9">
          <Search
            size={14}
            className={`absolute left-3 top-1/2 -translate-y-1/2 ${searchQuery ? 'text-cyan-400' : 'text-zinc-500'}`}
          />
          <input
            data-testid="asset-search"
            value={searchQuery}
            onChange={(e) => setSession({ searchQuery: e.target.value })}
            placeholder="Search assets..."
            className="h-9 w-full rounded-lg border border-white/5 bg-white/5 pl-9 pr-8 text-xs text-zinc-200 outline-none focus:border-cyan-500/50"
          />
          <AnimatePresence>
            {searchQuery && (
              <motion.button
                type="button"
                data-testid="asset-search-clear"
                initial={{ opacity: 0 }}
                animate={{ opacity: 1 }}
                exit={{ opacity: 0 }}
                onClick={() => setSession({ searchQuery: '' })}
                className="absolute right-2 top-1/2 -translate-y-1/2 text-zinc-500 hover:text-white"
              >
                <X size={14} />
              </motion.button>
            )}
          </AnimatePresence>
        </div>

        <div data-testid="asset-grid" className="grid grid-cols-[repeat(auto-fill,minmax(150px,1fr))] gap-3">
          {shown.length === 0 ? (
            <div className="col-span-full flex flex-col items-center gap-2 py-8 text-xs text-zinc-600">
              <Search size={20} />
              No assets found_
            </div>
          ) : (
            shown
              .slice(0, limit)
              .map((asset, i) => (
                <AssetCard
                  key={asset.path}
                  asset={asset}
                  index={i}
                  lateBy={lateBy}
                  selected={selectedAssets.includes(asset.name)}
                />
              ))
          )}
        </div>
      </div>
    </div>
  );
}

const KIND_ICONS = { video: Play, audio: Music, image: ImageIcon } as const;

/** A card without a picture: a spinning ring while its file is probed, a still sign once the probe has ended without one. */
function NoPicture({ path }: { path: string }) {
  const probing = useProbing(path);
  return probing ? (
    <div data-testid="asset-spinner" className="flex h-full items-center justify-center">
      <div className="h-6 w-6 animate-spin rounded-full border-2 border-white/10 border-t-cyan-500" />
    </div>
  ) : (
    <div data-testid="asset-placeholder" className="flex h-full items-center justify-center text-zinc-600">
      <ImageOff size={24} />
    </div>
  );
}

/**
 * Fades a new card in, rising 20 px, each card 50 ms after the one before
 * (a card mounted `lateBy` ms late starts that much further on).
 * A native animation: a hundred cards cost the page nothing per frame.
 */
function useCardEntrance(ref: { current: HTMLDivElement | null }, index: number, lateBy: RefObject<number>) {
  const firstIndex = useRef(index);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || typeof el.animate !== 'function') return;
    el.animate([{ opacity: 0, transform: 'translateY(20px)' }, { opacity: 1, transform: 'none' }], {
      duration: 300,
      delay: firstIndex.current * 50 - lateBy.current,
      easing: 'ease-out',
      fill: 'backwards',
    });
  }, [ref, lateBy]);
}

interface AssetCardProps {
  asset: Asset;
  index: number;
  lateBy: RefObject<number>;
  selected: boolean;
}

const AssetCard = memo(function AssetCard({ asset, index, lateBy, selected }: AssetCardProps) {
  const [pictureFailed, setPictureFailed] = useState(false);
  const [text, setText] = useState(asset.name);
  const [lastName, setLastName] = useState(asset.name);
  if (lastName !== asset.name) {
    setLastName(asset.name);
    setText(asset.name);
  }
  const KindIcon = KIND_ICONS[asset.type as keyof typeof KIND_ICONS];
  const endEdit = () => void handleRenameAsset(asset.name, text);
  const cardRef = useRef<HTMLDivElement | null>(null);
  useCardEntrance(cardRef, index, lateBy);

  return (
    <div
      ref={cardRef}
      data-testid="asset-card"
      data-name={asset.name}
      data-type={asset.type}
      data-selected={selected ? 'true' : 'false'}
      draggable
      onDragStart={(e) => writeDrag(e.dataTransfer, mediaCardDrag(asset.name))}
      onClick={(e) => openAssetCard(asset, e.shiftKey || e.ctrlKey)}
      className={`group relative aspect-video cursor-pointer overflow-hidden rounded-lg border bg-zinc-900 ${
        selected ? 'border-cyan-500 bg-cyan-500/10' : 'border-white/5 hover:border-white/20'
      }`}
    >
      {asset.type === 'audio' ? (
        <div className="flex h-full items-center justify-center text-zinc-500">
          <Music size={32} />
        </div>
      ) : asset.thumbnailUrl ? (
        <img
          data-testid="asset-thumbnail"
          src={cardPictureSrc(asset.thumbnailUrl)}
          alt=""
          draggable={false}
          onLoad={() => setPictureFailed(false)}
          onError={() => setPictureFailed(true)}
          style={pictureFailed ? { display: 'none' } : undefined}
          className="h-full w-full object-cover transition-transform duration-300 group-hover:scale-110"
        />
      ) : (
        <NoPicture path={asset.path} />
      )}
      <div className="pointer-events-none absolute inset-0 bg-gradient-to-t from-black/80 via-transparent to-transparent" />
      {(asset.type === 'video' || asset.type === 'audio') && asset.duration !== 0 && (
        <div data-testid="asset-duration" className="absolute bottom-1.5 right-1.5 rounded bg-black/70 px-1.5 py-0.5 font-mono text-[9px] text-white">
          {formatTime(asset.duration)}
        </div>
      )}
      {KindIcon && (
        <div className="absolute left-1.5 top-1.5 text-white opacity-0 transition-opacity group-hover:opacity-100">
          <KindIcon size={10} />
        </div>
      )}
      <input
        data-testid="asset-name-input"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') e.currentTarget.blur();
          else if (e.key === 'Escape') {
            setText(asset.name);
            e.currentTarget.dataset.cancelled = 'true';
            e.currentTarget.blur();
          }
        }}
        onBlur={(e) => {
          if (e.currentTarget.dataset.cancelled === 'true') {
            delete e.currentTarget.dataset.cancelled;
            return;
          }
          endEdit();
        }}
        onDoubleClick={(e) => e.stopPropagation()}
        className="absolute bottom-1.5 left-1.5 w-[60%] truncate bg-transparent text-[10px] font-medium text-white opacity-0 outline-none transition-opacity focus:opacity-100 group-hover:opacity-100"
      />
    </div>
  );
});
