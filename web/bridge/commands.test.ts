// The page's command table against the back end's registration table.
import { describe, expect, expectTypeOf, it } from 'vitest';
import { COMMANDS, invoke } from './commands';
import type { ArgKind, MediaDuration } from './commands';

// Back-end argument types and the kinds the page sends for them.
const KIND_OF: Record<string, ArgKind> = {
  Path: 'text',
  Text: 'text',
  U32: 'u32',
  U64: 'u64',
  F64: 'f64',
  OptU32: 'optU32',
  Any: 'json',
  ProjectSettings: 'settings',
};

interface Registered {
  runs: 'sync' | 'async';
  args: [string, string][];
}

// The back end's table source (a header or a source file, whichever holds it).
const sources = import.meta.glob<string>('../../src/main/command_table.{h,cpp}', {
  query: '?raw',
  import: 'default',
  eager: true,
});

// Each entry reads {"name", SYNC|ASYNC, {{"key", Type}, ...}}, types written
// with or without their enum's name.
function backEndTable(): Map<string, Registered> {
  const source = Object.values(sources).join('\n');
  const entry = /\{\s*"(\w+)",\s*(SYNC|ASYNC),\s*\{((?:\s*\{\s*"\w+",\s*(?:T::)?\w+\s*\},?)*)\s*\}\s*\}/g;
  const table = new Map<string, Registered>();
  for (const m of source.matchAll(entry)) {
    const args = Array.from(m[3].matchAll(/\{\s*"(\w+)",\s*(?:T::)?(\w+)\s*\}/g), (a) => [a[1], a[2]] as [string, string]);
    table.set(m[1], { runs: m[2] === 'SYNC' ? 'sync' : 'async', args });
  }
  return table;
}

describe('command table', () => {
  const table = backEndTable();

  it('names the same 44 commands as the back end', () => {
    expect(table.size).toBe(44);
    expect(Object.keys(COMMANDS).sort()).toEqual(Array.from(table.keys()).sort());
  });

  it.each(Object.keys(COMMANDS))('%s: how it runs, its argument keys in order and their kinds', (name) => {
    const ours = COMMANDS[name as keyof typeof COMMANDS];
    const theirs = table.get(name)!;
    expect(ours.runs).toBe(theirs.runs);
    expect(Object.entries(ours.args)).toEqual(theirs.args.map(([key, type]) => [key, KIND_OF[type] ?? type]));
  });
});

describe('typed invoke', () => {
  it('takes the declared arguments and answers the declared result (checked by the type checker)', () => {
    expectTypeOf(invoke<'get_duration'>).returns.resolves.toEqualTypeOf<MediaDuration>();
    expectTypeOf(invoke<'list_project_files'>).returns.resolves.toEqualTypeOf<string[]>();
    // The calls are never made: what the type checker accepts and refuses is what these state.
    expectTypeOf(() => invoke('get_preview_frame', { path: 'a', timeMs: 1 })).returns.resolves.toEqualTypeOf<string>();
    expectTypeOf(() => invoke('get_system_gpus')).returns.resolves.toEqualTypeOf<string[]>();
    // @ts-expect-error a required key is missing
    expectTypeOf(() => invoke('save_project_data', { projectPath: 'p', data: '{}' })).toBeFunction();
    // @ts-expect-error a key of the wrong kind
    expectTypeOf(() => invoke('get_video_frame', { path: 'a', timeMs: '1' })).toBeFunction();
    // @ts-expect-error a name the back end does not know
    expectTypeOf(() => invoke('get_system_gpu')).toBeFunction();
  });
});
