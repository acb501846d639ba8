#include "shell/script_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rm::shell {
namespace {

struct Case {
  const char* script;
  size_t units;
};

TEST(StringUnits, CountsUtf16UnitsOfStringsOnly) {
  JSCContext* context = jsc_context_new();
  const std::vector<Case> cases = {
      {"''", 0},
      {"'abc'", 3},
      {"'x'.repeat(1000000)", 1000000},          // one byte a character
      {"'\\u00e9'.repeat(10)", 10},              // two bytes each in UTF-8
      {"'\\u20ac\\ud83d\\ude00'", 3},            // a 16-bit text with a pair
      {"'a'.repeat(5000) + 'b'.repeat(5000)", 10000},  // a text made of parts
      {"12345", 0},
      {"({ length: 99 })", 0},
      {"['a', 'b']", 0},
      {"null", 0},
  };
  for (const Case& c : cases) {
    JSCValue* v = jsc_context_evaluate(context, c.script, -1);
    EXPECT_EQ(string_units(v), c.units) << c.script;
    g_object_unref(v);
  }
  g_object_unref(context);
}

}  // namespace
}  // namespace rm::shell
