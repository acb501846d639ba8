// Back-end commands and local file URLs.
import { shellApi, withShell } from './shell';

// Calls a back-end command. Resolves with its JSON result; rejects with the
// command's error text (a plain string).
export function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  return withShell((api) => api.invoke(cmd, args) as Promise<T>);
}

// The URL under which the web view loads a local file.
export function convertFileSrc(path: string): string {
  const api = shellApi();
  if (api) return api.convertFileSrc(path);
  return 'asset://localhost/' + encodeURIComponent(path);
}

// The text of a rejection: commands reject with a string, anything else is
// turned into one.
export function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  try {
    return JSON.stringify(err);
  } catch {
    return String(err);
  }
}
