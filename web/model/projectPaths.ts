// Where a project keeps its files: the media folder ("videos") and the sound
// extracted from each video ("extracted_audios"), named as the back end names
// them.

/** The path of a media file of the project. */
export function mediaPath(projectPath: string, name: string): string {
  return `${projectPath}/videos/${name}`;
}

/** A file name without its last extension; a name with no dot, or only a leading one, stays whole. */
function stemOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The path of the sound extracted from a video of the project: its name up to the last "." and ".mp3". */
export function extractedAudioPath(projectPath: string, videoName: string): string {
  return `${projectPath}/extracted_audios/${stemOf(videoName)}.mp3`;
}
