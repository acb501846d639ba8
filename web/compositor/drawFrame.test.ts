import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PerspectiveCamera, Scene, WebGLRenderer } from 'three';
import { forwardingInvoke } from '../bridge/commands';
import { drawFrame } from './drawFrame';
import type { DrawFrameDeps } from './drawFrame';
import type { RenderContext } from './types';

afterEach(() => vi.restoreAllMocks());

function context(over: Partial<RenderContext> = {}, steps: string[] = []): RenderContext {
  return {
    time: 2,
    projectConfig: { width: 1920, height: 1080 },
    currentProjectPath: '/p',
    sceneRef: { current: {} as Scene },
    rendererRef: { current: { render: () => steps.push('render') } as unknown as WebGLRenderer },
    cameraRef: { current: {} as PerspectiveCamera },
    topClips: { current: [] },
    groupsRef: { current: new Map() },
    getInterpolatedValueWithFades: () => 0,
    invoke: forwardingInvoke(async () => ''),
    topAudios: null,
    isPlaying: true,
    ...over,
  };
}

function deps(steps: string[], fail?: string): DrawFrameDeps {
  return {
    syncAudio: (list, time, playing, folder) => {
      steps.push(`audio ${list.length} ${time} ${playing} ${folder}`);
    },
    fetchFrames: async () => {
      steps.push('fetch');
      if (fail === 'fetch') throw new Error('boom');
      return [];
    },
    compose: () => {
      steps.push('compose');
    },
  };
}

describe('drawFrame', () => {
  it('syncs the sound, fetches, composes and renders, in that order', async () => {
    const steps: string[] = [];
    await drawFrame(context({}, steps), deps(steps));
    expect(steps).toEqual(['audio 0 2 true /p', 'fetch', 'compose', 'render']);
  });

  it('asks for the pictures before anything queued meanwhile runs', () => {
    const steps: string[] = [];
    queueMicrotask(() => steps.push('queued'));
    void drawFrame(context({}, steps), deps(steps));
    expect(steps).toEqual(['audio 0 2 true /p', 'fetch']);
  });

  it.each(['rendererRef', 'sceneRef', 'cameraRef'] as const)('does nothing while %s is empty', async (holder) => {
    const steps: string[] = [];
    await drawFrame(context({ [holder]: { current: null } }, steps), deps(steps));
    expect(steps).toEqual([]);
  });

  it.each([
    { name: 'hidden', holder: 'rendererRef', next: null },
    { name: 'shown again with a new scene', holder: 'sceneRef', next: {} as Scene },
  ] as const)('neither composes nor renders when the monitor was $name while the pictures came', async ({ holder, next }) => {
    const steps: string[] = [];
    const ctx = context({}, steps);
    const d = deps(steps);
    d.fetchFrames = async () => {
      steps.push('fetch');
      (ctx[holder] as { current: unknown }).current = next;
      return [];
    };
    await drawFrame(ctx, d);
    expect(steps).toEqual(['audio 0 2 true /p', 'fetch']);
  });

  it('logs an error and resolves; nothing is rendered', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const steps: string[] = [];
    await expect(drawFrame(context({}, steps), deps(steps, 'fetch'))).resolves.toBeUndefined();
    expect(steps).not.toContain('render');
    expect(error.mock.calls[0][0]).toBe('Erro no drawFrame:');
  });
});
