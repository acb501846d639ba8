/*
 * Checks base64_encode and base64_decode against fixed tables and against each other. The accepted
 * texts run in both directions, so the encoder must give back exactly the text the decoder took.
 * Refused texts are matched on the whole description, which pins the order in which the decoder
 * looks for faults as well as its wording.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(Base64, Rfc4648VectorsBothWays) {
  // The bytes are string_views because the last case ends in a zero byte, which only an explicit
  // length of 3 keeps.
  const std::pair<const char*, std::string_view> cases[] = {
      {"", ""},         {"Zg==", "f"},         {"Zm8=", "fo"},         {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"}, {"+/+/", "\xfb\xff\xbf"},
      {"//4A", std::string_view("\xff\xfe\x00", 3)},
  };
  for (const auto& [text, bytes] : cases) {
    std::string out = "stale", err;
    ASSERT_TRUE(rm::platform::base64_decode(text, out, err)) << text << ": " << err;
    EXPECT_EQ(out, bytes) << text;
    EXPECT_EQ(rm::platform::base64_encode(bytes), text) << text;
  }
}

TEST(Base64, RoundTripsEveryLengthAcrossChunkBoundaries) {
  std::string data;
  // As 37 is odd, the first 256 bytes take every value once. Six bytes fill an 8-symbol chunk, so
  // the lengths cross many chunk ends with each kind of padding.
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  for (size_t len = 0; len <= data.size(); ++len) {
    std::string in = data.substr(0, len), out, err;
    ASSERT_TRUE(rm::platform::base64_decode(rm::platform::base64_encode(in), out, err)) << len << ": " << err;
    ASSERT_EQ(out, in) << len;
  }
}

TEST(Base64Decode, RefusesWithTheDecoderDescriptions) {
  // For stray bits, "Zh==" shows the rule: "h" is 33, binary 100001, and its low four bits lie
  // beyond the one whole byte, so they must be zero.
  const std::pair<std::string, const char*> cases[] = {
      // missing or malformed padding
      {"Zg", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zm9vYg", "Invalid padding"},
      {"Zm9vYmFyZg", "Invalid padding"},
      // impossible lengths (1 or 5 modulo 8); a bad last byte is named instead
      {"Z", "Encoded text cannot have a 6-bit remainder."},
      {"Zm9vY", "Encoded text cannot have a 6-bit remainder."},
      {"Zm 9vYmE=", "Encoded text cannot have a 6-bit remainder."},
      {"Zm9vYmE==", "Encoded text cannot have a 6-bit remainder."},
      {"Zm9vYmFy\n", "Invalid byte 10, offset 8."},
      // bytes outside the alphabet, by value and offset
      {"Zm 9", "Invalid byte 32, offset 2."},
      {"Zm9v\r\nYmFy", "Invalid byte 13, offset 4."},
      {"Zm-_", "Invalid byte 45, offset 2."},
      {"\xC3\xA9" "AA", "Invalid byte 195, offset 0."},
      {"Zm9vYmFyZm9v!A==", "Invalid byte 33, offset 12."},
      // padding in the wrong place: the first "=" is named
      {"====", "Invalid byte 61, offset 0."},
      {"Z===", "Invalid byte 61, offset 1."},
      {"Zg=a", "Invalid byte 61, offset 2."},
      {"Zg==Zg==", "Invalid byte 61, offset 2."},
      {"Zm9vYmFyZg==Zg==", "Invalid byte 61, offset 10."},
      {"Zg==Zm9vYmFy", "Invalid byte 61, offset 2."},
      {"Zm9vYmFyZ=", "Invalid byte 61, offset 9."},
      {"Zm9=====", "Invalid byte 61, offset 3."},
      // non-zero bits after the last whole byte
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zm9vYmF=", "Invalid last symbol 70, offset 6."},
  };
  for (const auto& [text, description] : cases) {
    std::string out = "stale", err;
    EXPECT_FALSE(rm::platform::base64_decode(text, out, err)) << text;
    EXPECT_EQ(err, description) << text;
    // Holds even when earlier chunks were already decoded, as with "Zm9vYmFyZg==Zg==", whose fault
    // lies at offset 10.
    EXPECT_TRUE(out.empty()) << text;
  }
}

}  // namespace
