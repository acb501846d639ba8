/*
 * Finds the pixel size of a picture from its header, without decoding the image. read_image_size
 * opens the file, wraps the descriptor in a buffered Reader and hands that to the one parser the
 * caller's format selects. The parsers take bytes strictly forwards, check signatures before they
 * take sizes, and end either in size_of or in fail or short_read. A failed read leaves its cause
 * in the Reader, where short_read picks it up for the message.
 */
#include "media/image_header.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "platform/files.h"
#include "platform/text.h"

namespace rm::media {

namespace {

// Sequential reads from a file with a small buffer; only the header is read.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}
  // Reads exactly n bytes into out. False at the end of the file or on an
  // error (`err` is then the errno, or 0 for the end of the file).
  bool read(unsigned char* out, size_t n) {
    // One request may span several refills: the buffer's rest is copied first, then the loop
    // fetches more until n reaches 0.
    while (n > 0) {
      if (pos_ == len_) {
        ssize_t r = ::read(fd_, buf_, sizeof buf_);
        // A signal interrupted the call before any data came; the buffer is still used up, so the
        // next round simply reads again.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
          err = r < 0 ? errno : 0;
          return false;
        }
        pos_ = 0;
        len_ = static_cast<size_t>(r);
      }
      size_t take = std::min(n, len_ - pos_);
      std::memcpy(out, buf_ + pos_, take);
      pos_ += take;
      out += take;
      n -= take;
    }
    return true;
  }
  // Uses up the buffered bytes first, because the descriptor already stands behind them; only the
  // rest is sought. Seeking past the end of a regular file succeeds, so a cut file is noticed by
  // the next read, not here. If seeking fails, the bytes are read and dropped; the buffer is empty
  // by then, so read continues at the right place.
  bool skip(size_t n) {
    size_t in_buf = std::min(n, len_ - pos_);
    pos_ += in_buf;
    n -= in_buf;
    if (n == 0) return true;
    if (::lseek(fd_, static_cast<off_t>(n), SEEK_CUR) >= 0) return true;
    unsigned char tmp[4096];
    while (n > 0) {
      size_t k = std::min(n, sizeof tmp);
      if (!read(tmp, k)) return false;
      n -= k;
    }
    return true;
  }
  int err = 0;

 private:
  int fd_;
  unsigned char buf_[4096];
  size_t pos_ = 0, len_ = 0;
};

uint32_t be16(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }
// Each byte is widened to uint32_t before the shift; as a plain int, a first byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint32_t le16(const unsigned char* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t le24(const unsigned char* p) { return le16(p) | (uint32_t{p[2]} << 16); }
uint32_t le32(const unsigned char* p) { return le24(p) | (uint32_t{p[3]} << 24); }

ImageSize fail(std::string text) {
  ImageSize s;
  s.error = std::move(text);
  return s;
}
ImageSize size_of(uint32_t w, uint32_t h) {
  ImageSize s;
  s.ok = true;
  s.width = w;
  s.height = h;
  return s;
}

// A failed read: the operating system's text, or the header being cut short.
ImageSize short_read(const Reader& r, const char* format) {
  if (r.err != 0) return fail(platform::os_error_text(r.err));
  return fail(std::string("the ") + format + " header is incomplete (unexpected end of file)");
}

ImageSize read_png(Reader& r) {
  // Signature, then the first chunk, which must be IHDR: width, height (big-endian).
  unsigned char h[24];
  // 24 bytes: signature 8, chunk length 4, chunk type 4, width 4, height 4. A file shorter than
  // that counts as incomplete, whatever its signature.
  if (!r.read(h, sizeof h)) return short_read(r, "PNG");
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(h, sig, 8) != 0) return fail("not a PNG file (bad signature)");
  if (std::memcmp(h + 12, "IHDR", 4) != 0) return fail("invalid PNG file: the first chunk is not IHDR");
  return size_of(be32(h + 16), be32(h + 20));
}

ImageSize read_bmp(Reader& r) {
  unsigned char h[26];
  // 14 bytes of file header plus the 4-byte size of the info header, which decides how the
  // dimensions are stored.
  if (!r.read(h, 18)) return short_read(r, "BMP");
  if (h[0] != 'B' || h[1] != 'M') return fail("not a BMP file (bad signature)");
  uint32_t info_size = le32(h + 14);
  if (info_size == 12) {  // BITMAPCOREHEADER: 16-bit sizes
    if (!r.read(h + 18, 4)) return short_read(r, "BMP");
    return size_of(le16(h + 18), le16(h + 20));
  }
  if (info_size < 16) return fail("invalid BMP file: unknown header size");
  if (!r.read(h + 18, 8)) return short_read(r, "BMP");
  auto w = static_cast<int32_t>(le32(h + 18));
  // A stored 0xFFFFFFF7 becomes -9 and then height 9. The negation below is done in 64 bits
  // because -2147483648 has no positive counterpart in 32.
  auto ht = static_cast<int32_t>(le32(h + 22));
  if (w < 0) return fail("invalid BMP file: negative width");
  // A negative height marks rows stored top-down.
  uint32_t height = ht < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(ht)) : static_cast<uint32_t>(ht);
  return size_of(static_cast<uint32_t>(w), height);
}

ImageSize read_webp(Reader& r) {
  unsigned char h[30];
  // 20 bytes: "RIFF", its size, "WEBP", the first chunk's tag and that chunk's size. Neither size
  // is looked at; the tag alone picks the layout.
  if (!r.read(h, 20)) return short_read(r, "WebP");
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WEBP", 4) != 0)
    return fail("not a WebP file (bad RIFF signature)");
  if (std::memcmp(h + 12, "VP8 ", 4) == 0) {  // lossy: frame tag, start code, 14-bit sizes
    if (!r.read(h + 20, 10)) return short_read(r, "WebP");
    if (h[23] != 0x9D || h[24] != 0x01 || h[25] != 0x2A) return fail("invalid WebP file: bad VP8 start code");
    // The upper two bits of each field are a scaling hint and must be masked off.
    return size_of(le16(h + 26) & 0x3FFF, le16(h + 28) & 0x3FFF);
  }
  if (std::memcmp(h + 12, "VP8L", 4) == 0) {  // lossless: signature byte, 14-bit sizes minus one
    if (!r.read(h + 20, 5)) return short_read(r, "WebP");
    if (h[20] != 0x2F) return fail("invalid WebP file: bad VP8L signature");
    // Width minus one sits in bits 0 to 13, height minus one in bits 14 to 27: 262176 is 32 + (16
    // << 14), so 33 by 17.
    uint32_t bits = le32(h + 21);
    return size_of((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (std::memcmp(h + 12, "VP8X", 4) == 0) {  // extended: 24-bit canvas sizes minus one
    if (!r.read(h + 20, 10)) return short_read(r, "WebP");
    return size_of(le24(h + 24) + 1, le24(h + 27) + 1);
  }
  return fail("invalid WebP file: unknown first chunk");
}

ImageSize read_jpeg(Reader& r) {
  unsigned char b[8];
  if (!r.read(b, 2)) return short_read(r, "JPEG");
  if (b[0] != 0xFF || b[1] != 0xD8) return fail("not a JPEG file (no start-of-image marker)");
  // Walks from segment to segment until a frame header turns up; each round must start exactly on
  // a marker.
  for (;;) {
    // Next marker: 0xFF (possibly repeated as fill), then the marker code.
    if (!r.read(b, 1)) return short_read(r, "JPEG");
    if (b[0] != 0xFF) return fail("invalid JPEG file: expected a marker");
    unsigned char m = 0xFF;
    while (m == 0xFF) {
      if (!r.read(&m, 1)) return short_read(r, "JPEG");
    }
    if (m == 0xD9) return fail("invalid JPEG file: no frame header before the end of the image");
    // Reading a length after one of these would take the next marker's bytes for it and lose the
    // position.
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01 || m == 0xD8) continue;  // markers without a length
    if (!r.read(b, 2)) return short_read(r, "JPEG");
    uint32_t len = be16(b);
    // The length counts its own two bytes, so anything below 2 would make len - 2 wrap round to a
    // huge skip.
    if (len < 2) return fail("invalid JPEG file: bad segment length");
    // 0xC4, 0xC8 and 0xCC lie within the frame header range but mark Huffman tables, a reserved
    // code and arithmetic coding settings.
    bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      // Two length bytes plus the five read next.
      if (len < 7) return fail("invalid JPEG file: frame header too short");
      if (!r.read(b, 5)) return short_read(r, "JPEG");
      return size_of(be16(b + 3), be16(b + 1));  // precision, height, width
    }
    if (!r.skip(len - 2)) return short_read(r, "JPEG");
  }
}

}  // namespace

ImageSize read_image_size(const std::string& path, ImageFormat format) {
  // The operating system ends a path at its first NUL, so the rest of the name would be dropped
  // silently.
  if (path.find('\0') != std::string::npos) return fail("Invalid path: it contains a NUL byte");
  int fd;
  if (int err = platform::open_regular(path, fd)) return fail(platform::os_error_text(err));
  Reader r(fd);
  ImageSize s;
  // Parsers return header errors as values, so the descriptor is closed after a failure as well.
  switch (format) {
    case ImageFormat::Png: s = read_png(r); break;
    case ImageFormat::Bmp: s = read_bmp(r); break;
    case ImageFormat::Webp: s = read_webp(r); break;
    case ImageFormat::Jpeg: s = read_jpeg(r); break;
  }
  ::close(fd);
  return s;
}

}  // namespace rm::media
