/*
 * Holds parse_json to the JSON library's own parser: both read the same texts and must agree on
 * the value or on the error text.
 */
#include "main/json_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace rm {
namespace {

using nlohmann::json;

// The library's own parse, with what it throws as text.
std::string library_parse(const std::string& text, json& out) {
  try {
    out = json::parse(text);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The cases cover number limits, escapes, nesting, repeated keys and malformed text.
TEST(ParseJson, GivesTheLibrarysValueAndErrors) {
  const char* cases[] = {
      "null", "true", "false", "0", "-0", "18446744073709551615", "-9223372036854775808", "1.5e300", "-2.25",
      R"("a\u0000b\"\\\n\u00e9\ud83d\ude00")", "[]", "{}", "  [1, [2, [3, {}]], []] ",
      R"({"a":1,"b":[true,null,{"c":"d"}],"e":{"f":{"g":[]}}})",
      R"({"k":1,"k":2})",                      // a repeated key keeps its last value
      R"([{"a":[{"b":"x"},"y"]},{"c":"z"}])",  //
      "", "{", R"({"path":)", "[1,]", "{} x", "[1] [2]", "nul", R"("\x")", "\"open", "/* c */ 1", "01", "1e",
      "{\"a\" 1}", "[\"\x01\"]",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    json expected;
    std::string error = library_parse(text, expected);
    try {
      json got = parse_json(text);
      // Reached only when parse_json accepts the text; an error from the library then fails the
      // case.
      EXPECT_EQ(error, "");
      EXPECT_EQ(got, expected);
      // The library compares numbers across types, so 1 equals 1.0; the dumped text tells them
      // apart.
      EXPECT_EQ(got.dump(), expected.dump());
    } catch (const json::parse_error& e) {
      // If only parse_json refuses the text, error is empty and this comparison fails.
      EXPECT_EQ(e.what(), error);
    }
  }
}

}  // namespace
}  // namespace rm
