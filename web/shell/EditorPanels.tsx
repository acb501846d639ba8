// Stand-ins for the editor panels that are built separately: each takes the
// place and size the layout gives it.

export function AssetBrowserSlot({ width }: { width: number }) {
  return (
    <aside
      data-testid="asset-browser"
      style={{ width }}
      className="h-full shrink-0 select-none overflow-hidden border-r border-white/5 bg-[#09090b]"
    />
  );
}

export function SourceMonitorSlot({ width }: { width: number }) {
  return <div data-testid="source-monitor" style={{ width }} className="h-full shrink-0 border-r border-white/5" />;
}

export function ProgramMonitorSlot() {
  return <div data-testid="program-monitor" className="h-full min-w-0 flex-1" />;
}

export function ClipInspectorSlot() {
  return <aside data-testid="clip-inspector" className="h-full w-[300px] shrink-0 border-l border-white/5 bg-[#0c0c0e]" />;
}

export function TimelineSlot({ height }: { height: number }) {
  return <footer data-testid="timeline" style={{ height }} className="w-full shrink-0 border-t border-white/5 bg-[#0c0c0e]" />;
}
