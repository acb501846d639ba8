import { Bell, Clock, LayoutGrid, Plus, Settings, X } from 'lucide-react';
import { convertFileSrc } from '../bridge/assetUrl';
import type { Project } from '../model/project';

export interface ProjectManagerProps {
  rootPath: string | null;
  projects: Project[];
  hasNewNotifications: boolean;
  onOpenSettings(): void;
  onBell(): void;
  onNewProject(): void;
  onOpenProject(path: string): void;
  onAskDelete(project: Project): void;
}

// The start screen: the workspace's projects as cards.
export function ProjectManager(props: ProjectManagerProps) {
  const { rootPath, projects, hasNewNotifications } = props;
  return (
    <div data-testid="project-manager" className="flex h-full w-full flex-col bg-[#0a0a0a]">
      <header className="flex h-16 shrink-0 items-center justify-between border-b border-white/5 bg-[#111] px-8">
        <div className="flex items-center gap-3">
          <div className="flex h-10 w-10 items-center justify-center">
            <img src="logoReelMint.png" alt="ReelMint Logo" className="h-full w-full object-contain" />
          </div>
          <h1 className="text-lg text-white">
            {' Reel '}
            <span className="font-bold">Mint</span> <span className="text-sm font-light text-zinc-500">MANAGER</span>
          </h1>
        </div>
        <div className="flex items-center gap-2">
          <button
            data-testid="manager-settings-button"
            onClick={props.onOpenSettings}
            className="flex h-10 w-10 items-center justify-center rounded-full text-zinc-400 transition-colors hover:bg-white/5 hover:text-white"
          >
            <Settings size={20} />
          </button>
          <button
            data-testid="bell-button"
            onClick={props.onBell}
            className={`relative flex h-10 w-10 items-center justify-center rounded-full transition-colors hover:bg-white/5 ${
              hasNewNotifications ? 'text-cyan-400' : 'text-zinc-400 hover:text-white'
            }`}
          >
            <Bell size={20} />
            {hasNewNotifications && (
              <span className="absolute right-2 top-2 h-2 w-2 animate-pulse rounded-full border border-[#111] bg-red-500" />
            )}
          </button>
        </div>
      </header>

      <div className="flex min-h-0 flex-1">
        <aside className="w-64 shrink-0 border-r border-white/5 bg-[#0d0d0d] p-6">
          <div className="flex w-full items-center gap-2 rounded-lg bg-zinc-800 px-3 py-2 text-sm font-bold text-white">
            <Clock size={16} /> Recent
          </div>
        </aside>

        <main className="flex-1 overflow-y-auto p-10">
          <div className="mb-10 flex items-end justify-between gap-6">
            <div className="min-w-0">
              <h2 className="text-3xl font-black text-white">Your Productions</h2>
              <p data-testid="workspace-path" className="mt-1 truncate font-mono text-xs uppercase text-zinc-600">
                {rootPath || 'Select a workspace'}
              </p>
            </div>
            <div className="shrink-0 rounded-xl bg-gradient-to-r from-[#06b6d4] to-[#d946ef] p-px transition-all hover:scale-[1.02] hover:shadow-[0_0_20px_rgba(6,182,212,0.25)]">
              <button
                data-testid="new-project-button"
                onClick={props.onNewProject}
                className="flex items-center gap-2 rounded-xl bg-black px-6 py-3 text-sm font-bold uppercase tracking-widest text-white"
              >
                <Plus size={20} strokeWidth={3} /> New Project
              </button>
            </div>
          </div>

          <div className="grid grid-cols-1 gap-6 md:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4">
            {projects.map((project) => (
              <ProjectCard
                key={project.path}
                project={project}
                onOpen={() => props.onOpenProject(project.path)}
                onDelete={() => props.onAskDelete(project)}
              />
            ))}
          </div>
        </main>
      </div>
    </div>
  );
}

function ProjectCard({ project, onOpen, onDelete }: { project: Project; onOpen(): void; onDelete(): void }) {
  return (
    <div
      data-testid="project-card"
      data-path={project.path}
      onClick={onOpen}
      className="group relative cursor-pointer overflow-hidden rounded-2xl border border-white/5 bg-[#121212] transition-all hover:scale-[1.02] hover:border-fuchsia-400"
    >
      <button
        data-testid="delete-project-button"
        onClick={(e) => {
          e.stopPropagation();
          onDelete();
        }}
        className="absolute right-2 top-2 z-10 rounded-md bg-black/50 p-1.5 text-white opacity-0 transition-all group-hover:opacity-100 hover:bg-red-600"
      >
        <X size={14} />
      </button>
      <div className="flex aspect-video items-center justify-center border-b border-white/5 bg-[#1a1a1a]">
        {project.thumbnail ? (
          <img src={convertFileSrc(project.thumbnail)} alt="Preview" className="h-full w-full object-cover" />
        ) : (
          <LayoutGrid size={40} className="text-zinc-800" />
        )}
      </div>
      <div className="p-4">
        <p data-testid="project-card-name" className="truncate text-sm font-bold uppercase text-white">
          {project.name}
        </p>
      </div>
    </div>
  );
}
