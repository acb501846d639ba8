// Class names shared by the settings tabs' labels and fields.
export const SECTION_LABEL = 'mb-3 flex items-center gap-2 text-[10px] font-black uppercase tracking-widest text-zinc-500';
export const FIELD =
  'w-full rounded-lg border border-white/10 bg-black/40 px-3 py-2 text-sm text-white outline-none focus:border-blue-500';
