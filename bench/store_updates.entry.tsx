// Page side of the store-update benchmark: the real root component on the
// editor screen, plus two probes that read one clip's position each.
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import App from '../web/shell/App';
import { commit, documentOf, editorStore, initialEditorState, restoreInvariants, useEditor } from '../web/editor/store';
import type { EditorDocument } from '../web/editor/store';

function ClipStartProbe({ id }: { id: string }) {
  const start = useEditor((s) => s.clips.find((c) => c.id === id)?.start);
  return <span data-probe={id}>{start}</span>;
}

function Bench() {
  return (
    <>
      <App />
      <ClipStartProbe id="moved" />
      <ClipStartProbe id="still" />
    </>
  );
}

export function load(doc: EditorDocument): void {
  editorStore.setState({ ...initialEditorState(), ...doc, showProjectManager: false }, true);
}

export function mount(doc: EditorDocument): void {
  load(doc);
  const el = document.createElement('div');
  document.body.appendChild(el);
  flushSync(() => createRoot(el).render(<Bench />));
}

/** Moves the clip "moved" by `dx` seconds through the store, rendering synchronously. */
export function moveOnce(dx: number): void {
  flushSync(() => {
    commit((d) => ({ clips: d.clips.map((c) => (c.id === 'moved' ? { ...c, start: c.start + dx } : c)) }));
  });
}

export function clipCount(): number {
  return editorStore.getState().clips.length;
}

/** The commit's own work for one move (the edit and the invariants), without updating the store. */
export function invariantsOnce(dx: number): void {
  const s = editorStore.getState();
  const clips = s.clips.map((c) => (c.id === 'moved' ? { ...c, start: c.start + dx } : c));
  restoreInvariants({ ...documentOf(s), clips }, s, s);
}
