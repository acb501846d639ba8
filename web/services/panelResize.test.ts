import { describe, expect, it } from 'vitest';
import { INSPECTOR_WIDTH, fittedPanelWidths, shownTimelineHeight, isResizingSidebar, isResizingSourceMonitor, resizedWidths } from './panelResize';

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

describe('widths fitted to the window', () => {
  const set = { sidebarWidth: 256, sourceMonitorWidth: 320 };
  // (the program monitor takes what is left, at least 120 px)
  it.each([
    [1920, INSPECTOR_WIDTH, 256, 320], // program monitor 1,044
    [996, INSPECTOR_WIDTH, 256, 320], // just room for all: 120
    [900, INSPECTOR_WIDTH, 256, 224], // the source monitor gives way first
    [876, INSPECTOR_WIDTH, 256, 200], // down to its minimum
    [800, INSPECTOR_WIDTH, 180, 200], // then the library
    [700, INSPECTOR_WIDTH, 180, 200], // both at their minimums
    [800, 0, 256, 320], // no inspector: room for all (program monitor 224)
    [640, 0, 256, 264],
  ])('%i px window, inspector %i px: library %i, source monitor %i', (win, inspector, side, source) => {
    expect(fittedPanelWidths(win, set, inspector)).toEqual({ sidebarWidth: side, sourceMonitorWidth: source });
  });

  it('leaves widths already below the minimums as they are', () => {
    expect(fittedPanelWidths(300, { sidebarWidth: 100, sourceMonitorWidth: 150 }, 0)).toEqual({ sidebarWidth: 100, sourceMonitorWidth: 150 });
  });
});

describe("the timeline's shown height", () => {
  // (the header takes 48 px; the monitors keep at least 72 px for their transport row)
  it.each([
    [300, 600, 300],
    [560, 720, 560], // dragged there in a 720 px window
    [560, 600, 480], // the same after the window shrank to 600 px
    [480, 600, 480],
    [560, 1080, 560],
  ])('%i px as set in a %i px window: %i px', (set, win, shown) => {
    expect(shownTimelineHeight(set, win)).toBe(shown);
  });
});
