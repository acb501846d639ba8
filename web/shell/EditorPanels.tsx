// The editor's panels, each in its place and size, each behind its own error
// boundary: a panel that fails to draw shows an error panel in its place.
import { AssetBrowser } from '../library';
import { ProgramMonitor, SourceMonitor } from '../preview';
import { InspectorPanel, Timeline } from '../timeline';
import { ErrorBoundary } from './ErrorBoundary';
import { INSPECTOR_WIDTH } from '../services/panelResize';

export function AssetBrowserSlot({ width }: { width: number }) {
  return (
    <ErrorBoundary area="Media library" size={{ width, flex: 'none' }}>
      <AssetBrowser width={width} />
    </ErrorBoundary>
  );
}

export function SourceMonitorSlot({ width }: { width: number }) {
  return (
    <ErrorBoundary area="Source monitor" size={{ width, flex: 'none' }}>
      <SourceMonitor width={width} />
    </ErrorBoundary>
  );
}

export function ProgramMonitorSlot() {
  return (
    <ErrorBoundary area="Program monitor">
      <ProgramMonitor />
    </ErrorBoundary>
  );
}

export function ClipInspectorSlot() {
  return (
    <ErrorBoundary area="Inspector" size={{ width: INSPECTOR_WIDTH, flex: 'none' }}>
      <InspectorPanel />
    </ErrorBoundary>
  );
}

export function TimelineSlot({ height }: { height: number }) {
  return (
    <ErrorBoundary area="Timeline" size={{ height, flex: 'none' }}>
      <Timeline height={height} />
    </ErrorBoundary>
  );
}
