import { DialogFrame } from './DialogFrame';
import { Youtube } from './icons';

export interface DownloadDialogProps {
  url: string;
  setUrl(url: string): void;
  isDownloading: boolean;
  onFetch(): void;
  onClose(): void;
}

// The online-video download dialog.
export function DownloadDialog({ url, setUrl, isDownloading, onFetch, onClose }: DownloadDialogProps) {
  return (
    <DialogFrame
      testId="download-dialog"
      overlayClassName="z-[400] bg-black/90"
      motion="rise"
      panelClassName="w-full max-w-md rounded-3xl border border-zinc-800 bg-[#18181b] p-8"
    >
      <h2 className="mb-6 flex items-center gap-2 text-lg font-black text-white">
        <Youtube className="text-red-600" size={22} /> YT DOWNLOAD
      </h2>
      <input
        data-testid="download-url"
        type="text"
        value={url}
        onChange={(e) => setUrl(e.target.value)}
        placeholder="Video URL..."
        className="mb-4 w-full rounded-xl border border-zinc-800 bg-black px-4 py-3 text-sm text-white outline-none focus:border-rose-600"
      />
      <button
        data-testid="download-fetch"
        onClick={onFetch}
        disabled={isDownloading}
        className={`w-full rounded-xl py-3 text-xs font-black tracking-widest text-white transition-colors ${
          isDownloading ? 'bg-zinc-800' : 'bg-rose-700 hover:bg-rose-800'
        }`}
      >
        {isDownloading ? 'DOWNLOADING...' : 'FETCH MEDIA'}
      </button>
      <button
        data-testid="download-close"
        onClick={onClose}
        className="mt-4 w-full text-[10px] font-bold uppercase text-zinc-500 hover:text-white"
      >
        {' Close '}
      </button>
    </DialogFrame>
  );
}
