// The state an edit reads, for the edits' tests: an empty project at zoom 10
// whose fields a test sets.
import type { EditState } from './change';

export function editState(over: Partial<EditState> = {}): EditState {
  return {
    projectName: 'P',
    assets: [],
    clips: [],
    tracks: [],
    selectedClipIds: [],
    selectedAssets: [],
    timelineZoom: 10,
    isSnapEnabled: false,
    draggedClipId: null,
    clipMenu: null,
    laneTooltip: null,
    ...over,
  };
}
