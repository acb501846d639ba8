/*
 * Exercises read_image_size through files on disk: pictures from the shared fixtures, then headers
 * assembled byte by byte in a temporary folder. The table-driven tests write or pick a file, read
 * it in a stated format and compare either the size or the exact error text. The byte-order
 * helpers below build the fields, so expected values stay readable.
 */
#include "media/image_header.h"

#include <gtest/gtest.h>

#include "testing/media_fixtures.h"

namespace rm::media {
namespace {

using testing::TempDir;
using testing::write_file;

// Lowest byte first: 54 becomes 36 00 00 00 in hexadecimal.
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// Filled from the end, highest byte first: 70000 becomes 00 01 11 70.
std::string be32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[3 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

TEST(ImageHeader, ReadsPicturesMadeByFfmpeg) {
  const auto& f = testing::fixtures();
  struct Case {
    std::string path;
    ImageFormat format;
  } cases[] = {{f.png, ImageFormat::Png},
               {f.jpg, ImageFormat::Jpeg},
               {f.bmp, ImageFormat::Bmp},
               {f.webp, ImageFormat::Webp},
               {f.webp_lossless, ImageFormat::Webp}};
  // Width and height differ, so swapping them in a parser would show.
  for (const auto& c : cases) {
    auto s = read_image_size(c.path, c.format);
    ASSERT_TRUE(s.ok) << c.path << ": " << s.error;
    EXPECT_EQ(s.width, 33u) << c.path;
    EXPECT_EQ(s.height, 17u) << c.path;
  }
}

TEST(ImageHeader, HandMadeHeaders) {
  TempDir t;
  const std::string png_sig = "\x89PNG\r\n\x1a\n";
  // The size of 100 doesn't match the bytes that follow; the reader ignores it.
  const std::string riff = "RIFF" + le32(100) + "WEBP";
  // Exactly 14 bytes, so the next le32 in a case lands at offset 14, where the info header's size
  // belongs.
  std::string bmp_info = "BM" + le32(0) + le32(0) + le32(54);
  struct Case {
    const char* name;
    std::string bytes;
    ImageFormat format;
    uint32_t w, h;
  } cases[] = {
      // A width of 0 in the header is answered as it stands.
      {"zero.png", png_sig + be32(13) + "IHDR" + be32(0) + be32(5), ImageFormat::Png, 0, 5},
      {"big.png", png_sig + be32(13) + "IHDR" + be32(70000) + be32(3), ImageFormat::Png, 70000, 3},
      // Rows stored top-down: negative height.
      {"topdown.bmp", bmp_info + le32(40) + le32(7) + le32(static_cast<uint32_t>(-9)), ImageFormat::Bmp, 7, 9},
      {"core.bmp", bmp_info + le32(12) + std::string("\x0b\x00\x0c\x00", 4), ImageFormat::Bmp, 11, 12},
      {"ext.webp", riff + "VP8X" + le32(10) + le32(0) + std::string("\x3f\x01\x00\xc7\x00\x00", 6),
       ImageFormat::Webp, 320, 200},
      // JPEG with an APP segment and fill bytes before the frame header.
      {"seg.jpg",
       std::string("\xFF\xD8\xFF\xE0\x00\x04\xAB\xCD\xFF\xFF\xC2\x00\x0B\x08\x01\x02\x03\x04", 18),
       ImageFormat::Jpeg, 0x0304, 0x0102},
  };
  // Byte strings with zeros carry an explicit length, or they would end at the first zero. In
  // seg.jpg the APP segment has length 4, so two bytes are skipped; one 0xFF is then fill, and
  // after marker 0xC2 come length, precision, height 0x0102 and width 0x0304. In ext.webp, 0x13F
  // is 319, stored one below the width of 320.
  for (const auto& c : cases) {
    write_file(t.path() / c.name, c.bytes);
    auto s = read_image_size(t.str(c.name), c.format);
    ASSERT_TRUE(s.ok) << c.name << ": " << s.error;
    EXPECT_EQ(s.width, c.w) << c.name;
    EXPECT_EQ(s.height, c.h) << c.name;
  }
}

TEST(ImageHeader, FormatComesFromTheCallerNotTheContent) {
  // A PNG read as JPEG (a .jpg name holding PNG bytes) is an error.
  auto s = read_image_size(testing::fixtures().png, ImageFormat::Jpeg);
  // The start-of-image check fails on the first two bytes, before anything PNG-specific matters.
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.error, "not a JPEG file (no start-of-image marker)");
}

// The wrong-signature cases are long enough for the first read; shorter ones would be told as
// incomplete. In cut.jpg the segment claims 0x1000 bytes, so the skip runs past the end and the
// following marker read fails.
TEST(ImageHeader, Errors) {
  TempDir t;
  struct Case {
    const char* name;
    std::string bytes;
    ImageFormat format;
    const char* error;
  } cases[] = {
      {"empty.png", "", ImageFormat::Png, "the PNG header is incomplete (unexpected end of file)"},
      {"text.png", "hello, this is not a picture", ImageFormat::Png, "not a PNG file (bad signature)"},
      {"cut.webp", "RIFF", ImageFormat::Webp, "the WebP header is incomplete (unexpected end of file)"},
      {"wav.webp", "RIFF" + le32(4) + "WAVEfmt " + le32(0), ImageFormat::Webp,
       "not a WebP file (bad RIFF signature)"},
      {"bad.bmp", "XX" + std::string(30, '\0'), ImageFormat::Bmp, "not a BMP file (bad signature)"},
      {"noframe.jpg", std::string("\xFF\xD8\xFF\xD9", 4), ImageFormat::Jpeg,
       "invalid JPEG file: no frame header before the end of the image"},
      {"cut.jpg", std::string("\xFF\xD8\xFF\xE1\x10\x00", 6), ImageFormat::Jpeg,
       "the JPEG header is incomplete (unexpected end of file)"},
  };
  for (const auto& c : cases) {
    write_file(t.path() / c.name, c.bytes);
    auto s = read_image_size(t.str(c.name), c.format);
    EXPECT_FALSE(s.ok) << c.name;
    EXPECT_EQ(s.error, c.error) << c.name;
  }
  // These two fail on opening, so the text is the operating system's and no parser runs.
  auto missing = read_image_size(t.str("missing.png"), ImageFormat::Png);
  EXPECT_EQ(missing.error, "No such file or directory (os error 2)");
  auto folder = read_image_size(t.str(), ImageFormat::Png);
  EXPECT_EQ(folder.error, "Is a directory (os error 21)");
}

}  // namespace
}  // namespace rm::media
