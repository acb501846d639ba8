// Text helpers of the media commands: number reading and writing as the
// commands need them, white-space trimming and the name pieces (extension,
// stem) of paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rm::media {

// Reads a decimal floating-point number: an optional sign, digits with an
// optional point (at least one digit), an optional exponent; "inf",
// "infinity" and "nan" in any letter case (with an optional sign). Nothing
// else is allowed, no blanks. Out-of-range values become infinity or zero.
// On failure `error` is "cannot parse float from empty string" or
// "invalid float literal".
std::optional<double> parse_float(std::string_view s, std::string& error);

// The shortest digits that read back as the finite `v`: v is
// 0.<digits> × 10^point, negative when `negative` ("0" for zero).
struct ShortestDigits {
  bool negative = false;
  std::string digits;
  int point = 0;
};
ShortestDigits shortest_digits(double v);

// Plain decimal notation with the fewest digits that read back as `v`, never
// an exponent, no point for whole numbers: 2 -> "2", 0.5 -> "0.5",
// 1e20 -> "100000000000000000000", 1e-7 -> "0.0000001". NaN -> "NaN",
// infinities -> "inf" / "-inf".
std::string plain_decimal(double v);

// `s` without leading and trailing Unicode white space (UTF-8 text).
std::string_view trim_unicode(std::string_view s);

// The last component of a path as a name: trailing "/" and "." components
// are ignored; nothing for "/", "", "." and a path ending in "..".
std::optional<std::string_view> final_name(std::string_view path);

// The extension of the path's final name: the text after its last "."; none
// when there is no "." or the only "." is the first character.
std::optional<std::string_view> extension_of(std::string_view path);

// The name without its last "." and what follows (a name without "." or whose
// only "." is its first character stays whole).
std::string_view stem_of(std::string_view name);

// ASCII lower case.
std::string ascii_lower(std::string_view s);

// What ffmpeg's standard error `err` tells of a failure, for the user: its
// last meaningful line, trimmed. Lines end at a line feed or a carriage
// return (progress lines end with the latter). Passed over are ffmpeg's banner
// (the version line and the indented build lines after it), every indented
// line (the descriptions of inputs and outputs, "Last message repeated …"),
// the input, output and stream-mapping headings, the "Press [q]" hint, the
// progress and statistics lines, and the closing "Conversion failed!", which
// says nothing of the cause; a generic consequence ("Error initializing
// output stream …") gives way to the cause told before it. When nothing else
// is left, the last non-empty line; "" for a text without one. Every ffmpeg
// failure the user sees is told with this (after the command's own prefix).
std::string ffmpeg_failure_text(std::string_view err);

}  // namespace rm::media
