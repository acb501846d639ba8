// The editor's named actions: the one list of operations (split, delete,
// copy, paste, undo, redo, toggle snap, seek, jump …) that keyboard
// shortcuts, buttons and menus all dispatch by name.
//
// Each area registers its own actions from its own module:
//
//   registerActions({
//     deleteSelection: { edit: (doc, _args, state) => ({ clips: ... }) },
//     toggleSnap: { run: () => setSession((s) => ({ isSnapEnabled: !s.isSnapEnabled })) },
//   });
//
// An `edit` action is a pure function of the document (and, read only, the
// rest of the state) applied through `commit`, so it can be tested on its
// own and the timeline's invariants hold after it. A `run` action does
// anything else (clock, clipboard, toasts, history stacks, back end calls).
//
// Argument types are declared next to the actions by augmenting
// `EditorActionArgs`:
//
//   declare module './actions' {
//     interface EditorActionArgs { splitAndSelect: { side: 'left' | 'right' } }
//   }
import { commit, editorStore } from './store';
import type { EditorDocument, EditorState } from './store';

/**
 * Argument type of each action by name: empty here, filled in by the modules
 * that register the actions (declaration merging).
 */
interface EditorActionArgs {}

export type ActionName = keyof EditorActionArgs | (string & {});

type ArgsOf<N extends string> = N extends keyof EditorActionArgs ? EditorActionArgs[N] : unknown;

/** A pure document edit: the fields it changes (or the whole document). */
type ActionBody<A> = (
  doc: EditorDocument,
  args: A,
  state: Readonly<EditorState>,
) => Partial<EditorDocument> | EditorDocument;

interface EditAction<A = unknown> {
  edit: ActionBody<A>;
  /** Whether the action applies now; a dispatch while it does not does nothing. */
  enabled?: (state: Readonly<EditorState>, args: A) => boolean;
}

interface RunAction<A = unknown> {
  run: (args: A, state: Readonly<EditorState>) => unknown;
  enabled?: (state: Readonly<EditorState>, args: A) => boolean;
}

type EditorAction<A = unknown> = EditAction<A> | RunAction<A>;

/** Declared actions get their declared argument type; others take any arguments. */
export type ActionTable = { [N in keyof EditorActionArgs]?: EditorAction<EditorActionArgs[N]> } & {
  [name: string]: EditorAction<any> | undefined;
};

const registry = new Map<string, EditorAction<never>>();

/**
 * Adds actions to the registry. A name can be registered once: a second
 * registration throws, so two modules never silently take the same name.
 * Answers a function that removes exactly these actions again.
 */
export function registerActions(table: ActionTable): () => void {
  const names = Object.keys(table);
  for (const name of names) {
    if (registry.has(name)) throw new Error(`Editor action already registered: ${name}`);
  }
  for (const name of names) registry.set(name, table[name] as EditorAction<never>);
  return () => {
    for (const name of names) {
      if (registry.get(name) === (table[name] as EditorAction<never>)) registry.delete(name);
    }
  };
}

export function hasAction(name: string): boolean {
  return registry.has(name);
}

export function actionNames(): string[] {
  return Array.from(registry.keys()).sort();
}

/** Whether `name` is registered and applies now. */
export function isActionEnabled<N extends ActionName>(name: N, ...rest: OptionalArgs<N>): boolean {
  const action = registry.get(name) as EditorAction<unknown> | undefined;
  if (!action) return false;
  return action.enabled ? action.enabled(editorStore.getState(), rest[0]) : true;
}

type OptionalArgs<N extends string> = undefined extends ArgsOf<N> ? [args?: ArgsOf<N>] : [args: ArgsOf<N>];

/**
 * Runs the action `name`. An edit action is applied through `commit` and
 * answers the document now held; a run action answers what its body
 * answers. An unknown or disabled action does nothing and answers undefined.
 */
export function dispatch<N extends ActionName>(name: N, ...rest: OptionalArgs<N>): unknown {
  const action = registry.get(name) as EditorAction<unknown> | undefined;
  if (!action) return undefined;
  const args = rest[0];
  const state = editorStore.getState();
  if (action.enabled && !action.enabled(state, args)) return undefined;
  if ('edit' in action) return commit((doc) => action.edit(doc, args, editorStore.getState()));
  return action.run(args, state);
}
