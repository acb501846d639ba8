/*
 * Checks that text_body() hands back valid UTF-8 unchanged, NUL characters included, and otherwise
 * returns no text and the kNotText refusal.
 */
#include "shell/page_scheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/bridge_message.h"

namespace rm::shell {
namespace {

struct Case {
  const char* name;
  std::string bytes;
  BodyText want;
};

TEST(TextBody, TakesOnlyUtf8Text) {
  // 3 << 20 is 3145728 bytes, or 3 MiB.
  const std::string big(3 << 20, 'x');
  const std::vector<Case> cases = {
      {"JSON text", R"({"a":"é"})", {R"({"a":"é"})", ""}},
      {"empty", "", {"", ""}},
      {"a NUL character is text", std::string("a\0b", 3), {std::string("a\0b", 3), ""}},
      {"large", big, {big, ""}},
      {"bytes of a PNG", std::string("\x89PNG\r\n\x1a\n", 8), {"", kNotText}},
      {"a cut sequence at the end", "ab\xc3", {"", kNotText}},
      {"an encoded surrogate", "\xed\xa0\x80", {"", kNotText}},
  };
  for (const Case& c : cases) {
    BodyText got = text_body(c.bytes);
    EXPECT_EQ(got.refusal, c.want.refusal) << c.name;
    // Compared inside EXPECT_TRUE, so a mismatch does not print the 3 MiB text.
    EXPECT_TRUE(got.text == c.want.text) << c.name;
  }
}

}  // namespace
}  // namespace rm::shell
