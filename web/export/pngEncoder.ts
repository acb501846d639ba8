// PNG writing for export frames: 8-bit RGBA (colour type 6), one IDAT chunk
// compressed by the engine's own zlib (CompressionStream "deflate", which
// writes the zlib format PNG needs). The pixels are written exactly as given
// (no premultiplication, no colour conversion). Rows may be given bottom row
// first, as a WebGL read-back delivers them: they are then written in
// reverse order, so no upright copy is needed.

export interface PngOptions {
  /** Rows come bottom row first (a GL read-back). */
  bottomUp?: boolean;
}

/** A zlib stream (RFC 1950) of the bytes. */
export type ZlibDeflate = (bytes: Uint8Array) => Promise<Uint8Array>;

/**
 * zlib through the engine's CompressionStream: native code, in any thread.
 * The bytes are written into the stream and its output read back here: no
 * Blob or Response holds them, whose memory (kept outside the script heap,
 * a Blob's also by the network process) would go only with a collection
 * that a long export does not bring soon enough.
 */
const nativeZlib: ZlibDeflate = async (bytes) => {
  const zlib = new CompressionStream('deflate');
  const writer = zlib.writable.getWriter();
  const written = writer.write(bytes as Uint8Array<ArrayBuffer>).then(() => writer.close());
  written.catch(() => {}); // a failure shows in the read as well
  const chunks: Uint8Array[] = [];
  let length = 0;
  const reader = zlib.readable.getReader();
  for (let r = await reader.read(); !r.done; r = await reader.read()) {
    chunks.push(r.value);
    length += r.value.length;
  }
  await written;
  const out = new Uint8Array(length);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
};

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

const CRC_TABLE = (() => {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  return table;
})();

/** CRC-32 (the PNG/zlib polynomial) of bytes[start, end). */
export function crc32(bytes: Uint8Array, start = 0, end = bytes.length): number {
  let c = -1;
  for (let i = start; i < end; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

/**
 * The scanlines as PNG stores them before deflate: each row starts with its
 * filter type. Rows use the "Up" filter (the byte minus the byte above it;
 * the first row has nothing above, so "None" is the same thing there):
 * cheap to compute and a large gain on video frames, whose rows resemble
 * their neighbours.
 */
function filterRows(pixels: Uint8Array, width: number, height: number, bottomUp: boolean): Uint8Array {
  const stride = width * 4;
  const out = new Uint8Array((stride + 1) * height);
  let prev = -1;
  for (let y = 0; y < height; y++) {
    const src = (bottomUp ? height - 1 - y : y) * stride;
    let o = y * (stride + 1);
    if (prev < 0) {
      out[o++] = 0;
      out.set(pixels.subarray(src, src + stride), o);
    } else {
      out[o++] = 2;
      for (let x = 0; x < stride; x++) out[o + x] = pixels[src + x] - pixels[prev + x];
    }
    prev = src;
  }
  return out;
}

function writeChunk(out: Uint8Array, at: number, type: string, data: Uint8Array): number {
  const view = new DataView(out.buffer, out.byteOffset, out.byteLength);
  view.setUint32(at, data.length);
  for (let i = 0; i < 4; i++) out[at + 4 + i] = type.charCodeAt(i);
  out.set(data, at + 8);
  view.setUint32(at + 8 + data.length, crc32(out, at + 4, at + 8 + data.length));
  return at + 12 + data.length;
}

/** A complete PNG file of the W × H RGBA pixels. */
export async function encodePng(
  pixels: Uint8Array,
  width: number,
  height: number,
  options: PngOptions = {},
  deflate: ZlibDeflate = nativeZlib,
): Promise<Uint8Array> {
  if (!(width > 0 && height > 0) || !Number.isInteger(width) || !Number.isInteger(height)) {
    throw new RangeError(`PNG size must be whole and positive: ${width}x${height}`);
  }
  if (pixels.length !== width * height * 4) {
    throw new RangeError(`PNG pixels: ${pixels.length} bytes for ${width}x${height} RGBA`);
  }
  const header = new Uint8Array(13);
  const hv = new DataView(header.buffer);
  hv.setUint32(0, width);
  hv.setUint32(4, height);
  header[8] = 8; // bits per channel
  header[9] = 6; // RGBA
  // compression 0, filter method 0, no interlace
  const idat = await deflate(filterRows(pixels, width, height, options.bottomUp ?? false));
  const out = new Uint8Array(SIGNATURE.length + (12 + 13) + (12 + idat.length) + 12);
  out.set(SIGNATURE, 0);
  let at = writeChunk(out, SIGNATURE.length, 'IHDR', header);
  at = writeChunk(out, at, 'IDAT', idat);
  writeChunk(out, at, 'IEND', new Uint8Array(0));
  return out;
}

const B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const B64_CODES = Uint8Array.from(B64, (c) => c.charCodeAt(0));

/** Standard Base64 (with padding) of the bytes. */
export function base64(bytes: Uint8Array): string {
  const n = bytes.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o++] = B64_CODES[v >>> 18];
    out[o++] = B64_CODES[(v >>> 12) & 63];
    out[o++] = B64_CODES[(v >>> 6) & 63];
    out[o++] = B64_CODES[v & 63];
  }
  if (i < n) {
    const v = (bytes[i] << 16) | (i + 1 < n ? bytes[i + 1] << 8 : 0);
    out[o++] = B64_CODES[v >>> 18];
    out[o++] = B64_CODES[(v >>> 12) & 63];
    out[o++] = i + 1 < n ? B64_CODES[(v >>> 6) & 63] : 61;
    out[o++] = 61;
  }
  return new TextDecoder('latin1').decode(out);
}

/** The W × H RGBA pixels as a complete PNG data URL. */
export async function pngDataUrl(
  pixels: Uint8Array,
  width: number,
  height: number,
  options: PngOptions = {},
  deflate: ZlibDeflate = nativeZlib,
): Promise<string> {
  return 'data:image/png;base64,' + base64(await encodePng(pixels, width, height, options, deflate));
}
