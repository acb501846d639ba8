/*
 * Exercises the bridge's text functions directly with literal inputs, so no web view is needed.
 * The cases sit mostly at the edges: framing that is almost right, command names with control
 * characters, nesting exactly at and one past a limit, and URIs that resemble the page origin.
 */
#include "shell/bridge_message.h"

#include <gtest/gtest.h>

namespace rm::shell {
namespace {

TEST(BridgeMessage, SplitsTokenCommandAndArguments) {
  auto m = parse_bridge_message("tok\n\"get_duration\"\n{\"path\":\"/a\\nb\"}");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->token, "tok");
  EXPECT_EQ(m->command, "get_duration");
  EXPECT_EQ(m->args_json, "{\"path\":\"/a\\nb\"}");
  // In order: no line break, only one, a command without quotes, a command that is a number, and a
  // raw line break that cuts the command literal short.
  for (const char* bad : {"tok only", "tok\n\"cmd\"", "tok\ncmd\n{}", "tok\n5\n{}", "tok\n\"a\n\"\n{}"})
    EXPECT_FALSE(parse_bridge_message(bad)) << bad;
}

TEST(BridgeMessage, CarriesAnyCommandNameExactly) {
  struct Case {
    std::string framed, name;
  } cases[] = {
      {R"("get_system_gpus\n")", "get_system_gpus\n"},
      {R"("get_system_gpus\u0000")", std::string("get_system_gpus\0", 16)},
      {R"("a\u0000b\r\t")", std::string("a\0b\r\t", 5)},
      {R"(" list_projects ")", " list_projects "},
      {R"("")", ""},
      {R"("caf\u00e9 \ud83c\udfac")", "caf\xC3\xA9 \xF0\x9F\x8E\xAC"},
  };
  // The expected names with a NUL are built with an explicit length, as a plain literal would stop
  // there: 15 letters plus the NUL make 16. The surrogate pair in the last case must become one
  // four-byte UTF-8 character.
  for (const auto& c : cases) {
    auto m = parse_bridge_message("tok\n" + c.framed + "\n{}");
    ASSERT_TRUE(m) << c.framed;
    EXPECT_EQ(m->command, c.name) << c.framed;
    EXPECT_EQ(m->args_json, "{}");
  }
}

TEST(BridgeMessage, FindsNestingBeyondTheLimitWithoutRecursion) {
  auto nested = [](size_t n, char open, char close) { return std::string(n, open) + std::string(n, close); };
  EXPECT_FALSE(json_nesting_exceeds(nested(512, '[', ']')));
  EXPECT_TRUE(json_nesting_exceeds(nested(513, '[', ']')));
  EXPECT_TRUE(json_nesting_exceeds(R"({"clips":)" + nested(45000, '[', ']') + "}"));
  EXPECT_TRUE(json_nesting_exceeds(std::string(1000000, '{')));  // unclosed
  // The innermost object is at level 5 (object, array, object, array, object), so a limit of 5
  // holds and 4 does not.
  EXPECT_FALSE(json_nesting_exceeds(R"({"a":[{"b":[1,2,{"c":null}]}],"d":"x"})", 5));
  EXPECT_TRUE(json_nesting_exceeds(R"({"a":[{"b":[1,2,{"c":null}]}],"d":"x"})", 4));
  // Brackets inside strings, escaped quotes included, do not count.
  EXPECT_FALSE(json_nesting_exceeds("[\"" + std::string(2000, '[') + "\\\"[[[\"]", 1));
  // The key ends in an escaped backslash, so the next quote closes the string and the array counts
  // as level 2.
  EXPECT_FALSE(json_nesting_exceeds("{\"k\\\\\":[1]}", 2));
  // Closing brackets lower the count again, so siblings do not add up: the depth here peaks at 2.
  EXPECT_FALSE(json_nesting_exceeds("[[]][[]][[]]", 2));
  EXPECT_FALSE(json_nesting_exceeds("", 0));
}

TEST(BridgeMessage, RecognisesThePageOrigin) {
  EXPECT_TRUE(is_page_origin("reelmint://localhost/"));
  EXPECT_TRUE(is_page_origin("reelmint://localhost/index.html"));
  EXPECT_TRUE(is_page_origin("reelmint://localhost"));
  EXPECT_FALSE(is_page_origin("reelmint://localhost.evil/"));
  EXPECT_FALSE(is_page_origin("https://localhost/"));
  EXPECT_FALSE(is_page_origin("asset://localhost/%2Fetc"));
}

TEST(AssetUrl, DecodesAbsolutePathsOnly) {
  EXPECT_EQ(asset_path_from_uri_path("/%2Fhome%2Fa%20b.png"), "/home/a b.png");
  EXPECT_EQ(asset_path_from_uri_path("/%2Ftmp%2F%C3%A9.mp3"), "/tmp/\xC3\xA9.mp3");
  EXPECT_FALSE(asset_path_from_uri_path("/relative.png"));
  // The escape %00 decodes to a NUL, at which C file functions would end the path.
  EXPECT_FALSE(asset_path_from_uri_path("/%2Fa%00b"));
  EXPECT_FALSE(asset_path_from_uri_path(""));
}

}  // namespace
}  // namespace rm::shell
