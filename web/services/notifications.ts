// Announcements: reading the list the back end returns, the once-a-day
// spotlight, and the checks on the addresses an announcement brings.
import type { Invoke } from '../bridge/commands';

export interface Notification {
  // Unique within one list; the list key (ids may repeat in a list).
  key: string;
  id: string;
  title: string;
  type_: string | null;
  description: string;
  // Only addresses that passed safeImage / safeLink; null otherwise.
  image: string | null;
  link: string | null;
  link_text: string | null;
}

export const SPOTLIGHT_DATE_KEY = 'reelmint_spotlight_date';
export const NOTIFICATION_ERROR = 'ReelMint Notification Error:';
export const FEED_LINK_FALLBACK = 'Access';
export const SPOTLIGHT_LINK_FALLBACK = 'View Details';

export function isImportant(n: { type_: string | null }): boolean {
  return n.type_ === 'update' || n.type_ === 'urgent';
}

// The word on the spotlight's pill.
export function spotlightPill(n: { type_: string | null }): 'Update' | 'Urgent' {
  return n.type_ === 'update' ? 'Update' : 'Urgent';
}

// The calendar day in UTC, as the first ten characters of the ISO form.
export function utcDay(now: Date): string {
  return now.toISOString().slice(0, 10);
}

// A link target the page will render: absolute http or https only.
export function safeLink(value: unknown): string | null {
  if (typeof value !== 'string' || value.trim() === '') return null;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return null;
  }
  return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
}

const DATA_IMAGE = /^data:image\/[a-z0-9.+-]+[;,]/i;

// A picture address the page will load: http, https or an inline image.
export function safeImage(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const trimmed = value.trim();
  if (DATA_IMAGE.test(trimmed)) return trimmed;
  return safeLink(trimmed);
}

// The label of an announcement's link: its own text, else the fallback.
export function linkLabel(n: { link_text: string | null }, fallback: string): string {
  return n.link_text ? n.link_text : fallback;
}

function text(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

// Reads whatever the back end answered as a list of announcements, keeping
// every entry that has something to show (a title or a description); fields
// of the wrong kind count as absent. Anything that is not a list is empty.
export function parseNotifications(value: unknown): Notification[] {
  if (!Array.isArray(value)) return [];
  const out: Notification[] = [];
  value.forEach((entry, index) => {
    if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) return;
    const r = entry as Record<string, unknown>;
    const title = text(r.title);
    const description = text(r.description);
    if (!title && !description) return;
    const id = typeof r.id === 'string' ? r.id : typeof r.id === 'number' ? String(r.id) : '';
    const link = safeLink(r.link);
    out.push({
      key: index + ':' + id,
      id,
      title: title ?? '',
      type_: text(r.type_),
      description: description ?? '',
      image: safeImage(r.image),
      link,
      link_text: link ? text(r.link_text) : null,
    });
  });
  return out;
}

export interface SpotlightPlan {
  show: boolean;
  items: Notification[];
  // The date to write under SPOTLIGHT_DATE_KEY; null: write nothing.
  dateToStore: string | null;
}

// Whether the spotlight shows at this start: once per UTC day, and only
// when there is something important to show.
export function planSpotlight(storedDate: string | null, list: Notification[], today: string): SpotlightPlan {
  if (storedDate === today) return { show: false, items: [], dateToStore: null };
  const items = list.filter(isImportant);
  if (items.length === 0) return { show: false, items: [], dateToStore: null };
  return { show: true, items, dateToStore: today };
}

export interface FeedStart {
  notifications: Notification[];
  spotlight: Notification[];
}

export interface ReceiveDeps {
  getSettingsFolder(): string | null;
  invoke: Invoke;
  getStoredDate(): string | null;
  storeDate(date: string): void;
  now(): Date;
  error(...args: unknown[]): void;
}

// What the feed shows at start: asks the back end (when a settings folder is
// known), and decides and records the day's spotlight.
export async function receiveNotifications(deps: ReceiveDeps): Promise<FeedStart> {
  const empty: FeedStart = { notifications: [], spotlight: [] };
  const folder = deps.getSettingsFolder();
  if (!folder) return empty;
  let answer: unknown;
  try {
    answer = await deps.invoke('check_notifications', { settingsPath: folder });
  } catch (err) {
    deps.error(NOTIFICATION_ERROR, err);
    return empty;
  }
  const notifications = parseNotifications(answer);
  const plan = planSpotlight(deps.getStoredDate(), notifications, utcDay(deps.now()));
  if (plan.dateToStore) deps.storeDate(plan.dateToStore);
  return { notifications, spotlight: plan.items };
}

// Runs `fn` the first time the result is asked for and hands every later
// caller the same promise.
export function once<T>(fn: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | null = null;
  return () => (pending ??= fn());
}
