// Typed view of the page API that the host injects as `window.__SHELL__`
// into every page load. Page code never touches the global directly: it goes
// through the small modules beside this file (core, dialog, event, window),
// which tests replace with mocks.

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

type MessageKind = 'info' | 'warning' | 'error';

interface MessageOptions {
  title?: string;
  kind?: MessageKind;
}

export interface DragDropPayload {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths: string[];
  position: { x: number; y: number };
}

export type Unlisten = () => void;

export interface ShellApi {
  invoke(cmd: string, args?: object): Promise<unknown>;
  convertFileSrc(path: string): string;
  listen(event: string, handler: (e: ShellEvent) => void): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<null>;
  open(options?: OpenDialogOptions): Promise<string | string[] | null>;
  save(options?: SaveDialogOptions): Promise<string | null>;
  message(message: string, options?: string | MessageOptions): Promise<null>;
  onDragDropEvent(handler: (e: { payload: DragDropPayload }) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __SHELL__?: ShellApi;
    // Called by the host before the window closes (awaited for a bounded time).
    __SHELL_BEFORE_CLOSE__?: () => Promise<void>;
  }
}

const NO_BRIDGE = 'The command bridge is not available';

// The injected API, or null when the page runs outside the host (for example
// a plain browser during development).
export function shellApi(): ShellApi | null {
  if (typeof window === 'undefined') return null;
  return window.__SHELL__ ?? null;
}

// Runs `use` with the injected API; rejects with NO_BRIDGE outside the host.
export function withShell<T>(use: (api: ShellApi) => Promise<T>): Promise<T> {
  const api = shellApi();
  return api ? use(api) : Promise.reject(NO_BRIDGE);
}
