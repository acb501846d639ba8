// Hand-written rather than a library decoder: the callers answer the
// decoder's exact descriptions, with the offending byte and its offset, and
// the order in which faults are found (length first, then the first bad byte,
// then padding, then stray bits) decides which description a text gets.
#include "platform/base64.h"

#include <array>
#include <cstdint>

#include "platform/text.h"

namespace rm::platform {

namespace {

constexpr uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

constexpr std::array<uint8_t, 256> make_table() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (uint8_t i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = i;
  return t;
}
constexpr std::array<uint8_t, 256> kTable = make_table();

// The symbol values already in place for each position of a quad.
constexpr std::array<std::array<uint32_t, 256>, 4> make_shifted() {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int pos = 0; pos < 4; ++pos)
    for (int c = 0; c < 256; ++c)
      t[pos][c] = kTable[c] == kInvalid ? 0x1000000u : uint32_t(kTable[c]) << (18 - 6 * pos);
  return t;
}
constexpr std::array<std::array<uint32_t, 256>, 4> kShifted = make_shifted();

std::string invalid_byte(size_t offset, uint8_t byte) {
  return "Invalid byte " + decimal(byte) + ", offset " + decimal(offset) + ".";
}

}  // namespace

bool base64_decode(std::string_view text, std::string& out, std::string& error) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  out.clear();
  auto fail = [&](std::string description) {
    out.clear();
    error = std::move(description);
    return false;
  };

  // A length of 1 or 5 modulo 8 leaves a lone 6-bit symbol. A stray last
  // character (a trailing line break, say) is named instead when it is not in
  // the alphabet.
  const size_t rem = n % 8;
  if (rem == 1 || rem == 5) {
    uint8_t last = p[n - 1];
    if (last != kPad && kTable[last] == kInvalid) return fail(invalid_byte(n - 1, last));
    return fail("Encoded text cannot have a 6-bit remainder.");
  }

  // Every 8-symbol chunk but the last holds alphabet symbols only ("=" there
  // is an invalid byte); the last chunk, whole or partial, may end in padding.
  const size_t tail_start = n == 0 ? 0 : ((n - 1) / 8) * 8;
  out.resize(tail_start / 4 * 3 + 6);
  auto* o = reinterpret_cast<uint8_t*>(out.data());
  size_t w = 0;
  for (size_t i = 0; i < tail_start; i += 4) {
    // A symbol outside the alphabet sets a bit above the 24 data bits.
    uint32_t v = kShifted[0][p[i]] | kShifted[1][p[i + 1]] | kShifted[2][p[i + 2]] | kShifted[3][p[i + 3]];
    if (v >> 24) {
      for (size_t k = 0; k < 4; ++k)
        if (kTable[p[i + k]] == kInvalid) return fail(invalid_byte(i + k, p[i + k]));
    }
    o[w] = static_cast<uint8_t>(v >> 16);
    o[w + 1] = static_cast<uint8_t>(v >> 8);
    o[w + 2] = static_cast<uint8_t>(v);
    w += 3;
  }

  // The last chunk.
  uint64_t bits = 0;  // symbols packed from the top
  size_t symbols = 0, pads = 0, first_pad = 0;
  uint8_t last_symbol = 0;
  for (size_t i = 0; tail_start + i < n; ++i) {
    uint8_t b = p[tail_start + i];
    if (b == kPad) {
      // Padding may only follow the 2nd or 3rd symbol of a quad.
      if (i % 4 < 2) return fail(invalid_byte(tail_start + (pads > 0 ? first_pad : i), b));
      if (pads == 0) first_pad = i;
      ++pads;
      continue;
    }
    // Anything after padding: the first "=" is the fault.
    if (pads > 0) return fail(invalid_byte(tail_start + first_pad, kPad));
    uint8_t v = kTable[b];
    if (v == kInvalid) return fail(invalid_byte(tail_start + i, b));
    last_symbol = b;
    bits |= uint64_t(v) << (64 - (symbols + 1) * 6);
    ++symbols;
  }
  if ((symbols + pads) % 4 != 0) {
    return fail("Invalid padding");
  }
  size_t whole_bits = 0;
  switch (symbols) {
    case 0: whole_bits = 0; break;
    case 2: whole_bits = 8; break;
    case 3: whole_bits = 16; break;
    case 4: whole_bits = 24; break;
    case 6: whole_bits = 32; break;
    case 7: whole_bits = 40; break;
    case 8: whole_bits = 48; break;
    default: break;  // 1 and 5 cannot reach here (length or padding fault above)
  }
  const uint64_t stray = whole_bits == 0 ? bits : (bits & (~uint64_t(0) >> whole_bits));
  if (stray != 0) {
    return fail("Invalid last symbol " + decimal(last_symbol) + ", offset " + decimal(tail_start + symbols - 1) + ".");
  }
  for (size_t k = 0; k < whole_bits / 8; ++k) o[w++] = static_cast<uint8_t>(bits >> (56 - 8 * k));
  out.resize(w);
  return true;
}

std::string base64_encode(std::string_view bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.resize((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size(), i = 0, o = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    out[o++] = abc[v >> 18];
    out[o++] = abc[(v >> 12) & 63];
    out[o++] = abc[(v >> 6) & 63];
    out[o++] = abc[v & 63];
  }
  if (n - i == 1) {
    uint32_t v = uint32_t{p[i]} << 16;
    out[o++] = abc[v >> 18];
    out[o++] = abc[(v >> 12) & 63];
    out[o++] = '=';
    out[o++] = '=';
  } else if (n - i == 2) {
    uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8);
    out[o++] = abc[v >> 18];
    out[o++] = abc[(v >> 12) & 63];
    out[o++] = abc[(v >> 6) & 63];
    out[o++] = '=';
  }
  return out;
}

}  // namespace rm::platform
