// The effect clip laid over a layer by `film_grain_dust`: its frame at the
// timeline instant, fetched from the settings folder's effects folder and
// given to an overlay mesh with screen blending.
import {
  CustomBlending,
  AddEquation,
  Mesh,
  MeshBasicMaterial,
  OneFactor,
  OneMinusSrcColorFactor,
} from 'three';
import { effectClipTimeMs } from '../model/effects';
import { decodePicture, pictureTexture } from './picture';
import type { Invoke } from '../bridge/commands';

/** Whether the effect clip is in the settings folder (fetched there when not). */
async function syncEffectVideo(invoke: Invoke, settingsFolder: string, videoName: string): Promise<boolean> {
  try {
    await invoke('sync_video_effect', { settingsFolder, videoName });
    return true;
  } catch (err) {
    console.log('Sync error:', err);
    return false;
  }
}

/** Path of the effect clip when it is available locally, else null. */
async function getEffectVideoPath(
  invoke: Invoke,
  settingsFolder: string | null | undefined,
  videoName: string,
): Promise<string | null> {
  if (!settingsFolder) return null;
  if (!(await syncEffectVideo(invoke, settingsFolder, videoName))) return null;
  return `${settingsFolder}/effects/${videoName}`;
}

/** Screen blending: c + d × (1 − c). */
export function setScreenBlending(material: MeshBasicMaterial): void {
  material.blending = CustomBlending;
  material.blendEquation = AddEquation;
  material.blendSrc = OneFactor;
  material.blendDst = OneMinusSrcColorFactor;
  material.blendEquationAlpha = AddEquation;
  material.blendSrcAlpha = OneFactor;
  material.blendDstAlpha = OneMinusSrcColorFactor;
}

/**
 * Gives `mesh` the effect clip's frame at `time` (the timeline instant).
 * Never rejects; a failure leaves the mesh as it was.
 */
export async function updateEffectOverlay(
  invoke: Invoke,
  settingsFolder: string | null | undefined,
  videoName: string,
  mesh: Mesh,
  time: number,
): Promise<void> {
  try {
    const path = await getEffectVideoPath(invoke, settingsFolder, videoName);
    if (path === null) {
      console.warn('Efeito ainda não disponível localmente.');
      return;
    }
    const url = await invoke('get_video_frame', { path, timeMs: effectClipTimeMs(time) });
    const img = await decodePicture(String(url));
    if (!img) return;
    const texture = pictureTexture(img);
    const material = mesh.material as MeshBasicMaterial;
    setScreenBlending(material);
    material.map?.dispose();
    material.map = texture;
    material.needsUpdate = true;
  } catch (err) {
    console.error('Erro no fluxo do efeito:', err);
  }
}
