#include "shell/page_scheme.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/bridge_message.h"

namespace rm::shell {
namespace {

GInputStream* memory_stream(const std::string& bytes) {
  GBytes* b = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* s = g_memory_input_stream_new_from_bytes(b);
  g_bytes_unref(b);
  return s;
}

struct Case {
  const char* name;
  std::string bytes;
  size_t limit;
  BodyText want;
};

TEST(ReadBodyText, TakesOnlyUtf8TextWithinTheLimit) {
  const std::string big(3 << 20, 'x');  // several reads
  const std::vector<Case> cases = {
      {"JSON text", R"({"a":"é"})", 100, {R"({"a":"é"})", ""}},
      {"empty", "", 100, {"", ""}},
      {"a NUL character is text", std::string("a\0b", 3), 100, {std::string("a\0b", 3), ""}},
      {"exactly the limit", "12345", 5, {"12345", ""}},
      {"one byte over the limit", "123456", 5, {"", kTooLarge}},
      {"large, over the limit", big, big.size() - 1, {"", kTooLarge}},
      {"large, within the limit", big, big.size(), {big, ""}},
      {"bytes of a PNG", std::string("\x89PNG\r\n\x1a\n", 8), 100, {"", kNotText}},
      {"a cut sequence at the end", "ab\xc3", 100, {"", kNotText}},
      {"an encoded surrogate", "\xed\xa0\x80", 100, {"", kNotText}},
  };
  for (const Case& c : cases) {
    GInputStream* s = memory_stream(c.bytes);
    BodyText got = read_body_text(s, c.limit);
    g_object_unref(s);
    EXPECT_EQ(got.refusal, c.want.refusal) << c.name;
    EXPECT_TRUE(got.text == c.want.text) << c.name;
  }
}

TEST(ReadBodyText, NoBodyIsEmptyText) {
  BodyText got = read_body_text(nullptr, 10);
  EXPECT_EQ(got.text, "");
  EXPECT_EQ(got.refusal, "");
}

TEST(ReadBodyText, AStreamThatFailsIsRefused) {
  GInputStream* s = memory_stream("{}");
  g_input_stream_close(s, nullptr, nullptr);  // every read fails from now on
  BodyText got = read_body_text(s, 100);
  g_object_unref(s);
  EXPECT_EQ(got.refusal, kNotText);
}

}  // namespace
}  // namespace rm::shell
