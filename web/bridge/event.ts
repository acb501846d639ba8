// Events between the back end and the page.
import { withShell } from './shell';
import type { ShellEvent, Unlisten } from './shell';

export type { ShellEvent, Unlisten };

// Subscribes to an event; resolves to the function that unsubscribes.
export function listen<T = unknown>(event: string, handler: (e: ShellEvent<T>) => void): Promise<Unlisten> {
  return withShell((api) => api.listen(event, handler as (e: ShellEvent) => void));
}
