// The layer compositor: turns the layer frames of one instant into the state
// of a three.js scene in project pixels (one group per clip, kept between
// calls), ready for one render with the project camera. It never renders.
import {
  AdditiveBlending,
  CanvasTexture,
  CatmullRomCurve3,
  CircleGeometry,
  Color,
  DataTexture,
  DoubleSide,
  Group,
  LinearFilter,
  Mesh,
  MeshBasicMaterial,
  MultiplyBlending,
  NormalBlending,
  Object3D,
  PlaneGeometry,
  RepeatWrapping,
  RGBAFormat,
  SRGBColorSpace,
  Texture,
  TubeGeometry,
  UnsignedByteType,
  Vector3,
} from 'three';
import type { Blending as GlBlending, BufferGeometry, Material, Scene } from 'three';
import {
  BLUR_COPIES,
  DUST_EFFECT_CLIP,
  DUST_PARTICLES,
  GRAIN_SIZE,
  blurCopy,
  cameraShake,
  chromaticOffsets,
  dustPlacement,
  dustShape,
  glitchFlash,
  glitchRgb,
  grainFrame,
  grainPixels,
  intensityOf,
} from '../model/effects';
import type { Random } from '../model/effects';
import { setScreenBlending, updateEffectOverlay } from './effectOverlay';
import { mipmapWhenShrunk, needsMipmaps, pictureTexture, withoutMipmaps } from './picture';
import { blendingOf, layerPlacement, textRaster } from '../model/pictureLayout';
import type { Blending, TextRaster } from '../model/pictureLayout';
import type { LayerFrame, Picture, RenderContext } from './types';

/** A 2D canvas for a text raster, or null when none can be had. */
type CanvasFactory = () => HTMLCanvasElement | null;

export interface CompositorDeps {
  createCanvas: CanvasFactory;
  updateEffectOverlay: typeof updateEffectOverlay;
}

const defaultDeps: CompositorDeps = {
  createCanvas: () => (typeof document === 'undefined' ? null : document.createElement('canvas')),
  updateEffectOverlay,
};

// ---- texture and material upkeep -------------------------------------------

/**
 * Gives a material a new map (or none). The old map is released and the
 * reference cleared, so three.js never uploads a released texture again; the
 * material is flagged when a map appears or disappears, since that changes
 * its shader.
 */
export function setMap(material: MeshBasicMaterial, map: Texture | null, release = true): void {
  const old = material.map;
  if (old === map) return;
  if (release && old) releaseTexture(old);
  material.map = map;
  if (!old !== !map) material.needsUpdate = true;
}

// The texture of each picture in use, shared by every layer that shows it
// (texture.userData.users counts them).
const sharedTextures = new WeakMap<object, Texture>();

/** The texture of a decoded picture: the one in use when there is one (one more user), else a new one. */
function shareTexture(img: TexImageSource): Texture {
  const known = sharedTextures.get(img);
  if (known) {
    known.userData.users += 1;
    return known;
  }
  const tex = withoutMipmaps(pictureTexture(img));
  tex.userData.users = 1;
  sharedTextures.set(img, tex);
  return tex;
}

/**
 * One user gives a texture up; the last one releases it. A text canvas is
 * emptied with it, so that its pixels go at once rather than when the
 * canvas is collected.
 */
function releaseTexture(tex: Texture): void {
  const users = (tex.userData.users ?? 1) - 1;
  tex.userData.users = users;
  if (users > 0) return;
  tex.dispose();
  const img = tex.image as unknown;
  if (img && typeof img === 'object') {
    if (sharedTextures.get(img) === tex) sharedTextures.delete(img);
    if (tex.userData.ownsCanvas) {
      const canvas = img as HTMLCanvasElement;
      canvas.width = 0;
      canvas.height = 0;
    }
  }
}

/** Sets a material's blending for a mode; flags the material when anything changed. */
export function applyBlending(material: MeshBasicMaterial, mode: Blending): void {
  const before = `${material.blending}|${material.premultipliedAlpha}`;
  material.premultipliedAlpha = mode === 'multiply';
  if (mode === 'screen') setScreenBlending(material);
  else material.blending = mode === 'add' ? AdditiveBlending : mode === 'multiply' ? MultiplyBlending : NormalBlending;
  if (`${material.blending}|${material.premultipliedAlpha}` !== before) material.needsUpdate = true;
}

function materialsOf(mesh: Mesh): Material[] {
  return Array.isArray(mesh.material) ? mesh.material : [mesh.material];
}

/** Releases every texture, material and geometry under a removed group. */
export function releaseGroup(group: Object3D): void {
  // Copies share the plane's geometry and texture: each is released once.
  const geometries = new Set<BufferGeometry>();
  const textures = new Set<Texture>();
  group.traverse((o) => {
    if (!(o instanceof Mesh)) return;
    for (const m of materialsOf(o)) {
      const basic = m as MeshBasicMaterial;
      if (basic.map) textures.add(basic.map);
      basic.map = null;
      m.dispose();
    }
    geometries.add(o.geometry);
  });
  for (const t of textures) releaseTexture(t);
  for (const g of geometries) g.dispose();
}

// ---- objects ---------------------------------------------------------------

function newMainPlane(): Mesh {
  const material = new MeshBasicMaterial({ transparent: true, side: DoubleSide, depthWrite: false });
  const plane = new Mesh(new PlaneGeometry(1, 1), material);
  plane.rotation.order = 'YXZ';
  return plane;
}

function effectMaterial(map: Texture | null, blending: GlBlending, tint?: Color): MeshBasicMaterial {
  const m = new MeshBasicMaterial({ transparent: true, depthTest: false, blending, map });
  if (tint) m.color.copy(tint);
  return m;
}

const RED = new Color(1, 0, 0);
const BLUE = new Color(0, 0, 1);

/** A copy of the main plane: same geometry, own material. */
function addCopy(group: Group, plane: Mesh, name: string, material: MeshBasicMaterial): Mesh {
  const copy = new Mesh(plane.geometry, material);
  copy.name = name;
  group.add(copy);
  return copy;
}

function byName(group: Group, name: string): Mesh | undefined {
  return group.getObjectByName(name) as Mesh | undefined;
}

/** Hides an effect object and drops its share of the layer's texture. */
function hide(o: Object3D | undefined): void {
  if (!o) return;
  o.visible = false;
  if (o instanceof Mesh) setMap(o.material as MeshBasicMaterial, null, false);
}

/** Shows a copy over the plane with the plane's current texture, scale and (optionally) rotation. */
function follow(copy: Mesh, plane: Mesh, map: Texture, withRotation = true): void {
  setMap(copy.material as MeshBasicMaterial, map, false);
  copy.visible = true;
  copy.scale.copy(plane.scale);
  if (withRotation) copy.rotation.copy(plane.rotation);
}

// ---- text raster -------------------------------------------------------------

/** Draws a text raster on a canvas; false when the canvas gives no 2D context. */
function drawTextRaster(canvas: HTMLCanvasElement, r: TextRaster): boolean {
  canvas.width = r.width;
  canvas.height = r.height;
  const ctx = canvas.getContext('2d');
  if (!ctx) return false;
  if (r.background !== null) {
    ctx.fillStyle = r.background;
    ctx.fillRect(0, 0, canvas.width, canvas.height);
  }
  ctx.fillStyle = r.color;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.font = r.font;
  if (r.glow) {
    ctx.shadowColor = r.glow.color;
    ctx.shadowBlur = r.glow.blur;
    ctx.shadowOffsetX = 0;
    ctx.shadowOffsetY = 0;
  }
  r.lines.forEach((line, k) => ctx.fillText(line, r.centerX, r.lineY[k]));
  return true;
}

// ---- the effects -----------------------------------------------------------

interface EffectFrame {
  group: Group;
  plane: Mesh;
  map: Texture | null;
  t: number;
  W: number;
  H: number;
  random: Random;
  context: RenderContext;
  deps: CompositorDeps;
}

function chromatic(f: EffectFrame, intensity: number): void {
  const { group, plane, map } = f;
  if (!(intensity > 0) || !map) {
    hide(byName(group, 'effect_ca_red'));
    hide(byName(group, 'effect_ca_blue'));
    return;
  }
  const red = byName(group, 'effect_ca_red') ?? addCopy(group, plane, 'effect_ca_red', effectMaterial(map, AdditiveBlending, RED));
  const blue = byName(group, 'effect_ca_blue') ?? addCopy(group, plane, 'effect_ca_blue', effectMaterial(map, AdditiveBlending, BLUE));
  const off = chromaticOffsets(intensity);
  follow(red, plane, map);
  follow(blue, plane, map);
  red.position.set(off.red, 0, 0);
  blue.position.set(off.blue, 0, 0);
}

function blur(f: EffectFrame, intensity: number): void {
  const { group, plane, map } = f;
  for (let k = 0; k < BLUR_COPIES; k++) {
    const name = `effect_mblur_${k}`;
    let copy = byName(group, name);
    if (!(intensity > 0) || !map) {
      hide(copy);
      continue;
    }
    copy ??= addCopy(group, plane, name, effectMaterial(map, NormalBlending));
    const c = blurCopy(k, intensity);
    follow(copy, plane, map);
    copy.position.set(c.x, 0, 0.001);
    (copy.material as MeshBasicMaterial).opacity = c.opacity;
  }
}

function newDustGroup(random: Random): Group {
  const dust = new Group();
  dust.name = 'effect_dust_group';
  for (let k = 0; k < DUST_PARTICLES; k++) {
    const shape = dustShape(random);
    let geometry: BufferGeometry;
    if (shape.kind === 'hair') {
      const curve = new CatmullRomCurve3(shape.points.map((p) => new Vector3(p.x, p.y, 0)));
      geometry = new TubeGeometry(curve, 12, 0.004, 3, false);
    } else if (shape.kind === 'speck') {
      geometry = new CircleGeometry(0.02, 12);
    } else {
      geometry = new PlaneGeometry(0.003, 2);
    }
    const material = new MeshBasicMaterial({
      color: shape.black ? 0x000000 : 0xffffff,
      transparent: true,
      opacity: 0.8,
      depthTest: false,
    });
    const particle = new Mesh(geometry, material);
    particle.name = `part_${k}`;
    dust.add(particle);
  }
  return dust;
}

function filmGrain(f: EffectFrame, intensity: number): void {
  const { group, random } = f;
  // The layer's own plane: the first mesh that is not an effect object.
  const plane = group.children.find((o) => o instanceof Mesh && !o.name.startsWith('effect_')) as Mesh | undefined;
  if (!(intensity > 0) || !plane) {
    hide0(byName(group, 'effect_grain'));
    hide0(group.getObjectByName('effect_dust_group'));
    return;
  }
  let grain = byName(group, 'effect_grain');
  if (!grain) {
    const tex = new DataTexture(grainPixels(random), GRAIN_SIZE, GRAIN_SIZE, RGBAFormat, UnsignedByteType);
    tex.wrapS = RepeatWrapping;
    tex.wrapT = RepeatWrapping;
    tex.magFilter = LinearFilter;
    tex.minFilter = LinearFilter;
    tex.needsUpdate = true;
    grain = addCopy(group, plane, 'effect_grain', effectMaterial(tex, NormalBlending));
  }
  const g = grainFrame(intensity, random);
  const tex = (grain.material as MeshBasicMaterial).map!;
  tex.offset.set(g.offsetX, g.offsetY);
  tex.repeat.set(4, 4);
  (grain.material as MeshBasicMaterial).opacity = g.opacity;
  grain.visible = true;
  grain.scale.copy(plane.scale);
  grain.position.set(0, 0, 0.01);

  let dust = group.getObjectByName('effect_dust_group') as Group | undefined;
  if (!dust) {
    dust = newDustGroup(random);
    group.add(dust);
  }
  for (const particle of dust.children) {
    const d = dustPlacement(intensity, plane.scale.x, plane.scale.y, random);
    particle.visible = d.visible;
    if (!d.visible) continue;
    particle.position.set(d.x, d.y, 0.02);
    particle.rotation.set(0, 0, d.rotation);
    particle.scale.set(d.scale, d.scale, 1);
  }
  dust.visible = true;
}

/** Hides an object that owns its texture (the grain plane, the dust). */
function hide0(o: Object3D | undefined): void {
  if (o) o.visible = false;
}

function flash(f: EffectFrame, intensity: number): void {
  const { group, plane, map, random } = f;
  let copy = byName(group, 'effect_glitch');
  if (!(intensity > 0)) {
    hide(copy);
    return;
  }
  if (!copy && map) copy = addCopy(group, plane, 'effect_glitch', effectMaterial(map, AdditiveBlending));
  if (!copy) return;
  if (!map) {
    hide(copy);
    return;
  }
  const g = glitchFlash(intensity, random);
  if (!g.visible) {
    hide(copy);
    return;
  }
  follow(copy, plane, map, false);
  copy.position.set(g.x, g.y, 0.02);
  (copy.material as MeshBasicMaterial).opacity = g.opacity;
}

const RGB_NAMES = [
  'effect_glitch_rgb_red',
  'effect_glitch_rgb_blue',
  'effect_glitch_rgb_blocks_red',
  'effect_glitch_rgb_blocks_blue',
] as const;

function rgb(f: EffectFrame, n: number): void {
  const { group, plane, map, t, random } = f;
  if (!(n > 0)) {
    for (const name of RGB_NAMES) hide(byName(group, name));
    return;
  }
  if (!map) return;
  const get = (name: string, tint: Color, own: boolean) =>
    byName(group, name) ??
    (own
      ? (() => {
          const m = new Mesh(new PlaneGeometry(1, 1), effectMaterial(map, AdditiveBlending, tint));
          m.name = name;
          group.add(m);
          return m;
        })()
      : addCopy(group, plane, name, effectMaterial(map, AdditiveBlending, tint)));
  const red = get(RGB_NAMES[0], RED, false);
  const blue = get(RGB_NAMES[1], BLUE, false);
  const blockRed = get(RGB_NAMES[2], RED, true);
  const blockBlue = get(RGB_NAMES[3], BLUE, true);
  for (const o of [red, blue, blockRed, blockBlue]) setMap(o.material as MeshBasicMaterial, map, false);
  const g = glitchRgb(n, t, random);
  const place = (copy: Mesh, c: typeof g.red, z: number) => {
    if (!c.visible) {
      copy.visible = false;
      return;
    }
    follow(copy, plane, map);
    copy.position.set(c.x, c.y, z);
    (copy.material as MeshBasicMaterial).opacity = c.opacity;
  };
  place(red, g.red, 0.02);
  place(blue, g.blue, 0.03);
  if (g.blocks.visible) {
    follow(blockRed, plane, map);
    follow(blockBlue, plane, map);
    blockRed.position.set(g.blocks.red.x, 0, 0.04);
    blockBlue.position.set(g.blocks.blue.x, 0, 0.05);
    (blockRed.material as MeshBasicMaterial).opacity = g.blocks.red.opacity;
    (blockBlue.material as MeshBasicMaterial).opacity = g.blocks.blue.opacity;
  } else {
    blockRed.visible = false;
    blockBlue.visible = false;
  }
}

function dustOverlay(f: EffectFrame, intensity: number): void {
  const { group, plane, t, context, deps } = f;
  let overlay = byName(group, 'effect_video_dust_overlay');
  if (!(intensity > 0)) {
    hide0(overlay);
    return;
  }
  if (!overlay) {
    const m = effectMaterial(null, NormalBlending);
    m.opacity = 0;
    overlay = addCopy(group, plane, 'effect_video_dust_overlay', m);
    overlay.visible = false;
  }
  void deps.updateEffectOverlay(context.invoke, context.settingsFolder, DUST_EFFECT_CLIP, overlay, t);
  const material = overlay.material as MeshBasicMaterial;
  if (material.map) {
    material.opacity = intensity / 100;
    overlay.visible = true;
    overlay.scale.copy(plane.scale);
    overlay.rotation.copy(plane.rotation);
    overlay.position.set(0, 0, 0.06);
  }
}

// ---- the compositor --------------------------------------------------------

/** The texture a layer shows: a new text raster, or the shared texture of its picture. */
function layerTexture(frame: LayerFrame, material: MeshBasicMaterial, deps: CompositorDeps): Texture | null {
  if (frame.clip.type === 'text') {
    const canvas = deps.createCanvas();
    if (!canvas || !drawTextRaster(canvas, textRaster(frame.clip))) return null;
    const tex = withoutMipmaps(new CanvasTexture(canvas));
    tex.colorSpace = SRGBColorSpace;
    tex.userData.ownsCanvas = true;
    return tex;
  }
  if (!frame.img) return null;
  if (material.map && material.map.image === frame.img) return material.map;
  return shareTexture(frame.img as TexImageSource);
}

/**
 * Brings the scene to the frames of one instant (bottom layer first). Does
 * nothing without a scene or a renderer. Errors reach the caller.
 */
export function LayerCompositor(frames: LayerFrame[], context: RenderContext, deps: CompositorDeps = defaultDeps): void {
  const scene: Scene | null = context.sceneRef.current;
  if (!scene || !context.rendererRef.current) return;
  const W = context.projectConfig.width;
  const H = context.projectConfig.height;
  const t = context.time;
  const random = context.random ?? Math.random;
  const groups = context.groupsRef.current;
  const evaluate = context.getInterpolatedValueWithFades;

  // Purge the groups of clips no longer drawn.
  const ids = new Set(frames.map((f) => f.id));
  for (const [id, group] of groups) {
    if (ids.has(id)) continue;
    scene.remove(group);
    releaseGroup(group);
    groups.delete(id);
  }

  frames.forEach((frame, i) => {
    const { clip } = frame;
    let group = groups.get(frame.id);
    let plane = group?.children[0] as Mesh | undefined;
    if (!group || !plane) {
      if (group) {
        scene.remove(group);
        releaseGroup(group);
      }
      group = new Group();
      plane = newMainPlane();
      group.add(plane);
      scene.add(group);
      groups.set(frame.id, group);
    }
    const material = plane.material as MeshBasicMaterial;

    // setMap gives up the previous picture; a layer showing the same
    // picture as before keeps its texture.
    const map = layerTexture(frame, material, deps);
    setMap(material, map);

    const p = layerPlacement(clip, frame.img, i, t, W, H, evaluate);
    if (map) mipmapWhenShrunk(map, needsMipmaps(map.image as Picture, p.scale, p.rotationY));
    plane.scale.set(p.scale.w, p.scale.h, 1);
    group.position.set(p.position.x, p.position.y, p.position.z);
    group.rotation.set(0, 0, p.rotationZ);
    plane.rotation.set(0, p.rotationY, 0);
    material.opacity = p.opacity;
    applyBlending(material, blendingOf(clip));

    const shake = cameraShake(clip, W, H, t);
    group.position.x += shake.dx;
    group.position.y += shake.dy;

    const f: EffectFrame = { group, plane, map, t, W, H, random, context, deps };
    chromatic(f, intensityOf(clip, 'chromatic_aberration'));
    blur(f, intensityOf(clip, 'blur'));
    filmGrain(f, intensityOf(clip, 'film_grain'));
    flash(f, intensityOf(clip, 'glitch_flash'));
    rgb(f, intensityOf(clip, 'glitch_rgb'));
    dustOverlay(f, intensityOf(clip, 'film_grain_dust'));
  });
}
