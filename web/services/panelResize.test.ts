import { describe, expect, it } from 'vitest';
import { isResizingSidebar, isResizingSourceMonitor, resizedWidths } from './panelResize';

describe('widths while an edge is dragged', () => {
  it.each([
    [300, 256, 200],
    [1000, 256, 600],
    [656, 256, 400],
    [100, 180, 200],
  ])('monitor edge at %i with a %i px library: %i', (x, side, w) => {
    isResizingSourceMonitor.current = true;
    try {
      expect(resizedWidths(x, side)).toEqual({ sourceMonitorWidth: w });
    } finally {
      isResizingSourceMonitor.current = false;
    }
  });

  it.each([
    [0, 180],
    [1900, 500],
    [300, 300],
  ])('library edge at %i: %i', (x, w) => {
    isResizingSidebar.current = true;
    try {
      expect(resizedWidths(x, 256)).toEqual({ sidebarWidth: w });
    } finally {
      isResizingSidebar.current = false;
    }
  });
});
