/*
 * Turns error codes, raw bytes and numbers into text that does not depend on the process locale.
 * Checking and repairing UTF-8 both step through the input with utf8_sequence_at(), which returns
 * at least 1, so their loops end. debug_quote() repairs its input before escaping it, so its byte
 * tests run on well-formed text. The number formatters rest on std::to_chars, the error text on a
 * "C" locale object.
 */
#include "platform/text.h"

#include <locale.h>
#include <string.h>

#include <charconv>
#include <cmath>
#include <cstdint>

namespace rm::platform {

std::string os_error_text(int err) {
  // Created on the first call and kept for the life of the process, so setlocale() elsewhere
  // cannot change the language of the text.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const char* desc = strerror_l(err, c_locale);
  return std::string(desc) + " (os error " + decimal(err) + ")";
}

namespace {

// The bytes of the UTF-8 sequence that begins at `i` (at least one): the
// whole sequence when it is well-formed (`valid`), else its maximal subpart
// (the WHATWG / Unicode rule that yields one U+FFFD per bad sequence).
size_t utf8_sequence_at(std::string_view s, size_t i, bool& valid) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  // No bounds check here: callers must pass i < s.size(), as both loops below do.
  const unsigned char c = p[i];
  valid = c < 0x80;
  if (valid) return 1;
  // Length of the sequence and the allowed range of its second byte.
  size_t len = 0;
  // Some leads narrow this range: 0xE0 0x80 and 0xF0 0x80 would begin overlong forms, 0xED 0xA0 a
  // surrogate, 0xF4 0x90 a value above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c == 0xE0) { len = 3; lo = 0xA0; }
  else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) len = 3;
  else if (c == 0xED) { len = 3; hi = 0x9F; }
  else if (c == 0xF0) { len = 4; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) len = 4;
  else if (c == 0xF4) { len = 4; hi = 0x8F; }
  if (len == 0) return 1;
  size_t j = 1;
  for (; j < len; ++j) {
    if (i + j >= s.size()) break;
    unsigned char b = p[i + j];
    unsigned char l = (j == 1) ? lo : 0x80, h = (j == 1) ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  // For 0xE2 0x82 'A' the loop breaks at j = 2 with len = 3, so the caller replaces two bytes once
  // and resumes at 'A'.
  valid = j == len;
  return j;
}

}  // namespace

std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    bool valid;
    const size_t len = utf8_sequence_at(s, i, valid);
    if (valid) {
      out.append(s.substr(i, len));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += len;
  }
  return out;
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    bool valid;
    i += utf8_sequence_at(s, i, valid);
    if (!valid) return false;
  }
  return true;
}

std::string debug_quote(std::string_view raw) {
  std::string s = lossy_utf8(raw);
  std::string out = "\"";
  static const char* hex = "0123456789abcdef";
  auto escape = [&](unsigned code) {  // \u{hex digits}, no leading zeros
    out += "\\u{";
    if (code >= 0x10) out.push_back(hex[code >> 4]);
    out.push_back(hex[code & 15]);
    out += "}";
  };
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // U+0080 to U+009F (C1 controls) arrive as 0xC2 0x80..0x9F.
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      // After 0xC2 the second byte equals the code point (0xC2 0x80 is U+0080); ++i keeps it from
      // being written again.
      escape(static_cast<unsigned char>(s[++i]));
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          escape(c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

namespace {
// A template so that to_chars sees the real type: 23.976f widened to double would need more
// digits.
template <typename F>
std::string shortest(F v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  auto e = s.find('e');
  if (e != std::string::npos) {
    // "1e+20" -> "1e20", "1.2e-07" -> "1.2e-7"
    size_t d = e + 1;
    // For "1.2e-07", d passes the minus to index 5, one zero goes, and the loop stops because the
    // last digit must stay.
    if (d < s.size() && s[d] == '+') s.erase(d, 1);
    else if (d < s.size() && s[d] == '-') ++d;
    while (d + 1 < s.size() && s[d] == '0') s.erase(d, 1);
    return s;
  }
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}
}  // namespace

std::string shortest_double(double v) { return shortest(v); }
std::string shortest_float(float v) { return shortest(v); }

std::string percent_decode(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Decoded bytes are not scanned again, so "%2541" gives "%41".
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string fixed_decimal(double v, int decimals) {
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  // 1e308 with 300 decimals needs 610 characters, more than the buffer holds, and gives "0".
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

}  // namespace rm::platform
