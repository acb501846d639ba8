// The editor's named actions: the one list of operations (split, delete,
// copy, paste, undo, redo, toggle snap, seek, jump …) that keyboard
// shortcuts, buttons and menus all dispatch by name.
//
// Each area registers its own actions from its own module:
//
//   registerActions({
//     deleteSelection: { edit: (state) => ({ doc: { clips: ... }, undo: 'step' }) },
//     seek: { run: ({ time }) => playbackClock.seek(time) },
//   });
//
// An `edit` action is a pure function of the state and its arguments that
// answers the change it makes (model/change.ts): `dispatch` applies it
// through `commit` (so the timeline's invariants hold after it), records it
// in the undo history as it says, shows its toast and writes its console
// lines; `after` then does what the change asks of the world (back-end
// calls). A `run` action does anything else (clock, clipboard, pointer,
// undo and redo themselves).
//
// Names and argument types are declared next to the actions by augmenting
// `EditorActionArgs`; only declared names can be registered or dispatched:
//
//   declare module './actions' {
//     interface EditorActionArgs { splitAndSelect: { side: 'left' | 'right' } }
//   }
import { commit, editorStore } from './store';
import type { EditorDocument, EditorState } from './store';
import { commitUnrecorded, settleRecorder, stepStacks } from './history';
import { showNotify } from './toast';
import type { Change } from '../model/change';

/**
 * Argument type of each action by name: empty here, filled in by the modules
 * that register the actions (declaration merging, which needs the export).
 * @public
 */
export interface EditorActionArgs {}

export type ActionName = keyof EditorActionArgs;

type ArgsOf<N extends ActionName> = EditorActionArgs[N];

/** The arguments of a pure edit, for declaring the action that registers it. */
export type EditArgs<F> = F extends (state: never, args: infer A) => Change ? A : never;

interface EditAction<A> {
  edit: (state: Readonly<EditorState>, args: A) => Change;
  /** Follows the applied change: `before` is the state the edit was made on. */
  after?: (change: Change, args: A, before: Readonly<EditorState>) => void;
  /** Whether the action applies now; a dispatch while it does not does nothing. */
  enabled?: (state: Readonly<EditorState>, args: A) => boolean;
}

interface RunAction<A> {
  run: (args: A, state: Readonly<EditorState>) => unknown;
  enabled?: (state: Readonly<EditorState>, args: A) => boolean;
}

type EditorAction<A> = EditAction<A> | RunAction<A>;

/** Actions by name, each taking its declared arguments. */
export type ActionTable = { [N in ActionName]?: EditorAction<ArgsOf<N>> };

const registry = new Map<ActionName, EditorAction<never>>();

/**
 * Adds actions to the registry. A name can be registered once: a second
 * registration throws, so two modules never silently take the same name.
 * Answers a function that removes exactly these actions again.
 */
export function registerActions(table: ActionTable): () => void {
  const names = Object.keys(table) as ActionName[];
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

export function hasAction(name: ActionName): boolean {
  return registry.has(name);
}

type OptionalArgs<N extends ActionName> = undefined extends ArgsOf<N> ? [args?: ArgsOf<N>] : [args: ArgsOf<N>];

/** A named action with its arguments, as a key binding or a menu holds it. */
export type ActionCall = {
  [N in ActionName]: undefined extends ArgsOf<N> ? { name: N; args?: ArgsOf<N> } : { name: N; args: ArgsOf<N> };
}[ActionName];

/** An action call, checked against the action's declared arguments. */
export function actionCall<N extends ActionName>(name: N, ...rest: OptionalArgs<N>): ActionCall {
  return (rest.length === 0 || rest[0] === undefined ? { name } : { name, args: rest[0] }) as ActionCall;
}

function lookup(name: ActionName): EditorAction<unknown> | undefined {
  return registry.get(name) as EditorAction<unknown> | undefined;
}

/**
 * Makes a change: its document fields and session values in one update,
 * entered in the undo history as it says; then its toast and console lines.
 * Answers the document now held.
 */
function applyChange(change: Change): EditorDocument {
  const doc = change.doc ?? {};
  const session = change.session ?? {};
  let after: EditorDocument;
  switch (change.undo) {
    case 'step':
    case 'stepWithoutTracks':
      // Edits still waiting for the recorder are a step of their own, before this one.
      settleRecorder();
      after = commit(() => doc, { ...session, ...stepStacks(editorStore.getState(), change.undo === 'step') });
      break;
    case 'baseline':
      after = commitUnrecorded(() => doc, session);
      break;
    default:
      after = commit(() => doc, session);
  }
  for (const [level, ...line] of change.logs ?? []) console[level](...line);
  if (change.toast) showNotify(change.toast.message, change.toast.type);
  return after;
}

function perform(action: EditorAction<unknown>, args: unknown): unknown {
  const state = editorStore.getState();
  if (action.enabled && !action.enabled(state, args)) return undefined;
  if (!('edit' in action)) return action.run(args, state);
  const change = action.edit(state, args);
  const after = applyChange(change);
  action.after?.(change, args, state);
  return after;
}

/**
 * Runs the action `name`. An edit action's change is applied (see
 * applyChange) and the document now held is answered; a run action answers
 * what its body answers. An unregistered or disabled action does nothing
 * and answers undefined.
 */
export function dispatch<N extends ActionName>(name: N, ...rest: OptionalArgs<N>): unknown {
  const action = lookup(name);
  return action ? perform(action, rest[0]) : undefined;
}

/** Runs an action call (a key binding's, a menu item's). */
export function dispatchCall(call: ActionCall): unknown {
  const action = lookup(call.name);
  return action ? perform(action, 'args' in call ? call.args : undefined) : undefined;
}
