// Window-level events of the host: files dropped from the desktop.
import { withShell } from './shell';
import type { DragDropPayload, Unlisten } from './shell';

export type { DragDropPayload, Unlisten };

export function onDragDropEvent(handler: (e: { payload: DragDropPayload }) => void): Promise<Unlisten> {
  return withShell((api) => api.onDragDropEvent(handler));
}
