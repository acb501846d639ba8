import { describe, expect, it } from 'vitest';
import { extractedAudioPath, mediaPath } from './projectPaths';

describe('project file paths', () => {
  it.each([
    ['clip.mp4', '/p/extracted_audios/clip.mp3'],
    ['a.b.MOV', '/p/extracted_audios/a.b.mp3'],
    // The back end keeps a name with no stem whole.
    ['.mp4', '/p/extracted_audios/.mp4.mp3'],
    ['noext', '/p/extracted_audios/noext.mp3'],
  ])('the sound of %s is %s', (name, path) => {
    expect(extractedAudioPath('/p', name)).toBe(path);
  });

  it('puts media files in the videos folder', () => {
    expect(mediaPath('/home/u/My Project', 'a b.png')).toBe('/home/u/My Project/videos/a b.png');
  });
});
