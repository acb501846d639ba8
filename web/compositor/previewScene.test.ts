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
    setSize() {}
    setPixelRatio() {}
    setRenderTarget() {}
    dispose() {}
    forceContextLoss() {}
  }
  return { ...three, WebGLRenderer: FakeRenderer };
});

const { setupMonitorRenderer } = await import('./previewScene');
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
