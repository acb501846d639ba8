// Short on-screen messages: `showNotify` shows one for three seconds.
import { setSession } from './store';
import type { ToastType } from '../model/project';

const TOAST_MS = 3000;

export function showNotify(message: string, type: ToastType): void {
  setSession({ toast: { message, type } });
  // Earlier timers are not cancelled: the first one to end hides the toast.
  setTimeout(() => setSession({ toast: null }), TOAST_MS);
}
