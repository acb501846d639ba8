/*
 * Pins down the text helpers with tables of inputs and expected results, checked one function at a
 * time. Number reading is tested for what it accepts and for what it refuses with which message;
 * number writing, trimming and path pieces follow. The last part feeds in whole ffmpeg outputs,
 * most of them starting with a shared banner, and expects the single line a user should be told.
 */
#include "media/media_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace rm::media {
namespace {

// Covers a missing digit on either side of the point, both exponent signs, leading zeros, and
// values beyond the range of double, which turn into infinity or zero instead of an error.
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
  // Compared exactly, not within a tolerance: 0.1 must give the very double the compiler makes of
  // the literal.
  for (const auto& c : cases) {
    std::string err;
    auto v = parse_float(c.text, err);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
  // Kept out of the table because NaN is unequal even to itself.
  std::string err;
  auto nan = parse_float("NaN", err);
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

// " 1", "0x10", "nan(1)" and "1f" are texts that strtod would take wholly or in part, so they show
// that the grammar check comes first. "1e" and "1e+" have an exponent without digits, "." and "e5"
// a number without any.
TEST(MediaText, ParseFloatRefusesEverythingElse) {
  for (const char* text : {"abc", "N/A", ".", "-", "+", "1e", "1e+", "1,5", " 1", "1 ", "0x10", "1.2.3",
                           "infinit", "nan(1)", "1f", "--1", "e5"}) {
    std::string err;
    EXPECT_FALSE(parse_float(text, err).has_value()) << text;
    EXPECT_EQ(err, "invalid float literal") << text;
  }
  // The empty text has a message of its own, apart from the one for malformed numbers.
  std::string err;
  EXPECT_FALSE(parse_float("", err).has_value());
  EXPECT_EQ(err, "cannot parse float from empty string");
}

// 1234567890123456789.0 shows the shortest form at work: 17 digits, 12345678901234568, are enough
// to read the same double back, and the remaining two places are filled with zeros. 12.0 must lose
// its point, while -0.0 must keep its sign.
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
  // The literal is split after \xA0 because a hexadecimal escape would otherwise swallow the
  // digits 1 and 2.
  EXPECT_EQ(trim_unicode("\xC2\xA0" "12\xE3\x80\x80"), "12");  // no-break space, ideographic space
  // A text made of white space alone is used up from the front, leaving nothing for the end.
  EXPECT_EQ(trim_unicode("\xE2\x80\xAF"), "");
  EXPECT_EQ(trim_unicode("a b"), "a b");
  // The last byte, 0xA9, is a continuation byte, so the trimming has to step back to 0xC3 and
  // judge the character as a whole.
  EXPECT_EQ(trim_unicode("\xC3\xA9"), "\xC3\xA9");  // é is no space
  EXPECT_EQ(trim_unicode(""), "");
}

// An absent extension and an empty one are different answers: "/a/.hidden" has none, "/a/name."
// has "". The dot in the folder "b.c" must not count, and a trailing "/" or "/." must not hide the
// name before it.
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
  // The counterpart of "/a/name." above: the dot belongs to neither the stem nor the extension.
  EXPECT_EQ(stem_of("x."), "x");
  EXPECT_EQ(ascii_lower("JpEg"), "jpeg");
}

}  // namespace
}  // namespace rm::media

namespace rm::media {
namespace {

// ffmpeg's standard error as it reads on failures: the banner, the inputs
// and outputs, progress lines ended by carriage returns, then the cause.
const std::string kBanner =
    "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2025 the FFmpeg developers\n"
    "  built with gcc 12 (Debian 12.2.0-14)\n"
    "  configuration: --prefix=/usr --extra-version=0+deb12u1 --toolchain=hardened --enable-gpl\n"
    "  libavutil      57. 28.100 / 57. 28.100\n"
    "  libavcodec     59. 37.100 / 59. 37.100\n";

// In the full-disk case three unindented lines name the cause, and the last of them wins; the
// statistics, the "video:" summary and "Conversion failed!" around them are passed over. Progress
// lines there end in a carriage return, so the error after them has to be seen as a line of its
// own.
TEST(MediaText, AnFfmpegFailureIsToldByItsLastMeaningfulLine) {
  // The cases also fix the order of preference. A cause beats the "Error initializing output
  // stream" line even though that comes later, and that line in turn beats "Conversion failed!".
  // With the banner alone, its last line is told without its indent; blank lines give an empty
  // text.
  struct Case {
    const char* what;
    std::string err, told;
  } cases[] = {
      {"a full disk",
       kBanner +
           "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/p/videos/clip.mp4':\n"
           "  Duration: 00:00:02.00, start: 0.000000, bitrate: 1 kb/s\n"
           "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono\n"
           "Stream mapping:\n  Stream #0:1 -> #0:0 (aac (native) -> mp3 (libmp3lame))\n"
           "Press [q] to stop, [?] for help\n"
           "Output #0, mp3, to '/p/extracted_audios/clip.mp3':\n  Metadata:\n    TSSE            : Lavf59.27.100\n"
           "size=       0kB time=00:00:00.00 bitrate=N/A speed=N/A    \r"
           "size=     129kB time=00:00:27.66 bitrate=  38.1kbits/s speed=53.8x    \r"
           "av_interleaved_write_frame(): No space left on device\n"
           "    Last message repeated 8 times\n"
           "Error writing trailer of /p/extracted_audios/clip.mp3: No space left on device\n"
           "size=      40kB time=00:00:55.66 bitrate=   5.9kbits/s speed=60.6x    \n"
           "video:0kB audio:257kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown\n"
           "Error closing file /p/extracted_audios/clip.mp3: No space left on device\n"
           "Conversion failed!\n",
       "Error closing file /p/extracted_audios/clip.mp3: No space left on device"},
      {"no sound track", kBanner + "Output #0, mp3, to 'x.mp3':\nOutput file #0 does not contain any stream\n",
       "Output file #0 does not contain any stream"},
      {"an unreadable input", kBanner + "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55d] moov atom not found\n/p/videos/a.mp4: Invalid data found when processing input\n",
       "/p/videos/a.mp4: Invalid data found when processing input"},
      {"a cause before the closing line",
       "ffmpeg version 5.1\n[libx264 @ 0x1] height not divisible by 2 (160x91)\nConversion failed!\n",
       "[libx264 @ 0x1] height not divisible by 2 (160x91)"},
      {"a cause before its generic consequence",
       kBanner + "[libx264 @ 0x1] height not divisible by 2 (33x24)\n"
                 "Error initializing output stream 0:0 -- Error while opening encoder for output stream #0:0 - "
                 "maybe incorrect parameters such as bit_rate, rate, width or height\nConversion failed!\n",
       "[libx264 @ 0x1] height not divisible by 2 (33x24)"},
      {"the consequence alone", "Error initializing output stream 0:0 -- Error while opening encoder\nConversion failed!\n",
       "Error initializing output stream 0:0 -- Error while opening encoder"},
      {"a progress line carrying the cause",
       "frame=    1 fps=0.0 q=0.0 size=N/A time=00:00:00.00 bitrate=N/A speed=   0x    \rav_interleaved_write_frame(): No space left on device\r\n",
       "av_interleaved_write_frame(): No space left on device"},
      {"a text of the program's own", "no audio\n", "no audio"},
      {"nothing but the banner", kBanner, "libavcodec     59. 37.100 / 59. 37.100"},
      {"nothing at all", "", ""},
      {"blank lines only", "\n \r\n", ""},
  };
  // The label is printed on a mismatch, since the long inputs would be hard to tell apart.
  for (const Case& c : cases) EXPECT_EQ(ffmpeg_failure_text(c.err), c.told) << c.what;
}

}  // namespace
}  // namespace rm::media
