// The back end's 44 commands: their argument keys and kinds, their results,
// and an `invoke` that checks both at compile time.
//
//   const path = await invoke('create_project_setup', { rootPath, projectName, config });
//   //    ^ string
import { invoke as invokeAny } from './core';
import type { AssetDimensions, Project, ProjectSettings } from './records';

/** How the back end reads an argument from the JSON object. */
export type ArgKind = 'text' | 'u32' | 'u64' | 'f64' | 'optU32' | 'json' | 'settings';

interface KindValue {
  text: string;
  u32: number;
  u64: number;
  f64: number;
  optU32: number | null | undefined;
  json: unknown;
  settings: ProjectSettings;
}

/**
 * Every command with how it runs (on the calling thread or as a task) and
 * its argument keys in the order the back end reads them. Paths are text.
 */
export const COMMANDS = {
  move_file: { runs: 'sync', args: { source: 'text', destination: 'text' } },
  copy_file: { runs: 'sync', args: { source: 'text', destination: 'text' } },
  list_fonts: { runs: 'sync', args: { fontsPath: 'text' } },
  list_assets: { runs: 'sync', args: { projectPath: 'text' } },
  rename_file: { runs: 'sync', args: { oldPath: 'text', newPath: 'text' } },
  delete_file: { runs: 'sync', args: { path: 'text' } },
  import_asset: { runs: 'async', args: { projectPath: 'text', filePath: 'text' } },
  get_duration: { runs: 'async', args: { path: 'text' } },
  export_video: {
    runs: 'async',
    args: { projectPath: 'text', exportPath: 'text', reelmintSettings: 'text', projectDimensions: 'json', clips: 'json' },
  },
  list_projects: { runs: 'sync', args: { rootPath: 'text' } },
  extract_audio: { runs: 'async', args: { projectPath: 'text', fileName: 'text' } },
  cancel_export: { runs: 'async', args: {} },
  delete_project: { runs: 'sync', args: { path: 'text' } },
  get_image_data: { runs: 'async', args: { path: 'text' } },
  get_video_frame: { runs: 'async', args: { path: 'text', timeMs: 'f64' } },
  get_system_gpus: { runs: 'async', args: {} },
  open_font_folder: { runs: 'sync', args: { path: 'text' } },
  save_export_frame: { runs: 'async', args: { projectPath: 'text', frameIndex: 'u32', pngBase64: 'text' } },
  save_export_audio: { runs: 'async', args: { projectPath: 'text', wavBase64: 'text' } },
  check_export_target: { runs: 'async', args: { targetPath: 'text' } },
  discard_export: { runs: 'async', args: { projectPath: 'text' } },
  save_project_data: { runs: 'sync', args: { projectPath: 'text', data: 'text', timestamp: 'u64' } },
  get_waveform_data: { runs: 'async', args: { path: 'text', samples: 'u64' } },
  fetch_cloud_fonts: { runs: 'async', args: {} },
  sync_video_effect: { runs: 'async', args: { settingsFolder: 'text', videoName: 'text' } },
  get_preview_frame: { runs: 'async', args: { path: 'text', timeMs: 'f64', width: 'optU32' } },
  list_project_files: { runs: 'sync', args: { projectPath: 'text' } },
  read_specific_file: { runs: 'sync', args: { projectPath: 'text', fileName: 'text' } },
  generate_thumbnail: { runs: 'async', args: { projectPath: 'text', fileName: 'text', timeSeconds: 'f64' } },
  read_settings_file: { runs: 'async', args: { path: 'text' } },
  save_settings_file: { runs: 'async', args: { path: 'text', content: 'text' } },
  download_font_file: { runs: 'async', args: { url: 'text', path: 'text' } },
  load_latest_project: { runs: 'sync', args: { projectPath: 'text' } },
  load_project_config: { runs: 'async', args: { path: 'text' } },
  save_project_config: { runs: 'async', args: { path: 'text', config: 'settings' } },
  check_notifications: { runs: 'async', args: { settingsPath: 'text' } },
  create_project_setup: { runs: 'async', args: { rootPath: 'text', projectName: 'text', config: 'settings' } },
  get_asset_dimensions: { runs: 'async', args: { path: 'text' } },
  load_specific_project: { runs: 'sync', args: { projectPath: 'text', fileName: 'text' } },
  download_youtube_video: { runs: 'async', args: { projectPath: 'text', settingsFolder: 'text', url: 'text' } },
  assemble_exported_video: {
    runs: 'async',
    args: { projectPath: 'text', targetPath: 'text', fps: 'u32', duration: 'f64', width: 'u32', height: 'u32' },
  },
  init_settings_structure: { runs: 'async', args: { path: 'text' } },
  transfer_folder_content: { runs: 'async', args: { oldPath: 'text', newPath: 'text' } },
  init_workspace_structure: { runs: 'async', args: { path: 'text' } },
} as const satisfies Record<string, { runs: 'sync' | 'async'; args: Record<string, ArgKind> }>;

export type CommandName = keyof typeof COMMANDS;

type ArgSpec<C extends CommandName> = (typeof COMMANDS)[C]['args'];
type RequiredKeys<S> = { [K in keyof S]: S[K] extends 'optU32' ? never : K }[keyof S];
type OptionalKeys<S> = Exclude<keyof S, RequiredKeys<S>>;

/** The argument object of a command (a missing optional key means "not given"). */
type CommandArgs<C extends CommandName> = {
  [K in RequiredKeys<ArgSpec<C>>]: KindValue[ArgSpec<C>[K] & ArgKind];
} & {
  [K in OptionalKeys<ArgSpec<C>>]?: KindValue[ArgSpec<C>[K] & ArgKind];
};

/** `get_duration`'s answer: seconds. */
export interface MediaDuration {
  duration: number;
}

/** One announcement as the back end sends it; the page checks every field before use. */
type NotificationRecord = Record<string, unknown>;

/** What each command answers on success. */
export interface CommandResults {
  move_file: string;
  copy_file: string;
  list_fonts: string[];
  list_assets: string[];
  rename_file: null;
  delete_file: null;
  import_asset: string;
  get_duration: MediaDuration;
  export_video: null;
  list_projects: Project[];
  extract_audio: string;
  cancel_export: null;
  delete_project: null;
  get_image_data: string;
  get_video_frame: string;
  get_system_gpus: string[];
  open_font_folder: null;
  save_export_frame: null;
  save_export_audio: null;
  check_export_target: null;
  discard_export: null;
  save_project_data: null;
  get_waveform_data: number[];
  fetch_cloud_fonts: unknown;
  sync_video_effect: string;
  get_preview_frame: string;
  list_project_files: string[];
  read_specific_file: string;
  generate_thumbnail: string;
  read_settings_file: string;
  save_settings_file: null;
  download_font_file: null;
  load_latest_project: string;
  load_project_config: ProjectSettings;
  save_project_config: string;
  check_notifications: NotificationRecord[];
  create_project_setup: string;
  get_asset_dimensions: AssetDimensions;
  load_specific_project: string;
  download_youtube_video: string;
  assemble_exported_video: null;
  init_settings_structure: null;
  transfer_folder_content: null;
  init_workspace_structure: null;
}

type ArgsParam<C extends CommandName> = keyof ArgSpec<C> extends never
  ? [args?: Record<string, never>]
  : [args: CommandArgs<C>];

/**
 * Calls a back-end command with its typed arguments. Resolves with its
 * typed result; rejects with the command's error text (a plain string).
 */
export function invoke<C extends CommandName>(cmd: C, ...args: ArgsParam<C>): Promise<CommandResults[C]> {
  return invokeAny<CommandResults[C]>(cmd, args[0]);
}

/** The typed call, as services take it. */
export type Invoke = typeof invoke;

/**
 * An `invoke` made of a function that takes every call by name and argument
 * object: a cache in front of the back end, a gate, a test's stand-in.
 */
export function forwardingInvoke(forward: Forward): Invoke {
  return ((cmd: CommandName, args?: object) => forward(cmd, args)) as Invoke;
}

/** A call passed on by name and argument object, checked where it was made. */
export type Forward = (cmd: CommandName, args: object | undefined) => Promise<unknown>;

/** `invoke` as a `Forward`, for code that passes calls on unchanged. */
export function forwardOf(invoke: Invoke): Forward {
  return invoke as Forward;
}
