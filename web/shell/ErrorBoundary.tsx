// Keeps a fault in one area of the window to that area: when its content
// throws while drawing, the area shows what failed and a way to draw it
// again, and everything around it goes on working.
import { Component } from 'react';
import type { CSSProperties, ErrorInfo, ReactNode } from 'react';

const AREA_ERROR_TITLE = (area: string) => `${area} could not be shown`;
const AREA_RETRY_LABEL = 'Try again';

interface Props {
  // The area's name as the user knows it ("Timeline").
  area: string;
  // The size the area has in the layout, kept by the error panel.
  size?: CSSProperties;
  children: ReactNode;
}

interface State {
  error: Error | null;
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`${this.props.area} failed to draw:`, error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div
        role="alert"
        data-testid="area-error"
        data-area={this.props.area}
        style={this.props.size}
        className="flex min-h-0 min-w-0 flex-1 flex-col items-center justify-center gap-2 overflow-hidden border border-red-900 bg-zinc-950 p-4 text-center text-xs text-red-300"
      >
        <span className="font-bold uppercase">{AREA_ERROR_TITLE(this.props.area)}</span>
        <span className="max-w-full break-words text-zinc-400">{error.message}</span>
        <button
          type="button"
          data-testid="area-retry"
          className="rounded-full border border-zinc-700 px-3 py-1 font-bold text-zinc-200 hover:bg-zinc-800"
          onClick={() => this.setState({ error: null })}
        >
          {AREA_RETRY_LABEL}
        </button>
      </div>
    );
  }
}
