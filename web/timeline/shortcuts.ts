// The editor's keyboard shortcuts as a table: which named actions a key press
// asks for, given where the focus is. The window listener only measures the
// event and the focus and dispatches what this answers.
import { actionCall } from '../editor/actions';
import type { ActionCall } from '../editor/actions';

/** The parts of a key event the table looks at. */
export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/** Where the key press happens. */
export interface FocusState {
  /** The focus is in a text field, a number field, a text area or an editable element. */
  typing: boolean;
  /** The editor screen shows a loaded project. */
  editorLoaded: boolean;
  /** The pointer is over the source monitor (its own keys take Space). */
  overSourceMonitor: boolean;
}

export interface ShortcutMatch {
  actions: ActionCall[];
  /** Whether the browser's own action for the key is to be prevented. */
  preventDefault: boolean;
}

export const SNAP_KEY_TOAST = 'Magnetic Snap: ';

type Row = {
  test: (k: KeyPress, ctrlOrCmd: boolean) => boolean;
  action: ActionCall;
};

const call = actionCall;

const letter = (k: KeyPress, l: string) => k.key.toLowerCase() === l;

/** The editing shortcuts, in the order they act. */
const ROWS: Row[] = [
  { test: (k) => k.key === 'Delete' || k.key === 'Backspace', action: call('deleteSelection') },
  { test: (k, c) => c && k.key === 'Enter', action: call('handleExport') },
  { test: (k, c) => c && letter(k, 'z') && !k.shiftKey, action: call('undo') },
  { test: (k, c) => c && (letter(k, 'y') || (k.shiftKey && letter(k, 'z'))), action: call('redo') },
  { test: (k) => k.ctrlKey && letter(k, 't'), action: call('toggleSnap', { toastPrefix: SNAP_KEY_TOAST }) },
  { test: (k) => k.altKey && letter(k, 's'), action: call('splitAtPlayhead') },
  { test: (k, c) => c && letter(k, 'q'), action: call('splitAndSelect', { side: 'left' }) },
  { test: (k, c) => c && letter(k, 'w'), action: call('splitAndSelect', { side: 'right' }) },
  { test: (k, c) => c && letter(k, 'c'), action: call('copyClips') },
  { test: (k, c) => c && letter(k, 'v'), action: call('pasteClips') },
  { test: (k) => k.ctrlKey && k.code === 'Period', action: call('jumpToEdge', { direction: 1 }) },
  { test: (k) => k.ctrlKey && k.code === 'Comma', action: call('jumpToEdge', { direction: -1 }) },
  { test: (k) => k.altKey && k.code === 'Period', action: call('nudgeTime', { delta: 0.01 }) },
  { test: (k) => k.altKey && k.code === 'Comma', action: call('nudgeTime', { delta: -0.01 }) },
  { test: (k) => k.code === 'Space' || k.key === ' ', action: call('togglePlay') },
];

/**
 * The actions of the editing shortcuts for a key press. Nothing while typing
 * or while no project is loaded in the editor; Space is left to the source
 * monitor while the pointer is over it. Every matching row acts; all but
 * Delete/Backspace prevent the browser's own action.
 */
export function matchShortcuts(k: KeyPress, focus: FocusState): ShortcutMatch {
  if (focus.typing || !focus.editorLoaded) return { actions: [], preventDefault: false };
  const ctrlOrCmd = k.ctrlKey || k.metaKey;
  const actions: ActionCall[] = [];
  let preventDefault = false;
  ROWS.forEach((row, i) => {
    if (!row.test(k, ctrlOrCmd)) return;
    if (row.action.name === 'togglePlay' && focus.overSourceMonitor) return;
    actions.push(row.action);
    if (i > 0) preventDefault = true;
  });
  return { actions, preventDefault };
}

/** The zoom step of a key press (Ctrl or Cmd with "=" or "-"), acting while typing too; null for other keys. */
export function matchZoomKey(k: KeyPress): number | null {
  if (!(k.ctrlKey || k.metaKey)) return null;
  if (k.key === '=') return 10;
  if (k.key === '-') return -10;
  return null;
}

const NON_TEXT_INPUTS = new Set(['checkbox', 'radio', 'range', 'button', 'submit', 'reset', 'color', 'file', 'image', 'hidden']);

/** Whether an element takes typed text (a number field counts). */
export function isTypingTarget(el: { tagName?: string; type?: string; isContentEditable?: boolean } | null): boolean {
  if (!el || !el.tagName) return false;
  const tag = el.tagName.toUpperCase();
  if (tag === 'TEXTAREA') return true;
  if (tag === 'INPUT') return !NON_TEXT_INPUTS.has((el.type ?? 'text').toLowerCase());
  return !!el.isContentEditable;
}
