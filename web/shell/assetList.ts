// The media list as read from the project's videos folder.
import { AUDIO_EXTENSIONS, IMAGE_EXTENSIONS } from '../timeline/constants';
import type { Asset } from './types';

export function assetKind(name: string): 'image' | 'audio' | 'video' {
  const dot = name.lastIndexOf('.');
  const ext = (dot >= 0 ? name.slice(dot + 1) : name).toLowerCase();
  if (IMAGE_EXTENSIONS.includes(ext)) return 'image';
  if (AUDIO_EXTENSIONS.includes(ext)) return 'audio';
  return 'video';
}

// The entries for the names list_assets answers, before any probe.
export function assetsFromNames(projectPath: string, names: readonly string[]): Asset[] {
  return names.map((name) => ({
    name,
    path: projectPath + '/videos/' + name,
    duration: 10,
    type: assetKind(name),
    thumbnailUrl: '',
  }));
}
