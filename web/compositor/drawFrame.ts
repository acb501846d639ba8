// Drawing one frame of the timeline: the preview sound is brought to the
// instant, a picture is fetched for every visual layer, the compositor
// arranges the scene and the scene is rendered through the context's
// renderer (the monitor's canvas, or whatever target an export set).
import { PreviewAudioSync } from '../playback/previewAudio';
import type { Clip } from '../model/types';
import { LayerCompositor } from './compositor';
import { fetchLayerFrames } from './frameSources';
import type { LayerFrame, RenderContext } from './types';

export interface DrawFrameDeps {
  syncAudio: (list: Clip[], time: number, playing: boolean, folder: string | null, evaluate: RenderContext['getInterpolatedValueWithFades']) => void | Promise<void>;
  fetchFrames: (time: number, context: RenderContext) => Promise<LayerFrame[]>;
  compose: (frames: LayerFrame[], context: RenderContext) => void;
}

const defaultDeps: DrawFrameDeps = {
  syncAudio: PreviewAudioSync,
  fetchFrames: (time, context) => fetchLayerFrames(time, context),
  compose: (frames, context) => LayerCompositor(frames, context),
};

export type DrawFrame = (context: RenderContext) => Promise<void>;

/** Draws the frame of `context.time`. Never rejects: errors are logged. */
export async function drawFrame(context: RenderContext, deps: DrawFrameDeps = defaultDeps): Promise<void> {
  const renderer = context.rendererRef.current;
  const scene = context.sceneRef.current;
  const camera = context.cameraRef.current;
  if (!renderer || !scene || !camera) return;
  try {
    // The pictures are asked for at once, in this task: work queued meanwhile
    // (a render of the page) would otherwise run before the request goes out.
    const [, frames] = await Promise.all([
      deps.syncAudio(
        context.topAudios ?? [],
        context.time,
        context.isPlaying,
        context.currentProjectPath,
        context.getInterpolatedValueWithFades,
      ),
      deps.fetchFrames(context.time, context),
    ]);
    // The monitor was hidden, or shown again with a new scene, meanwhile:
    // these layers belong to what it showed before.
    if (context.sceneRef.current !== scene || context.rendererRef.current !== renderer) return;
    deps.compose(frames, context);
    renderer.render(scene, camera);
  } catch (err) {
    console.error('Erro no drawFrame:', err);
  }
}

let audioKitLoaded: Promise<void> | null = null;

/**
 * The drawing routine, with some of its steps replaced when asked. The first
 * call also sets up the preview sound's audio objects (the audio library is
 * loaded only then).
 */
export async function loadDrawFrame(steps: Partial<DrawFrameDeps> = {}): Promise<DrawFrame> {
  audioKitLoaded ??= import('../playback/audioSetup').then((m) => m.installToneKit());
  await audioKitLoaded;
  const deps = { ...defaultDeps, ...steps };
  return (context) => drawFrame(context, deps);
}
