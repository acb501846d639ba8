/*
 * Turns text into numbers and back, trims it, takes paths apart and picks the telling line out of
 * ffmpeg's output. The functions keep no state between calls apart from one C locale, created once
 * for number reading. Those that return a string_view hand back a part of the caller's text, which
 * must outlive the result. plain_decimal lays out what shortest_digits finds, extension_of builds
 * on final_name, and ffmpeg_failure_text trims each line with trim_unicode before sorting it.
 */
#include "media/media_text.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdint>

namespace rm::media {

namespace {

// Only a is lowered, so b must be given in lower case.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The grammar is checked by hand before the conversion, because strtod alone also takes leading
// blanks, hexadecimal and "nan(1)", and stops quietly at trailing text.
std::optional<double> parse_float(std::string_view s, std::string& error) {
  if (s.empty()) {
    error = "cannot parse float from empty string";
    return std::nullopt;
  }
  auto invalid = [&]() -> std::optional<double> {
    error = "invalid float literal";
    return std::nullopt;
  };
  bool negative = false;
  std::string_view body = s;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (iequals(body, "inf") || iequals(body, "infinity")) {
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  if (iequals(body, "nan")) return negative ? -std::nan("") : std::nan("");

  // digits [. digits] [e [sign] digits], with at least one digit before the exponent
  size_t i = 0, digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so "1." and ".5" pass while "." and
  // "e5" do not.
  if (digits == 0) return invalid();
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return invalid();
  }
  // Something was left over: "1,5" stops at index 1 of 3.
  if (i != body.size()) return invalid();

  // The text is now a plain decimal number; strtod_l with the C locale gives
  // the correctly rounded value, infinity or zero out of range, whatever the
  // program's locale.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // strtod_l needs a terminating NUL, which a string_view does not promise. The copy is of s, not
  // body, so the sign is included.
  std::string text(s);
  return strtod_l(text.c_str(), nullptr, c_locale);
}

// Without a precision, to_chars writes the fewest digits that read back as v. 123456.789 gives
// "1.23456789e+05", hence digits "123456789" and point 6. v must be finite, since "inf" has no
// exponent to split at; plain_decimal sorts those values out first. The longest text takes 24
// characters, well within the buffer.
ShortestDigits shortest_digits(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  ShortestDigits d;
  if (!sci.empty() && sci[0] == '-') {
    d.negative = true;
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  for (char c : sci.substr(0, e))
    if (c != '.') d.digits.push_back(c);
  int exp = 0;
  std::string_view es = sci.substr(e + 1);
  // from_chars accepts a minus sign but not a plus.
  if (!es.empty() && es[0] == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  // Scientific notation has one digit before its point, the 0.<digits> form none, so the exponent
  // grows by one.
  d.point = exp + 1;
  return d;
}

std::string plain_decimal(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  const auto [negative, digits, point] = shortest_digits(v);
  std::string out = negative ? "-" : "";
  // The sign is kept, so negative zero comes out as "-0".
  if (digits == "0") return out + "0";
  // The point falls before, behind or within the digits. 1e-7 has point -6: "0.", six zeros, "1".
  // 1e20 has point 21 and one digit, so 20 zeros follow. 123456.789 has point 6 and is split after
  // six digits.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

namespace {

// Length of the white-space character starting at s[i], or 0.
size_t space_at(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // Decodes two or three bytes, enough because no white-space character lies above U+FFFF. False
  // when the text ends too early.
  auto cp_at = [&](size_t len, uint32_t& cp) {
    if (i + len > s.size()) return false;
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (len == 2) cp = ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    else cp = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    return true;
  };
  uint32_t cp = 0;
  // Lead byte 0xC2 covers U+0080 to U+00BF, which holds just these two spaces.
  if (c == 0xC2 && cp_at(2, cp)) return (cp == 0x85 || cp == 0xA0) ? 2 : 0;
  if ((c == 0xE1 || c == 0xE2 || c == 0xE3) && cp_at(3, cp)) {
    if (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
        cp == 0x202F || cp == 0x205F || cp == 0x3000)
      return 3;
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t n = space_at(s, start);
    if (n == 0) break;
    start += n;
  }
  s.remove_prefix(start);
  // From the end: step back over whole characters.
  for (;;) {
    if (s.empty()) break;
    size_t back = 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character; at most three can follow a lead byte.
    while (back < 4 && back < s.size() &&
           (static_cast<unsigned char>(s[s.size() - back]) & 0xC0) == 0x80)
      ++back;
    size_t pos = s.size() - back;
    size_t n = space_at(s, pos);
    // The space must reach exactly to the end. A blank followed by a stray continuation byte is
    // therefore left alone.
    if (n == 0 || pos + n != s.size()) break;
    s.remove_suffix(n);
  }
  return s;
}

std::optional<std::string_view> final_name(std::string_view path) {
  // Drop trailing separators and "." components ("a/b/." names b).
  for (;;) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path == ".") return std::nullopt;
    // Goes round again, since removing "/." may uncover another separator or dot: "a/b/./."
    // shrinks to "a/b/." and then to "a/b".
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  if (path.empty()) return std::nullopt;
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return std::nullopt;
  return name;
}

std::optional<std::string_view> extension_of(std::string_view path) {
  auto name = final_name(path);
  if (!name) return std::nullopt;
  size_t dot = name->rfind('.');
  // A dot at index 0 marks a hidden file, not an extension. "name." does have one, the empty text.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

// Expects a bare name: given "/a/b.c/photo" it would cut at the folder's dot.
std::string_view stem_of(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

// substr stops at the end of s, so a shorter line just compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// How much a line of ffmpeg's standard error tells of why it failed.
enum class Telling { nothing, consequence, cause };

// Needs both forms: trimming removes the indent that raw is judged by. raw must not be empty,
// which holds because the caller skips lines that trim to nothing.
Telling ffmpeg_line_tells(std::string_view raw, std::string_view line) {
  if (blank(raw.front())) return Telling::nothing;  // build details, stream descriptions, repeats
  static constexpr std::string_view kNothing[] = {
      "ffmpeg version ", "ffprobe version ", "Input #", "Output #", "Stream mapping:", "Press [q]",
      "frame=",          "size=",            "video:",  "Conversion failed!", "Exiting normally",
  };
  for (std::string_view n : kNothing)
    if (starts_with(line, n)) return Telling::nothing;
  // What follows a cause told on the line before (an encoder that refused
  // its parameters, say).
  static constexpr std::string_view kConsequence[] = {"Error initializing output stream ",
                                                      "Error while opening encoder "};
  for (std::string_view n : kConsequence)
    if (starts_with(line, n)) return Telling::consequence;
  return Telling::cause;
}

}  // namespace

std::string ffmpeg_failure_text(std::string_view err) {
  // Indexed by the value of Telling, so the enumerators' order is also the order of preference. A
  // later line replaces an earlier one of its kind.
  std::string_view last[3];  // the last line of each kind
  while (!err.empty()) {
    // A "\r\n" pair yields an empty line in between, which is dropped below.
    size_t end = err.find_first_of("\r\n");
    std::string_view raw = err.substr(0, end);
    err.remove_prefix(end == std::string_view::npos ? err.size() : end + 1);
    std::string_view line = trim_unicode(raw);
    if (!line.empty()) last[static_cast<int>(ffmpeg_line_tells(raw, line))] = line;
  }
  // From cause down to nothing, so a weaker line is used only when no stronger one was seen.
  for (int kind = 2; kind >= 0; --kind)
    if (!last[kind].empty()) return std::string(last[kind]);
  return "";
}

}  // namespace rm::media
