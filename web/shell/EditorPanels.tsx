// Stand-ins for the editor panels that are built separately: each takes the
// place and size the layout gives it.
import { useEditor } from '../editor/store';
import { AssetBrowser } from '../library/AssetBrowser';
import { ProgramMonitor } from '../preview/ProgramMonitor';
import { SourceMonitor } from '../preview/SourceMonitor';
import { Timeline } from '../timeline/Timeline';

// The library and the source monitor take their widths from the editor
// store, which their own edge handles change (the width given is the same
// value once the frame reads it from the store).
export function AssetBrowserSlot(_props: { width: number }) {
  const width = useEditor((s) => s.sidebarWidth);
  return <AssetBrowser width={width} />;
}

export function SourceMonitorSlot(_props: { width: number }) {
  const width = useEditor((s) => s.sourceMonitorWidth);
  return <SourceMonitor width={width} />;
}

export function ProgramMonitorSlot() {
  return <ProgramMonitor />;
}

export function ClipInspectorSlot() {
  return <aside data-testid="clip-inspector" className="h-full w-[300px] shrink-0 border-l border-white/5 bg-[#0c0c0e]" />;
}

export function TimelineSlot({ height }: { height: number }) {
  return <Timeline height={height} />;
}
