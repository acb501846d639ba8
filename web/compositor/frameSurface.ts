// Where export frames are drawn and turned into PNG: a renderer on a canvas
// of its own (never shown) and a 2D canvas. They are made once per page and
// reused by every export: the web engine keeps only a few WebGL contexts per
// page and silently drops the oldest past that, which could be the program
// monitor's.
//
// Frames are drawn into the renderer's own drawing buffer, as the monitor
// draws into its canvas: layers are blended on the encoded (sRGB) values
// there. An sRGB render target would blend in linear light instead, and a
// half-transparent layer would come out brighter than the monitor shows it.
import { SRGBColorSpace, WebGLRenderer } from 'three';
import type { Camera, Scene } from 'three';

/** What the frame loop needs of the surface (tests stand in for it). */
export interface FrameSurface {
  /** The renderer handed to the frame drawing. */
  readonly renderer: WebGLRenderer;
  /** Sizes everything to W × H and points the renderer at its drawing buffer. */
  begin(width: number, height: number): void;
  /** Points the renderer at its drawing buffer (before each frame). */
  target(): void;
  /** Renders the scene into the drawing buffer. */
  render(scene: Scene, camera: Camera): void;
  /** The drawn RGBA pixels, bottom row first (a buffer reused by the next call). */
  read(): Uint8Array;
  /** The drawn RGBA pixels, bottom row first, into `pixels` (W × H × 4 bytes). */
  readInto(pixels: Uint8Array): void;
  /** The top-down RGBA pixels as a PNG data URL. */
  encodePng(pixels: Uint8ClampedArray): string;
  /** Ends an export's use of the surface. */
  end(): void;
}

class WebGLFrameSurface implements FrameSurface {
  readonly renderer: WebGLRenderer;
  private readonly canvas: HTMLCanvasElement;
  private readonly ctx2d: CanvasRenderingContext2D;
  private pixels = new Uint8Array(0);
  private width = 1;
  private height = 1;

  constructor() {
    this.renderer = new WebGLRenderer({
      canvas: document.createElement('canvas'),
      antialias: false,
      alpha: false,
      powerPreference: 'high-performance',
      preserveDrawingBuffer: true,
    });
    this.renderer.setClearColor(0x000000, 1);
    this.renderer.outputColorSpace = SRGBColorSpace;
    this.canvas = document.createElement('canvas');
    const ctx = this.canvas.getContext('2d');
    if (!ctx) throw new Error('No 2D canvas context for the export frames');
    this.ctx2d = ctx;
  }

  begin(width: number, height: number): void {
    this.width = width;
    this.height = height;
    this.renderer.setPixelRatio(1);
    this.renderer.setSize(width, height, false);
    this.canvas.width = width;
    this.canvas.height = height;
    if (this.pixels.length !== width * height * 4) this.pixels = new Uint8Array(width * height * 4);
    this.target();
  }

  target(): void {
    this.renderer.setRenderTarget(null);
  }

  render(scene: Scene, camera: Camera): void {
    this.target();
    this.renderer.render(scene, camera);
  }

  read(): Uint8Array {
    this.readInto(this.pixels);
    return this.pixels;
  }

  readInto(pixels: Uint8Array): void {
    // The drawing buffer is preserved, so it still holds the last frame drawn.
    this.target();
    const gl = this.renderer.getContext();
    gl.readPixels(0, 0, this.width, this.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  }

  encodePng(pixels: Uint8ClampedArray): string {
    this.ctx2d.putImageData(new ImageData(pixels as Uint8ClampedArray<ArrayBuffer>, this.width, this.height), 0, 0);
    return this.canvas.toDataURL('image/png');
  }

  end(): void {
    this.target();
  }
}

let shared: FrameSurface | null = null;

/** The page's one export surface, made on first use. */
export function sharedFrameSurface(): FrameSurface {
  shared ??= new WebGLFrameSurface();
  return shared;
}
