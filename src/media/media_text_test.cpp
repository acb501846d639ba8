#include "media/media_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace rm::media {
namespace {

TEST(MediaText, ParseFloatAcceptsTheDecimalGrammar) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"12.5", 12.5},   {"1920", 1920.0}, {"+3", 3.0},       {"-0.25", -0.25}, {"1.", 1.0},
      {".5", 0.5},      {"1e3", 1000.0},  {"2.5E-1", 0.25},  {"1e+2", 100.0},  {"007", 7.0},
      {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL}, {"1e-400", 0.0}, {"inf", HUGE_VAL},
      {"-Infinity", -HUGE_VAL}, {"INF", HUGE_VAL}, {"0.1", 0.1},
  };
  for (const auto& c : cases) {
    std::string err;
    auto v = parse_float(c.text, err);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
  std::string err;
  auto nan = parse_float("NaN", err);
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(MediaText, ParseFloatRefusesEverythingElse) {
  for (const char* text : {"abc", "N/A", ".", "-", "+", "1e", "1e+", "1,5", " 1", "1 ", "0x10", "1.2.3",
                           "infinit", "nan(1)", "1f", "--1", "e5"}) {
    std::string err;
    EXPECT_FALSE(parse_float(text, err).has_value()) << text;
    EXPECT_EQ(err, "invalid float literal") << text;
  }
  std::string err;
  EXPECT_FALSE(parse_float("", err).has_value());
  EXPECT_EQ(err, "cannot parse float from empty string");
}

TEST(MediaText, PlainDecimal) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {2.0, "2"},       {0.5, "0.5"},         {1.25, "1.25"},  {0.0, "0"},     {-0.0, "-0"},
      {-3.5, "-3.5"},   {1e20, "100000000000000000000"},       {1e-7, "0.0000001"},
      {0.1, "0.1"},     {123456.789, "123456.789"},             {12.0, "12"},
      {std::numeric_limits<double>::infinity(), "inf"},        {-std::numeric_limits<double>::infinity(), "-inf"},
      {1234567890123456789.0, "1234567890123456800"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_decimal(c.v), c.text) << c.text;
  EXPECT_EQ(plain_decimal(std::nan("")), "NaN");
}

TEST(MediaText, TrimRemovesUnicodeWhiteSpace) {
  EXPECT_EQ(trim_unicode(" \t1920,1080\r\n"), "1920,1080");
  EXPECT_EQ(trim_unicode("\xC2\xA0" "12\xE3\x80\x80"), "12");  // no-break space, ideographic space
  EXPECT_EQ(trim_unicode("\xE2\x80\xAF"), "");
  EXPECT_EQ(trim_unicode("a b"), "a b");
  EXPECT_EQ(trim_unicode("\xC3\xA9"), "\xC3\xA9");  // é is no space
  EXPECT_EQ(trim_unicode(""), "");
}

TEST(MediaText, ExtensionAndStem) {
  struct Case {
    const char* path;
    const char* ext;  // nullptr: none
  } cases[] = {
      {"/a/b/photo.PNG", "PNG"}, {"/a/b.c/photo", nullptr}, {"/a/.hidden", nullptr},
      {"/a/name.", ""},          {"/a/x.tar.gz", "gz"},      {"/a/..", nullptr},
      {"/", nullptr},            {"", nullptr},              {"clip.mp4/", "mp4"},
      {"/a/b.jpg/.", "jpg"},     {"..x", "x"},               {".", nullptr},
  };
  for (const auto& c : cases) {
    auto e = extension_of(c.path);
    if (c.ext == nullptr) EXPECT_FALSE(e.has_value()) << c.path;
    else EXPECT_EQ(e.value_or("<none>"), c.ext) << c.path;
  }
  EXPECT_EQ(stem_of("clip.mp4"), "clip");
  EXPECT_EQ(stem_of("a.b.mov"), "a.b");
  EXPECT_EQ(stem_of("noext"), "noext");
  EXPECT_EQ(stem_of(".hidden"), ".hidden");
  EXPECT_EQ(stem_of("x."), "x");
  EXPECT_EQ(ascii_lower("JpEg"), "jpeg");
}

}  // namespace
}  // namespace rm::media
