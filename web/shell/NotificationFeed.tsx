import { AnimatePresence, motion } from 'framer-motion';
import { BellOff, ExternalLink, X, Zap } from 'lucide-react';
import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from 'react';
import { invoke } from '../bridge/commands';
import { LAYERS } from '../styles/layers';
import {
  FEED_LINK_FALLBACK,
  SPOTLIGHT_DATE_KEY,
  isImportant,
  linkLabel,
  once,
  receiveNotifications,
  type FeedStart,
  type Notification,
} from '../services/notifications';
import { SpotlightModal } from './SpotlightModal';
import { storedItem, storedSettingsFolder, storeItem } from '../editor/settingsFolder';

export interface NotificationFeedHandle {
  toggle(): void;
}

export interface NotificationFeedProps {
  onNewNotifications(hasNew: boolean): void;
}

const readStoredDate = (): string | null => storedItem(SPOTLIGHT_DATE_KEY);

// When the storage cannot be written, the spotlight may show again on the next start.
const writeStoredDate = (date: string): void => storeItem(SPOTLIGHT_DATE_KEY, date);

// The announcements of this page's life: asked for once, however often the
// feed's effects run, since the back end marks what it returns as seen.
const startOfPage = once<FeedStart>(() =>
  receiveNotifications({
    getSettingsFolder: storedSettingsFolder,
    invoke,
    getStoredDate: readStoredDate,
    storeDate: writeStoredDate,
    now: () => new Date(),
    error: (...args) => console.error(...args),
  }),
);

// The announcements popover under the bell, and the day's spotlight.
export const NotificationFeed = forwardRef<NotificationFeedHandle, NotificationFeedProps>(function NotificationFeed(
  { onNewNotifications },
  ref,
) {
  const [notifications, setNotifications] = useState<Notification[]>([]);
  const [isFeedOpen, setIsFeedOpen] = useState(false);
  const [spotlightItems, setSpotlightItems] = useState<Notification[]>([]);
  const [showSpotlight, setShowSpotlight] = useState(false);
  const onNewRef = useRef(onNewNotifications);
  onNewRef.current = onNewNotifications;

  useImperativeHandle(ref, () => ({ toggle: () => setIsFeedOpen((open) => !open) }), []);

  useEffect(() => {
    let live = true;
    startOfPage().then(
      (start) => {
        if (!live) return;
        setNotifications(start.notifications);
        if (start.notifications.length > 0) onNewRef.current(true);
        if (start.spotlight.length > 0) {
          setSpotlightItems(start.spotlight);
          setShowSpotlight(true);
        }
      },
      (err) => console.error(err),
    );
    return () => {
      live = false;
    };
  }, []);

  const close = () => setIsFeedOpen(false);

  return (
    <>
      <AnimatePresence>
        {isFeedOpen && (
          <motion.div
            key="feed-backdrop"
            data-testid="feed-backdrop"
            className="fixed inset-0 bg-black/60 backdrop-blur-sm"
            style={{ zIndex: LAYERS.feedBackdrop }}
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0 }}
            onClick={close}
          />
        )}
        {isFeedOpen && (
          <motion.div
            key="feed-panel"
            data-testid="feed-panel"
            className="fixed right-6 top-16 w-[400px] overflow-hidden rounded-2xl border border-white/10 bg-zinc-950 shadow-2xl"
            style={{ zIndex: LAYERS.feedPanel }}
            initial={{ opacity: 0, x: 50, scale: 0.9 }}
            animate={{ opacity: 1, x: 0, scale: 1 }}
            exit={{ opacity: 0, x: 50, scale: 0.9 }}
          >
            <div className="flex items-center justify-between border-b border-white/5 px-4 py-3">
              <div className="flex items-center gap-3">
                <div className="flex h-7 w-7 items-center justify-center rounded-lg bg-cyan-500/10 text-cyan-400">
                  <Zap size={14} />
                </div>
                <span className="text-[10px] font-black uppercase tracking-widest text-zinc-400">System Feed</span>
              </div>
              <button
                data-testid="feed-close"
                onClick={close}
                className="rounded-md p-1 text-zinc-500 transition-colors hover:bg-white/5 hover:text-white"
              >
                <X size={18} />
              </button>
            </div>
            <div data-testid="feed-list" className="flex max-h-[60vh] flex-col gap-4 overflow-y-auto p-4">
              {notifications.length === 0 ? (
                <div data-testid="feed-empty" className="flex flex-col items-center gap-3 py-10 text-zinc-500 opacity-50">
                  <BellOff size={40} strokeWidth={1} />
                  <span className="font-mono text-[10px] uppercase tracking-[0.3em]">No incoming signals</span>
                </div>
              ) : (
                notifications.map((n) => <FeedCard key={n.key} item={n} />)
              )}
            </div>
            <div className="border-t border-white/5 px-4 py-2 text-center font-mono text-[7px] uppercase tracking-[0.4em] text-zinc-600">
              Reelmint // v.0.2 Beta
            </div>
          </motion.div>
        )}
      </AnimatePresence>
      <AnimatePresence>
        {showSpotlight && spotlightItems.length > 0 && (
          <SpotlightModal key="spotlight" notifications={spotlightItems} onClose={() => setShowSpotlight(false)} />
        )}
      </AnimatePresence>
    </>
  );
});

function FeedCard({ item }: { item: Notification }) {
  return (
    <motion.div
      data-testid="feed-card"
      className="group relative rounded-xl border border-white/5 bg-white/[0.02] p-4 transition-colors hover:border-cyan-500/30"
      initial={{ opacity: 0, y: 10 }}
      animate={{ opacity: 1, y: 0 }}
    >
      {isImportant(item) && (
        <span data-testid="feed-ping" className="absolute right-3 top-3 flex h-2 w-2">
          <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-cyan-400 opacity-75" />
          <span className="relative inline-flex h-2 w-2 rounded-full bg-cyan-500" />
        </span>
      )}
      {item.image && (
        <div className="relative mb-3 h-32 w-full overflow-hidden rounded-lg">
          <img
            data-testid="feed-image"
            src={item.image}
            alt=""
            className="h-full w-full scale-105 object-cover grayscale transition-all duration-700 group-hover:scale-100 group-hover:grayscale-0"
          />
          <div className="pointer-events-none absolute inset-0 bg-linear-to-t from-black/70 to-transparent" />
        </div>
      )}
      <h3 data-testid="feed-title" className="text-sm font-bold text-cyan-400 transition-colors group-hover:text-cyan-300">
        {item.title}
      </h3>
      <p data-testid="feed-description" className="mt-1 text-[11px] leading-relaxed text-zinc-400">
        {item.description}
      </p>
      {item.link && (
        <a
          data-testid="feed-link"
          href={item.link}
          target="_blank"
          rel="noreferrer noopener"
          className="mt-3 inline-flex items-center gap-1.5 text-[9px] font-black uppercase tracking-widest text-zinc-500 transition-colors hover:text-white"
        >
          {linkLabel(item, FEED_LINK_FALLBACK)}
          <ExternalLink size={10} />
        </a>
      )}
    </motion.div>
  );
}
