// The timeline panel and the clip inspector, as the editor screen places them.
export { Timeline } from './Timeline';
export { InspectorPanel } from './inspector/InspectorPanel';
