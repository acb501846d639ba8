// Stand-ins for the editor panels that are built separately: each takes the
// place and size the layout gives it.
import { AssetBrowser } from '../library/AssetBrowser';
import { ProgramMonitor } from '../preview/ProgramMonitor';
import { SourceMonitor } from '../preview/SourceMonitor';
import { InspectorPanel } from '../timeline/inspector/InspectorPanel';
import { Timeline } from '../timeline/Timeline';

export function AssetBrowserSlot({ width }: { width: number }) {
  return <AssetBrowser width={width} />;
}

export function SourceMonitorSlot({ width }: { width: number }) {
  return <SourceMonitor width={width} />;
}

export function ProgramMonitorSlot() {
  return <ProgramMonitor />;
}

export function ClipInspectorSlot() {
  return <InspectorPanel />;
}

export function TimelineSlot({ height }: { height: number }) {
  return <Timeline height={height} />;
}
