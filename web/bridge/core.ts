// The raw call to a back-end command, by any name with any arguments: only
// the typed `invoke` of `commands.ts` uses it.
import { withShell } from './shell';

// Calls a back-end command. Resolves with its JSON result; rejects with the
// command's error text (a plain string).
export function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  return withShell((api) => api.invoke(cmd, args) as Promise<T>);
}
