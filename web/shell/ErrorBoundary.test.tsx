// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
const broken = { now: true };

function Fragile({ value }: { value: unknown }) {
  if (broken.now) return <span>{(value as { name: string }).name.toUpperCase()}</span>;
  return <span data-testid="fragile">drawn</span>;
}

beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  broken.now = true;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.restoreAllMocks();
});

const q = (sel: string) => host.querySelector(sel);

describe('ErrorBoundary', () => {
  it('shows the fault in the failing area only, and draws the area again on "Try again"', () => {
    act(() =>
      root.render(
        <div>
          <ErrorBoundary area="Timeline" size={{ height: 300 }}>
            <Fragile value={{ name: null }} />
          </ErrorBoundary>
          <ErrorBoundary area="Inspector">
            <span data-testid="neighbour">inspector</span>
          </ErrorBoundary>
        </div>,
      ),
    );
    const panel = q('[data-testid=area-error]') as HTMLElement;
    expect(panel.dataset.area).toBe('Timeline');
    expect(panel.textContent).toContain('Timeline could not be shown');
    expect(panel.textContent).toMatch(/null/);
    expect(panel.style.height).toBe('300px');
    expect(q('[data-testid=neighbour]')?.textContent).toBe('inspector');

    broken.now = false;
    act(() => (q('[data-testid=area-retry]') as HTMLElement).click());
    expect(q('[data-testid=area-error]')).toBeNull();
    expect(q('[data-testid=fragile]')?.textContent).toBe('drawn');
  });
});
