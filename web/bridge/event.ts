// Events between the back end and the page.
import { NO_BRIDGE, shellApi } from './shell';
import type { ShellEvent, Unlisten } from './shell';

export type { ShellEvent, Unlisten };

// Subscribes to an event; resolves to the function that unsubscribes.
export function listen<T = unknown>(event: string, handler: (e: ShellEvent<T>) => void): Promise<Unlisten> {
  const api = shellApi();
  if (!api) return Promise.reject(NO_BRIDGE);
  return api.listen(event, handler as (e: ShellEvent) => void);
}

export function emit(event: string, payload?: unknown): Promise<null> {
  const api = shellApi();
  if (!api) return Promise.reject(NO_BRIDGE);
  return api.emit(event, payload);
}
