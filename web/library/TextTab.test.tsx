// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { editorStore, initialEditorState } from '../editor/store';
import { folderLeafName, targetFolder } from '../model/settingsPaths';
import { TextTab } from './TextTab';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The catalogue of cloud fonts is empty.
vi.mock('../bridge/commands', () => ({ invoke: vi.fn(async () => ({ fonts: [] })) }));

let root: Root;
let host: HTMLElement;

beforeEach(() => {
  editorStore.setState({ ...initialEditorState(), availableFonts: [] });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.restoreAllMocks();
});

describe('the Text tab without any font', () => {
  it('names the fonts folder inside the settings folder the program makes', async () => {
    await act(async () => {
      root.render(<TextTab cloudFonts={[]} setCloudFonts={() => {}} progress={{}} setProgress={() => {}} />);
    });
    const hint = host.querySelector('[data-testid=fonts-empty]')?.textContent ?? '';
    // The folder a chosen location stands for ends with this name; its fonts go in "fonts" inside it.
    const settingsFolder = targetFolder('settings', '/home/someone');
    expect(settingsFolder.endsWith('/' + folderLeafName('settings'))).toBe(true);
    expect(hint).toContain(`subfolder fonts in ${folderLeafName('settings')} `);
    expect(folderLeafName('settings')).toBe('reelmint_settings');
  });
});
