import { describe, expect, it } from 'vitest';
import { SNAP_KEY_TOAST, isTypingTarget, matchShortcuts, matchZoomKey } from './shortcuts';
import type { FocusState, KeyPress } from './shortcuts';

const CODES: Record<string, string> = { '.': 'Period', ',': 'Comma', ' ': 'Space', '=': 'Equal', '-': 'Minus' };

/** A key press from a short text: "ctrl+shift+z", "alt+.", "meta+y", "Delete". */
function press(text: string): KeyPress {
  const parts = text.split('+');
  const key = parts.pop() === '' ? '+' : text.slice(text.lastIndexOf('+') + 1);
  const mods = new Set(parts);
  const code = CODES[key] ?? (key.length === 1 ? `Key${key.toUpperCase()}` : key);
  return { key, code, ctrlKey: mods.has('ctrl'), metaKey: mods.has('meta'), shiftKey: mods.has('shift'), altKey: mods.has('alt') };
}

const editing: FocusState = { typing: false, editorLoaded: true, overSourceMonitor: false };

describe('shortcut table', () => {
  it.each([
    // keys, actions, prevent default
    ['Delete', ['deleteSelection'], false],
    ['Backspace', ['deleteSelection'], false],
    ['ctrl+Enter', ['handleExport'], true],
    ['meta+Enter', ['handleExport'], true],
    ['ctrl+z', ['undo'], true],
    ['ctrl+Z', ['undo'], true],
    ['meta+z', ['undo'], true],
    ['ctrl+shift+Z', ['redo'], true],
    ['ctrl+y', ['redo'], true],
    ['meta+Y', ['redo'], true],
    ['ctrl+t', ['toggleSnap'], true],
    ['meta+t', [], false], // Ctrl only
    ['alt+s', ['splitAtPlayhead'], true],
    ['alt+S', ['splitAtPlayhead'], true],
    ['ctrl+q', ['splitAndSelect'], true],
    ['ctrl+w', ['splitAndSelect'], true],
    ['ctrl+c', ['copyClips'], true],
    ['meta+v', ['pasteClips'], true],
    ['ctrl+.', ['jumpToEdge'], true],
    ['ctrl+,', ['jumpToEdge'], true],
    ['alt+.', ['nudgeTime'], true],
    ['alt+,', ['nudgeTime'], true],
    [' ', ['togglePlay'], true],
    ['z', [], false],
    ['s', [], false],
    ['ctrl+=', [], false], // zoom keys live on their own listener
  ])('%s -> %j', (keys, names, prevent) => {
    const m = matchShortcuts(press(keys), editing);
    expect(m.actions.map((a) => a.name)).toEqual(names);
    expect(m.preventDefault).toBe(prevent);
  });

  it.each([
    ['ctrl+q', { side: 'left' }],
    ['ctrl+w', { side: 'right' }],
    ['ctrl+.', { direction: 1 }],
    ['ctrl+,', { direction: -1 }],
    ['alt+.', { delta: 0.01 }],
    ['alt+,', { delta: -0.01 }],
    ['ctrl+t', { toastPrefix: SNAP_KEY_TOAST }],
    ['ctrl+z', undefined],
  ])('%s passes %j', (keys, args) => {
    expect(matchShortcuts(press(keys), editing).actions[0].args).toEqual(args);
  });

  it('Ctrl+Alt+. matches both rows, in table order', () => {
    expect(matchShortcuts(press('ctrl+alt+.'), editing).actions.map((a) => a.name)).toEqual(['jumpToEdge', 'nudgeTime']);
  });

  it.each([
    ['typing in a field', { ...editing, typing: true }, 'Delete'],
    ['typing in a field', { ...editing, typing: true }, 'ctrl+z'],
    ['on the project manager', { ...editing, editorLoaded: false }, 'Delete'],
    ['on the project manager', { ...editing, editorLoaded: false }, 'ctrl+v'],
    ['over the source monitor', { ...editing, overSourceMonitor: true }, ' '],
  ])('nothing acts %s (%s)', (_, focus, keys) => {
    expect(matchShortcuts(press(keys), focus)).toEqual({ actions: [], preventDefault: false });
  });

  it('over the source monitor other keys still act', () => {
    expect(matchShortcuts(press('ctrl+z'), { ...editing, overSourceMonitor: true }).actions.map((a) => a.name)).toEqual(['undo']);
  });
});

describe('zoom keys', () => {
  it.each([
    ['ctrl+=', 10],
    ['meta+=', 10],
    ['ctrl+-', -10],
    ['=', null],
    ['alt+-', null],
    ['ctrl+z', null],
  ])('%s -> %s', (keys, step) => {
    expect(matchZoomKey(press(keys))).toBe(step);
  });
});

describe('typing targets', () => {
  it.each([
    [{ tagName: 'INPUT', type: 'text' }, true],
    [{ tagName: 'INPUT', type: 'number' }, true],
    [{ tagName: 'INPUT', type: 'search' }, true],
    [{ tagName: 'input' }, true],
    [{ tagName: 'INPUT', type: 'range' }, false],
    [{ tagName: 'INPUT', type: 'checkbox' }, false],
    [{ tagName: 'TEXTAREA' }, true],
    [{ tagName: 'DIV', isContentEditable: true }, true],
    [{ tagName: 'DIV', isContentEditable: false }, false],
    [{ tagName: 'BUTTON' }, false],
    [null, false],
  ])('%j: %s', (el, typing) => {
    expect(isTypingTarget(el)).toBe(typing);
  });
});
