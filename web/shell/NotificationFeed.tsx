import { forwardRef, useImperativeHandle } from 'react';

export interface NotificationFeedHandle {
  toggle(): void;
}

export interface NotificationFeedProps {
  onNewNotifications(hasNew: boolean): void;
}

// Stand-in for the announcements feed: exposes its handle and draws nothing
// until the feed itself is built.
export const NotificationFeed = forwardRef<NotificationFeedHandle, NotificationFeedProps>(function NotificationFeed(
  _props,
  ref,
) {
  useImperativeHandle(ref, () => ({ toggle() {} }), []);
  return null;
});
