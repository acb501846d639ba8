// Starts a PNG encoder worker. The worker's code is inlined into the page's
// one script bundle and started from a blob: URL, so it needs no file of
// its own next to the page.
import PngWorker from './pngWorker?worker&inline';
import type { EncoderWorker } from './encoderPool';

export function startPngWorker(): EncoderWorker {
  return new PngWorker() as unknown as EncoderWorker;
}
