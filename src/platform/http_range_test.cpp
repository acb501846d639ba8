/*
 * Checks both readings of a Range value with tables against a file of 1000 bytes, then the
 * Content-Range texts. Several values stand in both tables on purpose of comparison: "bytes=a-5"
 * yields nothing in the strict reading and 0 to 5 in the lenient one. Empty files are checked
 * apart from the tables.
 */
#include "platform/http_range.h"

#include <gtest/gtest.h>

namespace rm::platform {
namespace {

// The asset scheme's reading.
TEST(HttpRange, StrictReadingTakesOneWellFormedRange) {
  // `unsatisfiable` tells two refusals apart: "bytes=1000-" lies past a file of 1000 bytes and
  // sets it, "bytes=a-5" is malformed and does not.
  struct Case {
    const char* header;
    bool ok;
    uint64_t start, end;
    bool unsatisfiable;
  } cases[] = {
      {"bytes=0-99", true, 0, 99, false},     {"bytes=100-", true, 100, 999, false},
      {"bytes=-100", true, 900, 999, false},  {"bytes=-5000", true, 0, 999, false},
      {"bytes=900-5000", true, 900, 999, false}, {"bytes=1000-", false, 0, 0, true},
      {"bytes=5-4", false, 0, 0, true},       {"bytes=a-5", false, 0, 0, false},
      {"items=0-5", false, 0, 0, false},      {"bytes=0-1,5-6", false, 0, 0, false},
  };
  for (const auto& c : cases) {
    bool unsat = false;
    auto r = parse_range_strict(c.header, 1000, unsat);
    EXPECT_EQ(r.has_value(), c.ok) << c.header;
    EXPECT_EQ(unsat, c.unsatisfiable) << c.header;
    if (r) {
      EXPECT_EQ(r->start, c.start) << c.header;
      EXPECT_EQ(r->end, c.end) << c.header;
    }
  }
}

TEST(HttpRange, StrictReadingOfEmptyFilesAndBlanks) {
  bool unsat = false;
  EXPECT_FALSE(parse_range_strict("bytes=0-", 0, unsat));
  EXPECT_TRUE(unsat);
  EXPECT_FALSE(parse_range_strict("bytes=-5", 0, unsat));
  EXPECT_TRUE(unsat);
  EXPECT_FALSE(parse_range_strict("bytes=-0", 10, unsat));
  EXPECT_TRUE(unsat);
  // The flag is still true from the call before, so this also shows that the parser clears it.
  auto r = parse_range_strict("  bytes= 2 - 4 ", 10, unsat);
  ASSERT_TRUE(r);
  EXPECT_FALSE(unsat);
  EXPECT_EQ(r->start, 2u);
  EXPECT_EQ(r->end, 4u);
  // The strict reading takes no sign, which the lenient one allows.
  EXPECT_FALSE(parse_range_strict("bytes=+2-4", 10, unsat));
  EXPECT_FALSE(unsat);
}

// The media server's reading: the same values, read as well as they can be.
TEST(HttpRange, LenientReadingFallsBackInsteadOfRefusing) {
  struct Case {
    const char* value;
    bool ok;
    uint64_t start, end;
  } cases[] = {
      {"bytes=0-99", true, 0, 99},          {"bytes=100-", true, 100, 999},
      {"bytes=-100", true, 900, 999},       {"bytes=-5000", true, 0, 999},
      {"bytes=900-5000", true, 900, 999},   {"bytes=1000-", false, 0, 0},
      {"bytes=5-4", false, 0, 0},           {"bytes=a-5", true, 0, 5},
      {"items=0-5", true, 0, 5},            {"bytes=0-1,5-6", true, 0, 999},
      {"100-199", true, 100, 199},          {"100-bytes=199", true, 100, 199},
      {"bytes=+100-+199", true, 100, 199},  {"bytes=+-199", true, 0, 199},
      {"bytes=100-199-300", true, 100, 199}, {"bytes=100", true, 100, 999},
      {"bytes=", true, 0, 999},             {"bytes= 100-199", true, 0, 199},
      {"bytes=18446744073709551616-199", true, 0, 199},
  };
  // A blank is no digit, so " 100-199" starts at 0; 18446744073709551616 is 2^64, one more than 64
  // bits hold, and falls back to 0 as well.
  for (const auto& c : cases) {
    auto r = parse_range_lenient(c.value, 1000);
    EXPECT_EQ(r.has_value(), c.ok) << c.value;
    if (r) {
      EXPECT_EQ(r->start, c.start) << c.value;
      EXPECT_EQ(r->end, c.end) << c.value;
    }
  }
  EXPECT_FALSE(parse_range_lenient("bytes=0-", 0));
}

TEST(HttpRange, ContentRangeTexts) {
  // The number after the slash is the file's size, not its last position.
  EXPECT_EQ(content_range({5000000, 7999999}, 16777216), "bytes 5000000-7999999/16777216");
  EXPECT_EQ(unsatisfied_range(1000), "bytes */1000");
}

}  // namespace
}  // namespace rm::platform
