// File names: which names can be one file of a folder (the media folder, the
// font folder, a project folder in the workspace) and the file name a path
// ends in. Every check of a name before a file command goes through here, so
// that a name one action takes is taken by all the others.

/** The longest file name Linux file systems store, in bytes of UTF-8. */
const NAME_MAX_BYTES = 255;

const utf8 = new TextEncoder();

/**
 * Whether a name can be one file of a folder: what the back end's file
 * commands take as a single name (not empty, not "." or "..", no "/" and no
 * NUL) and no longer than 255 bytes in UTF-8, the most a file system stores.
 * Anything else is part of a Linux file name: a backslash, a control
 * character, a leading dot, any letter.
 */
export function isFileName(name: unknown): name is string {
  return (
    typeof name === 'string' &&
    name !== '' &&
    name !== '.' &&
    name !== '..' &&
    !name.includes('/') &&
    !name.includes('\0') &&
    (name.length * 3 <= NAME_MAX_BYTES || utf8.encode(name).length <= NAME_MAX_BYTES)
  );
}

/**
 * Whether a name of the maker's font catalogue can be fetched and stored as
 * it is: a file name that also stays one segment of an address, so without
 * a backslash or a control character.
 */
export function isCatalogueFileName(name: string): boolean {
  return isFileName(name) && !/[\\\u0000-\u001f\u007f]/.test(name);
}

/**
 * The file name a path ends in, as the back end takes it: its last
 * component, trailing "/" and a final "." component ignored; "" when there
 * is none (an empty path, "/", a path ending in "..").
 */
export function fileNameOfPath(path: string): string {
  let p = path;
  for (;;) {
    const before = p.length;
    while (p.length > 1 && p.endsWith('/')) p = p.slice(0, -1);
    if (p.length >= 2 && p.endsWith('/.')) p = p.slice(0, -1);
    if (p.length === before) break;
  }
  const last = p.slice(p.lastIndexOf('/') + 1);
  return last === '.' || last === '..' ? '' : last;
}

/** The name a file at `path` gets in the media folder when imported; "" when the import would refuse it. */
export function importedFileName(path: string): string {
  const name = fileNameOfPath(path);
  return isFileName(name) ? name : '';
}

/** The text after the last "/" or "\" of an installed font's path. */
export function fontFileOfPath(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}
