// Native file dialogs and the page's message boxes.
import { withShell } from './shell';
import type { OpenDialogOptions, SaveDialogOptions } from './shell';

export type { SaveDialogOptions };

// The native open dialog: a path, a list of paths (multiple), or null when
// the user cancels.
export function open(options?: OpenDialogOptions): Promise<string | string[] | null> {
  return withShell((api) => api.open(options));
}

// The native save dialog: the chosen path or null.
export function save(options?: SaveDialogOptions): Promise<string | null> {
  return withShell((api) => api.save(options));
}

// The web view's own alert box (modal; returns when dismissed).
export function alertBox(text: string): void {
  window.alert(text);
}

// The web view's own confirmation box: true when the user agrees.
export function confirmBox(text: string): boolean {
  return window.confirm(text);
}
