// The PNG encoder's worker: takes a frame's RGBA pixels (transferred),
// answers the complete PNG data URL and hands the pixel buffer back for
// reuse.
import { pngDataUrl } from './pngEncoder';
import type { EncodeReply, EncodeRequest } from './encoderPool';

interface WorkerScope {
  onmessage: ((e: MessageEvent<EncodeRequest>) => void) | null;
  postMessage(message: EncodeReply, transfer: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = async (e) => {
  const { id, pixels, width, height, bottomUp } = e.data;
  try {
    const url = await pngDataUrl(new Uint8Array(pixels), width, height, { bottomUp });
    scope.postMessage({ id, url, pixels }, [pixels]);
  } catch (err) {
    scope.postMessage({ id, error: err instanceof Error ? err.message : String(err), pixels }, [pixels]);
  }
};
