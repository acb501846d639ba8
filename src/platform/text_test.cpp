/*
 * Pins the exact output of the text helpers against literal strings. The tests call the helpers
 * directly and need no set-up, and the table loops print the input of a failing case. One test
 * changes process-wide state, the numeric locale, and sets it to "C" at its end.
 */
#include "platform/text.h"

#include <cerrno>
#include <clocale>
#include <cstdint>

#include <gtest/gtest.h>

namespace rm::platform {
namespace {

TEST(Text, OsErrorTextIsEnglishWithTheNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EEXIST), "File exists (os error 17)");
}

TEST(Text, DecimalWritesEveryIntegerType) {
  EXPECT_EQ(decimal(0), "0");
  EXPECT_EQ(decimal(-42), "-42");
  EXPECT_EQ(decimal(static_cast<unsigned char>(255)), "255");
  // The longest results, 20 characters each, fit the 24-byte buffer in decimal().
  EXPECT_EQ(decimal(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(decimal(UINT64_MAX), "18446744073709551615");
}

TEST(Text, LossyUtf8ReplacesEachInvalidSequenceOnce) {
  // Some literals are split because a hex escape takes in every hex digit that follows: "\xFFb"
  // would be one escape, not two characters.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                     // truncated 3-byte sequence: one replacement
      {"\xE2\x82" "A", "\xEF\xBF\xBD" "A"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},         // overlong: two replacements
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x9A\x80", "\xF0\x9F\x9A\x80"},         // emoji
  };
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
}

TEST(Text, DebugQuoteEscapes) {
  EXPECT_EQ(debug_quote("/tmp/a\"b\\c\nd"), "\"/tmp/a\\\"b\\\\c\\nd\"");
  struct Case {
    std::string in, out;
  } controls[] = {
      {"x\x01", "\"x\\u{1}\""},
      {"\x1f\x7f", "\"\\u{1f}\\u{7f}\""},
      {"a\xC2\x80" "b\xC2\x9F", "\"a\\u{80}b\\u{9f}\""},  // C1 controls
      {"\xC2\xA0\xC3\xA9", "\"\xC2\xA0\xC3\xA9\""},        // U+00A0 and U+00E9 stay
      {"\xFF", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& c : controls) EXPECT_EQ(debug_quote(c.in), c.out) << c.in;
}

TEST(Text, NumbersIgnoreTheLocale) {
  // German writes a decimal comma, so formatting that followed the locale would give "23,976".
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may not exist; the helpers must not care either way
  EXPECT_EQ(shortest_float(23.976f), "23.976");
  EXPECT_EQ(shortest_float(24.0f), "24.0");
  EXPECT_EQ(shortest_double(1.5), "1.5");
  EXPECT_EQ(shortest_double(1e20), "1e20");
  EXPECT_EQ(shortest_double(1.2e-7), "1.2e-7");
  EXPECT_EQ(shortest_double(-3e-300), "-3e-300");
  EXPECT_EQ(fixed_decimal(12.5, 6), "12.500000");
  // EXPECT_EQ carries on after a mismatch, so this line is reached even when a check above fails.
  std::setlocale(LC_NUMERIC, "C");
}

TEST(Text, PercentDecodeKeepsWhatIsNotAnEscape) {
  EXPECT_EQ(percent_decode("%2Fhome%2fa%20b"), "/home/a b");
  EXPECT_EQ(percent_decode("100%"), "100%");
  // "%zz" has no hex digits and "%4" ends one digit short.
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode("%C3%A9"), "\xC3\xA9");
}

}  // namespace
}  // namespace rm::platform
