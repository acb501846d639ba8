// Window-level events of the host: files dropped from the desktop.
import { NO_BRIDGE, shellApi } from './shell';
import type { DragDropPayload, Unlisten } from './shell';

export type { DragDropPayload, Unlisten };

export function onDragDropEvent(handler: (e: { payload: DragDropPayload }) => void): Promise<Unlisten> {
  const api = shellApi();
  if (!api) return Promise.reject(NO_BRIDGE);
  return api.onDragDropEvent(handler);
}
