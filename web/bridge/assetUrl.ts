import { shellApi } from './shell';

// The URL under which the web view loads a local file.
export function convertFileSrc(path: string): string {
  const api = shellApi();
  if (api) return api.convertFileSrc(path);
  return 'asset://localhost/' + encodeURIComponent(path);
}
