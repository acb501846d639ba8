// The program and source monitors.
export { ProgramMonitor } from './ProgramMonitor';
export { SourceMonitor } from './SourceMonitor';
