// The one place a drawing context is put together, for the monitor, an
// export and the test hook alike.
import { invoke } from '../bridge/commands';
import { getInterpolatedValueWithFades } from '../model/keyframes';
import type { RenderContext } from './types';

/** What a drawer must say: the instant, the project, the scene's holders and the clips. */
type Given = 'time' | 'projectConfig' | 'currentProjectPath' | 'sceneRef' | 'rendererRef' | 'cameraRef' | 'topClips' | 'groupsRef';

export type ContextParts = Pick<RenderContext, Given> & Partial<Omit<RenderContext, Given>>;

/**
 * A drawing context. Unless given: the bridge's `invoke`, the keyframe
 * evaluation with fades, no settings folder, no audible clips and paused.
 */
export function renderContext(parts: ContextParts): RenderContext {
  return {
    getInterpolatedValueWithFades: getInterpolatedValueWithFades as RenderContext['getInterpolatedValueWithFades'],
    invoke,
    settingsFolder: null,
    topAudios: [],
    isPlaying: false,
    ...parts,
  };
}
