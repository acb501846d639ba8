/*
 * Turns a Range value and a file size into an inclusive byte range, in two independent readings,
 * and formats the matching Content-Range texts. The numbers are unsigned 64-bit, so subtractions
 * are guarded against wrapping below zero, and a range that is returned lies inside the file. The
 * strict reading tells through its flag why nothing came back; the lenient one replaces unreadable
 * numbers by defaults.
 */
#include "platform/http_range.h"

#include <cctype>
#include <charconv>

namespace rm::platform {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A whole unsigned decimal that fits 64 bits.
bool whole_number(std::string_view s, uint64_t& v) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first non-digit: "12a" converts to 12 and is turned down because the
  // end was not reached.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The same with at most one leading "+", digits only.
std::optional<uint64_t> signed_digits(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t v = 0;
  if (!whole_number(text, v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<ByteRange> parse_range_strict(std::string_view h, uint64_t size, bool& unsatisfiable) {
  unsatisfiable = false;
  h = trim(h);
  constexpr std::string_view unit = "bytes=";
  if (h.substr(0, unit.size()) != unit) return std::nullopt;
  h.remove_prefix(unit.size());
  if (h.find(',') != std::string_view::npos) return std::nullopt;  // one range only
  auto dash = h.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto a = trim(h.substr(0, dash)), b = trim(h.substr(dash + 1));
  ByteRange r;
  if (a.empty()) {  // suffix: the last b bytes
    uint64_t n;
    if (!whole_number(b, n)) return std::nullopt;
    if (n == 0 || size == 0) {
      unsatisfiable = true;
      return std::nullopt;
    }
    // With size 1000, n = 100 starts at 900; n = 5000 would wrap below zero and takes the whole
    // file instead.
    r.start = n >= size ? 0 : size - n;
    r.end = size - 1;
    return r;
  }
  if (!whole_number(a, r.start)) return std::nullopt;
  // An empty file has no last byte: 0 avoids the wrap of size - 1, and the check below then
  // refuses the range.
  if (b.empty()) r.end = size == 0 ? 0 : size - 1;
  else if (!whole_number(b, r.end)) return std::nullopt;
  if (r.start >= size || r.end < r.start) {
    unsatisfiable = true;
    return std::nullopt;
  }
  if (r.end >= size) r.end = size - 1;
  return r;
}

std::optional<ByteRange> parse_range_lenient(std::string_view value, uint64_t size) {
  std::string rest;
  constexpr std::string_view kPrefix = "bytes=";
  for (size_t i = 0; i < value.size();) {
    // Turns "100-bytes=199" into "100-199".
    if (value.substr(i, kPrefix.size()) == kPrefix) {
      i += kPrefix.size();
    } else {
      rest.push_back(value[i++]);
    }
  }
  std::string_view all(rest);
  size_t dash = all.find('-');
  std::string_view start_text = all.substr(0, dash);
  std::optional<std::string_view> end_text;
  if (dash != std::string_view::npos) {
    std::string_view after = all.substr(dash + 1);
    // In "100-199-300" the end piece is "199"; in "0-1,5-6" it is "1,5", which is no number, so
    // the end becomes the last byte.
    end_text = after.substr(0, after.find('-'));
  }

  if (size == 0) return std::nullopt;
  const uint64_t last = size - 1;
  std::optional<uint64_t> start_num = signed_digits(start_text);
  std::optional<uint64_t> end_num = end_text ? signed_digits(*end_text) : std::nullopt;

  ByteRange r{start_num.value_or(0), end_num.value_or(last)};
  // Tests the text, not the number: "-100" means the last 100 bytes, while "+-199" has an
  // unreadable start and reads as 0 to 199.
  if (start_text.empty() && end_num) {
    r.start = *end_num >= size ? 0 : size - *end_num;
    r.end = last;
  }
  if (r.end > last) r.end = last;
  // Also catches "-0": its start becomes size, one past the last byte.
  if (r.start > r.end) return std::nullopt;
  return r;
}

std::string content_range(const ByteRange& r, uint64_t size) {
  return "bytes " + std::to_string(r.start) + "-" + std::to_string(r.end) + "/" + std::to_string(size);
}

std::string unsatisfied_range(uint64_t size) { return "bytes */" + std::to_string(size); }

}  // namespace rm::platform
