import { afterEach, describe, expect, it, vi } from 'vitest';

// The options each renderer was made with.
const made: Record<string, unknown>[] = [];
vi.mock('three', async (original) => {
  const three = await original<typeof import('three')>();
  class FakeRenderer {
    domElement: unknown;
    outputColorSpace = '';
    constructor(options: Record<string, unknown>) {
      made.push(options);
      this.domElement = options.canvas;
    }
    setClearColor() {}
    setSize(width: number, height: number) {
      Object.assign(this.domElement as object, { width, height });
    }
    setPixelRatio() {}
    setRenderTarget() {}
    dispose() {}
    forceContextLoss() {}
  }
  return { ...three, WebGLRenderer: FakeRenderer };
});

const { bufferResizedRef, monitorBufferSize, releaseMonitorRenderer, resizeMonitor, setupMonitorRenderer } = await import('./previewScene');
const { sharedFrameSurface } = await import('./frameSurface');

afterEach(() => vi.unstubAllGlobals());

describe('the monitor renderer', () => {
  it('is made with the drawing options of the export surface, so that both draw the same pixels', () => {
    vi.stubGlobal('document', { createElement: () => ({ getContext: () => ({}) }) });
    vi.spyOn(console, 'log').mockImplementation(() => {});
    setupMonitorRenderer({} as HTMLCanvasElement, 1920, 1080);
    sharedFrameSurface();
    const [monitor, surface] = made;
    expect(monitor.antialias).toBe(surface.antialias);
  });
});

describe('monitorBufferSize', () => {
  it.each([
    ['shown smaller than the project', { width: 480, height: 270 }, 1, 1920, 1080, { width: 480, height: 270 }],
    ['on a screen of two device pixels per CSS pixel', { width: 480, height: 270 }, 2, 1920, 1080, { width: 960, height: 540 }],
    ['shown larger than the project: never above its size', { width: 1600, height: 900 }, 2, 1920, 1080, { width: 1920, height: 1080 }],
    ['a box a pixel off the frame\'s proportions covers it whole', { width: 403, height: 226 }, 1, 1920, 1080, { width: 403, height: 227 }],
    ['a portrait project', { width: 270, height: 480 }, 1.5, 1080, 1920, { width: 405, height: 720 }],
    ['not shown: the project size', { width: 0, height: 0 }, 1, 1920, 1080, { width: 1920, height: 1080 }],
    ['shown a fraction of a pixel: at least one pixel', { width: 0.1, height: 0.1 }, 1, 1920, 1080, { width: 1, height: 1 }],
  ])('%s', (_what, shown, ratio, W, H, want) => {
    expect(monitorBufferSize(shown, ratio, W, H)).toEqual(want);
  });
});

describe('the monitor\'s drawing buffer', () => {
  it('takes the size the canvas is shown at, follows it and the project size, and says when it changed', () => {
    let resized: (() => void) | null = null;
    const watched: unknown[] = [];
    vi.stubGlobal('devicePixelRatio', 1);
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(cb: () => void) {
          resized = cb;
        }
        observe(target: unknown) {
          watched.push(target);
        }
        disconnect() {
          watched.length = 0;
        }
      },
    );
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const told = vi.fn();
    bufferResizedRef.current = told;
    const canvas = { clientWidth: 640, clientHeight: 360, width: 300, height: 150 };
    setupMonitorRenderer(canvas as unknown as HTMLCanvasElement, 1920, 1080);
    expect([canvas.width, canvas.height, watched]).toEqual([640, 360, [canvas]]);
    Object.assign(canvas, { clientWidth: 960, clientHeight: 540 });
    resized!();
    expect([canvas.width, canvas.height]).toEqual([960, 540]);
    resized!(); // the same size again: nothing to do
    expect(told).toHaveBeenCalledTimes(2);
    resizeMonitor(640, 360);
    expect([canvas.width, canvas.height, told.mock.calls.length]).toEqual([640, 360, 3]);
    bufferResizedRef.current = null;
    vi.useFakeTimers();
    try {
      releaseMonitorRenderer();
      vi.runAllTimers();
      expect(watched).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });
});
