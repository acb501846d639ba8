import { describe, expect, it } from 'vitest';
import {
  AdditiveBlending,
  CustomBlending,
  Group,
  Mesh,
  MeshBasicMaterial,
  MultiplyBlending,
  NormalBlending,
  OneFactor,
  OneMinusSrcColorFactor,
  PlaneGeometry,
  Scene,
  Texture,
} from 'three';
import type { WebGLRenderer } from 'three';
import { forwardingInvoke } from '../bridge/commands';
import { getInterpolatedValueWithFades } from '../model/keyframes';
import type { Clip, ClipEffect } from '../model/types';
import { LayerCompositor, applyBlending, setMap } from './compositor';
import type { CompositorDeps } from './compositor';
import { clip } from '../model/testClips';
import type { LayerFrame, RenderContext } from './types';

const img = (width = 1920, height = 1080) => ({ width, height }) as unknown as LayerFrame['img'];

interface Drawn {
  fills: string[];
  texts: [string, number, number][];
  font: string;
  shadowBlur: number;
}

function fakeCanvas(withContext = true) {
  const drawn: Drawn = { fills: [], texts: [], font: '', shadowBlur: 0 };
  const ctx = {
    fillStyle: '',
    set font(f: string) {
      drawn.font = f;
    },
    set shadowBlur(b: number) {
      drawn.shadowBlur = b;
    },
    fillRect() {
      drawn.fills.push(this.fillStyle);
    },
    fillText(text: string, x: number, y: number) {
      drawn.texts.push([text, x, y]);
    },
  };
  const canvas = { width: 0, height: 0, getContext: () => (withContext ? ctx : null) } as unknown as HTMLCanvasElement;
  return { canvas, drawn };
}

function setup(deps: Partial<CompositorDeps> = {}) {
  const scene = new Scene();
  const groups = new Map<string, Group>();
  const overlays: number[] = [];
  const canvases: ReturnType<typeof fakeCanvas>[] = [];
  const context = (time: number, extra: Partial<RenderContext> = {}): RenderContext => ({
    time,
    projectConfig: { width: 1920, height: 1080 },
    currentProjectPath: '/p',
    sceneRef: { current: scene },
    rendererRef: { current: {} as WebGLRenderer },
    cameraRef: { current: null },
    topClips: { current: [] },
    groupsRef: { current: groups },
    getInterpolatedValueWithFades: getInterpolatedValueWithFades as RenderContext['getInterpolatedValueWithFades'],
    invoke: forwardingInvoke(async () => ''),
    settingsFolder: '/s',
    topAudios: [],
    isPlaying: false,
    random: () => 0.25,
    ...extra,
  });
  const fullDeps: CompositorDeps = {
    createCanvas: () => {
      const c = fakeCanvas();
      canvases.push(c);
      return c.canvas;
    },
    updateEffectOverlay: async (_i, _s, _n, _m, t) => {
      overlays.push(t);
    },
    ...deps,
  };
  const run = (frames: LayerFrame[], t = 1, extra: Partial<RenderContext> = {}) =>
    LayerCompositor(frames, context(t, extra), fullDeps);
  return { scene, groups, run, overlays, canvases };
}

const frame = (c: Clip, picture: LayerFrame['img'] = img()): LayerFrame => ({ id: c.id, img: c.type === 'text' ? null : picture, clip: c });
const planeOf = (g: Group) => g.children[0] as Mesh<PlaneGeometry, MeshBasicMaterial>;
const fx = (name: string, p: Partial<ClipEffect> = {}): ClipEffect => ({ id: name, name, category: 'video', instanceId: name, ...p });

describe('LayerCompositor', () => {
  it('does nothing without a renderer', () => {
    const { run, scene } = setup();
    run([frame(clip())], 1, { rendererRef: { current: null } });
    expect(scene.children).toHaveLength(0);
  });

  it('makes one group per layer, stacked bottom first, with the size rule and placement', () => {
    const { run, groups, scene } = setup();
    const bottom = clip({ id: 'b', dimensions: { x: 1280, y: 720 } });
    const top = clip({ id: 't', name: 'p.png', dimensions: { x: 1080, y: 1080 }, keyframes: { position: [{ id: 'k', time: 0, value: { x: 100, y: 50 } }] } });
    run([frame(bottom), frame(top, img(1080, 1080))]);
    expect(scene.children).toHaveLength(2);
    const gb = groups.get('b')!;
    const gt = groups.get('t')!;
    expect(planeOf(gb).scale.toArray()).toEqual([1920, 1080, 1]);
    expect(gb.position.toArray()).toEqual([960, -540, 0]);
    expect(planeOf(gt).scale.toArray()).toEqual([1080, 1080, 1]);
    expect(gt.position.x).toBe(1060);
    expect(gt.position.y).toBe(-590);
    expect(gt.position.z).toBeCloseTo(0.1);
    const m = planeOf(gt).material;
    expect(m.transparent && m.depthWrite === false && m.side === 2).toBe(true);
    expect(planeOf(gt).rotation.order).toBe('YXZ');
  });

  it('an empty frame list removes every group and releases textures, materials and geometries', () => {
    const { run, groups, scene } = setup();
    const c = clip({ effects: [fx('blur', { intensity: 10 })] });
    run([frame(c)]);
    const g = groups.get(c.id)!;
    const plane = planeOf(g);
    const map = plane.material.map!;
    const released = { map: 0, material: 0, geometry: 0 };
    map.addEventListener('dispose', () => released.map++);
    plane.material.addEventListener('dispose', () => released.material++);
    plane.geometry.addEventListener('dispose', () => released.geometry++);
    run([]);
    expect(scene.children).toHaveLength(0);
    expect(groups.size).toBe(0);
    expect(released).toEqual({ map: 1, material: 1, geometry: 1 });
    expect(plane.material.map).toBeNull();
  });

  it('replaces the texture every call, releasing the old one and clearing nothing it needs', () => {
    const { run, groups } = setup();
    const c = clip();
    run([frame(c)]);
    const m = planeOf(groups.get(c.id)!).material;
    const first = m.map!;
    let disposed = false;
    first.addEventListener('dispose', () => (disposed = true));
    run([frame(c)]);
    expect(disposed).toBe(true);
    expect(m.map).not.toBe(first);
    expect(m.map).toBeInstanceOf(Texture);
  });

  it('layers of one picture share one texture, kept while drawn again and released with its last layer', () => {
    const { run, groups } = setup();
    const [a, b] = [clip({ id: 'a' }), clip({ id: 'b' })];
    const pic = img();
    run([frame(a, pic), frame(b, pic)]);
    const tex = planeOf(groups.get('a')!).material.map!;
    expect(planeOf(groups.get('b')!).material.map).toBe(tex);
    let disposed = 0;
    tex.addEventListener('dispose', () => disposed++);
    run([frame(a, pic), frame(b, pic)]);
    expect(planeOf(groups.get('a')!).material.map).toBe(tex);
    run([frame(a, pic)]);
    expect(disposed).toBe(0);
    run([frame(a, img())]);
    expect(disposed).toBe(1);
  });

  it('a picture drawn near its own size has no mipmaps; zoomed out past half its size it gets them', () => {
    const { run, groups } = setup();
    const zoom = (value: number) => ({ zoom: [{ id: 'z', time: 0, value }] });
    const c = clip({ dimensions: { x: 1920, y: 1080 } });
    const pic = img();
    run([frame(c, pic)]);
    const map = planeOf(groups.get(c.id)!).material.map!;
    expect(map.generateMipmaps).toBe(false);
    run([frame({ ...c, keyframes: zoom(0.25) }, pic)]);
    expect(planeOf(groups.get(c.id)!).material.map).toBe(map);
    expect(map.generateMipmaps).toBe(true);
    const text = clip({ id: 'txt', type: 'text', name: 'hi' });
    run([frame(text)]);
    expect(planeOf(groups.get('txt')!).material.map!.generateMipmaps).toBe(false);
  });

  it('a text raster given up empties its canvas', () => {
    const { run, canvases } = setup();
    const c = clip({ id: 'txt', type: 'text', name: 'hi' });
    run([frame(c)]);
    run([frame(c)]);
    expect(canvases.map((k) => [k.canvas.width, k.canvas.height])).toEqual([[0, 0], [1024, 256]]);
  });

  it('keeps the group of a clip drawn again and removes only the one gone', () => {
    const { run, groups } = setup();
    const a = clip({ id: 'a' });
    const b = clip({ id: 'b' });
    run([frame(a), frame(b)]);
    const ga = groups.get('a');
    run([frame(a)]);
    expect(groups.get('a')).toBe(ga);
    expect(groups.has('b')).toBe(false);
  });

  it.each([
    ['Screen', CustomBlending],
    ['add', AdditiveBlending],
    ['multiply', MultiplyBlending],
    ['overlay', NormalBlending],
    [undefined, NormalBlending],
  ])('blend mode %s', (mode, blending) => {
    const { run, groups } = setup();
    const c = clip({ blendmode: mode as Clip['blendmode'] });
    run([frame(c)]);
    const m = planeOf(groups.get(c.id)!).material;
    expect(m.blending).toBe(blending);
    expect(m.premultipliedAlpha).toBe(mode === 'multiply');
    if (mode === 'Screen') expect([m.blendSrc, m.blendDst, m.blendSrcAlpha, m.blendDstAlpha]).toEqual([OneFactor, OneMinusSrcColorFactor, OneFactor, OneMinusSrcColorFactor]);
  });

  it('a change of blend mode takes effect at once and flags the material', () => {
    const { run, groups } = setup();
    const c = clip({ blendmode: 'multiply' });
    run([frame(c)]);
    const m = planeOf(groups.get(c.id)!).material;
    const v = m.version;
    run([frame({ ...c, blendmode: 'normal' })]);
    expect(m.blending).toBe(NormalBlending);
    expect(m.premultipliedAlpha).toBe(false);
    expect(m.version).toBeGreaterThan(v);
  });

  it('opacity follows keys and fades', () => {
    const { run, groups } = setup();
    const c = clip({ fadeout: 2, duration: 10 });
    run([frame(c)], 9);
    expect(planeOf(groups.get(c.id)!).material.opacity).toBeCloseTo(0.5);
  });

  it('rasterises a text clip on a canvas and draws it at W × H/4', () => {
    const { run, groups, canvases } = setup();
    const c = clip({ id: 'txt', type: 'text', name: 'one\ntwo', font: 'Inter', font_size: 14, font_bgcolor: '#000000' });
    run([frame(c)]);
    const plane = planeOf(groups.get('txt')!);
    expect(plane.scale.toArray()).toEqual([1920, 270, 1]);
    const { canvas, drawn } = canvases[0];
    expect([canvas.width, canvas.height]).toEqual([1024, 256]);
    expect(drawn.font).toBe('56px "Inter"');
    expect(drawn.fills).toEqual(['#000000']);
    expect(drawn.texts.map((t) => t[0])).toEqual(['one', 'two']);
    expect(plane.material.map?.image).toBe(canvas);
  });

  it('without a 2D context a text layer has no texture, and effects needing one do nothing', () => {
    const { run, groups } = setup({ createCanvas: () => fakeCanvas(false).canvas });
    const c = clip({ type: 'text', name: 'x', effects: [fx('chromatic_aberration', { intensity: 50 }), fx('blur', { intensity: 5 })] });
    run([frame(c)]);
    const g = groups.get(c.id)!;
    expect(planeOf(g).material.map).toBeNull();
    expect(g.children).toHaveLength(1);
  });

  it('a plane first drawn without a map is flagged when the map arrives', () => {
    const m = new MeshBasicMaterial();
    const v = m.version;
    setMap(m, new Texture());
    expect(m.version).toBe(v + 1);
    setMap(m, new Texture());
    expect(m.version).toBe(v + 1); // a map replaced by a map: same shader
    setMap(m, null);
    expect(m.version).toBe(v + 2);
    applyBlending(m, 'normal');
    expect(m.version).toBe(v + 2);
    applyBlending(m, 'add');
    expect(m.version).toBe(v + 3);
  });

  it('camera shake moves the group by 192 px at 0.25 s', () => {
    const { run, groups } = setup();
    const c = clip({ effects: [fx('camera_shake', { hIntensity: 10, vIntensity: 5, frequency: 1 })] });
    run([frame(c)], 0.25);
    const g = groups.get(c.id)!;
    expect(g.position.x).toBeCloseTo(960 + 192);
    expect(g.position.y).toBeCloseTo(-540);
  });

  it('chromatic aberration: two tinted additive copies sharing the plane, hidden when removed', () => {
    const { run, groups } = setup();
    const c = clip({ effects: [fx('chromatic_aberration', { intensity: 50 })] });
    run([frame(c)]);
    const g = groups.get(c.id)!;
    const red = g.getObjectByName('effect_ca_red') as Mesh<PlaneGeometry, MeshBasicMaterial>;
    const blue = g.getObjectByName('effect_ca_blue') as Mesh<PlaneGeometry, MeshBasicMaterial>;
    expect(red.position.x).toBe(-10);
    expect(blue.position.x).toBe(10);
    expect(red.geometry).toBe(planeOf(g).geometry);
    expect(red.material.map).toBe(planeOf(g).material.map);
    expect(red.material.blending).toBe(AdditiveBlending);
    expect(red.material.color.toArray()).toEqual([1, 0, 0]);
    run([frame({ ...c, effects: [] })]);
    expect(red.visible || blue.visible).toBe(false);
    expect(g.getObjectByName('effect_ca_red')).toBe(red); // kept, hidden
  });

  it('blur: 64 copies trailing right, up to 5 × intensity', () => {
    const { run, groups } = setup();
    const c = clip({ effects: [fx('blur', { intensity: 100 })] });
    run([frame(c)]);
    const g = groups.get(c.id)!;
    const last = g.getObjectByName('effect_mblur_63') as Mesh<PlaneGeometry, MeshBasicMaterial>;
    expect(g.children.filter((o) => o.name.startsWith('effect_mblur_'))).toHaveLength(64);
    expect(last.position.toArray()).toEqual([500, 0, 0.001]);
    expect(last.material.opacity).toBeCloseTo(0.01);
  });

  it('film grain: grain plane and a dust group of 30 particles, made once per clip', () => {
    const { run, groups } = setup();
    const c = clip({ effects: [fx('film_grain', { intensity: 100 })] });
    run([frame(c)]);
    const g = groups.get(c.id)!;
    const grain = g.getObjectByName('effect_grain') as Mesh<PlaneGeometry, MeshBasicMaterial>;
    const dust = g.getObjectByName('effect_dust_group')!;
    expect(grain.material.opacity).toBeCloseTo(0.2);
    expect(grain.material.map!.repeat.toArray()).toEqual([4, 4]);
    expect(dust.children).toHaveLength(30);
    // random 0.25 < 100/160: every particle shows.
    expect(dust.children.every((p) => p.visible)).toBe(true);
    const before = g.children.length;
    run([frame(c)]);
    expect(g.children.length).toBe(before);
    run([frame({ ...c, effects: [fx('film_grain')] })]);
    expect(grain.visible || dust.visible).toBe(false);
  });

  it('film grain dust: starts the effect clip overlay at the instant; shown once it has a picture', () => {
    const { run, groups, overlays } = setup();
    const c = clip({ effects: [fx('film_grain_dust', { intensity: 40 })] });
    run([frame(c)], 3.2567);
    const g = groups.get(c.id)!;
    const overlay = g.getObjectByName('effect_video_dust_overlay') as Mesh<PlaneGeometry, MeshBasicMaterial>;
    expect(overlays).toEqual([3.2567]);
    expect(overlay.visible).toBe(false);
    overlay.material.map = new Texture();
    run([frame(c)], 3.3);
    expect(overlay.visible).toBe(true);
    expect(overlay.material.opacity).toBeCloseTo(0.4);
    expect(overlay.position.z).toBeCloseTo(0.06);
  });

  it('glitch rgb: four objects, the blocks with planes of their own', () => {
    const { run, groups } = setup();
    const c = clip({ effects: [fx('glitch_rgb', { intensity: 100 })] });
    run([frame(c)]);
    const g = groups.get(c.id)!;
    const names = ['effect_glitch_rgb_red', 'effect_glitch_rgb_blue', 'effect_glitch_rgb_blocks_red', 'effect_glitch_rgb_blocks_blue'];
    const objs = names.map((n) => g.getObjectByName(n) as Mesh);
    expect(objs.every(Boolean)).toBe(true);
    expect(objs[0].geometry).toBe(planeOf(g).geometry);
    expect(objs[2].geometry).not.toBe(planeOf(g).geometry);
    run([frame({ ...c, effects: [] })]);
    expect(objs.some((o) => o.visible)).toBe(false);
  });
});
