// Small text helpers shared by the back end: locale-independent, no I/O.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

namespace rm::platform {

// The operating system's description of `err` in English, followed by
// " (os error N)", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int err);

// `bytes` as UTF-8 where every invalid sequence becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// True when `s` is well-formed UTF-8 (what lossy_utf8() leaves unchanged).
bool is_valid_utf8(std::string_view s);

// `s` (lossy UTF-8) in double quotes with quotes, backslashes and control
// characters escaped: "\"a\\\"b\\n\"" for a"b<newline>. The C0 controls,
// DEL and the C1 controls (U+0080 to U+009F) without a short form are
// written as \u{hex}.
std::string debug_quote(std::string_view s);

// Shortest decimal that reads back as the same double (the shorter of the
// plain and the exponent form), with a ".0" added to whole numbers and a bare
// exponent: 1.5, 2.0, 1e20, 1.2e-7.
std::string shortest_double(double v);

// The same for a 32-bit float: 23.976f gives "23.976".
std::string shortest_float(float v);

// Decodes every "%" followed by two hex digits to its byte; anything else,
// a lone "%" included, stays as written.
std::string percent_decode(std::string_view s);

// Fixed notation with `decimals` digits after the point, locale-independent.
std::string fixed_decimal(double v, int decimals);

// An integer in decimal digits, locale-independent: -42 gives "-42".
template <typename Int>
std::string decimal(Int v) {
  static_assert(std::is_integral_v<Int>);
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace rm::platform
