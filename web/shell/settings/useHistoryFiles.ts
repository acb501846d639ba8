// The project's saved versions, newest first, read while the History tab is shown.
import { useEffect, useState } from 'react';
import { invoke } from '../../bridge/commands';
import type { ToastType } from '../../model/project';

export function useHistoryFiles(
  shown: boolean,
  projectPath: string | null,
  showNotify: (message: string, type: ToastType) => void,
): { files: string[]; isLoading: boolean } {
  const [files, setFiles] = useState<string[]>([]);
  const [isLoading, setIsLoading] = useState(false);

  useEffect(() => {
    if (!shown || !projectPath) return;
    let live = true;
    setIsLoading(true);
    invoke('list_project_files', { projectPath })
      .then((list) => {
        if (live) setFiles([...(list ?? [])].reverse());
      })
      .catch((err) => {
        console.error('Failed to load project history:', err);
        showNotify('Error loading history logs', 'error');
      })
      .finally(() => {
        if (live) setIsLoading(false);
      });
    return () => {
      live = false;
    };
  }, [shown, projectPath]);

  return { files, isLoading };
}
