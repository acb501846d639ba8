import { X } from 'lucide-react';
import { DialogFrame } from './DialogFrame';
import type { Project } from '../model/project';
import { PAGE_SELECT } from '../styles/controls';

const RESOLUTIONS: readonly (readonly [string, string])[] = [
  ['1920x1080', '1080p (16:9)'],
  ['1080x1920', 'TikTok (9:16)'],
  ['3840x2160', '4K Ultra HD'],
  ['1080x1080', 'Square (1:1)'],
];

const FRAME_RATES: readonly (readonly [string, string])[] = [
  ['24', '24 FPS'],
  ['30', '30 FPS'],
  ['60', '60 FPS'],
];

export interface NewProjectDialogProps {
  onName(name: string): void;
  onResolution(width: number, height: number): void;
  onFps(fps: number): void;
  onCancel(): void;
  onCreate(): void;
}

const LABEL = 'mb-2 block text-[10px] font-bold uppercase tracking-widest text-zinc-500';
const FIELD =
  'w-full rounded-xl border border-white/10 bg-black px-4 py-3 text-sm text-white outline-none focus:border-cyan-500';

// Creating a project: name, resolution and frame rate. The fields start
// empty and on the first options each time the dialog opens.
export function NewProjectDialog({ onName, onResolution, onFps, onCancel, onCreate }: NewProjectDialogProps) {
  return (
    <DialogFrame
      testId="new-project-dialog"
      overlayClassName="z-[300] bg-black/95 backdrop-blur-sm"
      motion="pop"
      panelClassName="w-full max-w-md rounded-3xl border border-white/5 bg-[#121212] p-8"
    >
      <h2 className="mb-8 text-2xl font-black italic text-white">NEW PROJECT</h2>
      <div className="space-y-5">
        <div>
          <label className={LABEL}>Project Name</label>
          <input
            data-testid="new-project-name"
            type="text"
            placeholder="My Awesome Project"
            onChange={(e) => onName(e.target.value)}
            className={FIELD}
          />
        </div>
        <div>
          <label className={LABEL}>Resolution</label>
          <select
            data-testid="new-project-resolution"
            defaultValue={RESOLUTIONS[0][0]}
            onChange={(e) => {
              const [w, h] = e.target.value.split('x').map(Number);
              onResolution(w, h);
            }}
            className={`${FIELD} ${PAGE_SELECT}`}
          >
            {RESOLUTIONS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </div>
        <div>
          <label className={LABEL}>Frame Rate</label>
          <select
            data-testid="new-project-fps"
            defaultValue={FRAME_RATES[0][0]}
            onChange={(e) => onFps(Number(e.target.value))}
            className={`${FIELD} ${PAGE_SELECT}`}
          >
            {FRAME_RATES.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </div>
      </div>
      <div className="mt-8 flex gap-3">
        <button
          data-testid="new-project-cancel"
          onClick={onCancel}
          className="flex-1 rounded-xl border border-white/10 py-3 text-xs font-bold uppercase text-zinc-400 hover:text-white"
        >
          Cancel
        </button>
        <button
          data-testid="new-project-create"
          onClick={onCreate}
          className="flex-1 rounded-xl bg-cyan-500 py-3 text-xs font-black uppercase text-black transition-colors hover:bg-cyan-400"
        >
          Create Project
        </button>
      </div>
    </DialogFrame>
  );
}

export interface DeleteProjectDialogProps {
  project: Project;
  onCancel(): void;
  onDelete(): void;
}

export function DeleteProjectDialog({ project, onCancel, onDelete }: DeleteProjectDialogProps) {
  return (
    <DialogFrame
      testId="delete-project-dialog"
      overlayClassName="z-[400] bg-black/90 backdrop-blur-sm"
      motion="pop"
      panelClassName="w-full max-w-sm rounded-3xl border border-red-500/20 bg-[#121212] p-8 text-center"
    >
      <div className="mx-auto mb-6 flex h-16 w-16 items-center justify-center rounded-full bg-red-500/10 text-red-500">
        <X size={32} />
      </div>
      <h2 className="mb-2 text-xl font-black uppercase italic text-white">Are you sure?</h2>
      <p className="mb-8 text-sm text-zinc-400">
        Deleting <span className="font-bold text-white">{project.name}</span> is permanent.
      </p>
      <div className="flex gap-3">
        <button
          data-testid="delete-project-cancel"
          onClick={onCancel}
          className="flex-1 rounded-xl border border-white/10 py-3 text-xs font-bold uppercase text-zinc-400 hover:text-white"
        >
          Cancel
        </button>
        <button
          data-testid="delete-project-confirm"
          onClick={onDelete}
          className="flex-1 rounded-xl bg-red-600 py-3 text-xs font-black uppercase text-white transition-colors hover:bg-red-500"
        >
          Delete
        </button>
      </div>
    </DialogFrame>
  );
}
