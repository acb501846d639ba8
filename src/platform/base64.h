// Base64 (RFC 4648, standard alphabet, canonical "=" padding): encoding and
// strict decoding.
#pragma once

#include <string>
#include <string_view>

namespace rm::platform {

// Standard Base64 with "=" padding.
std::string base64_encode(std::string_view bytes);

// Decodes `text` into `out`. On failure returns false and sets `error` to one
// of the decoder's descriptions:
//   "Invalid byte {value}, offset {position}."
//   "Invalid last symbol {value}, offset {position}."   (non-zero bits after the last byte)
//   "Encoded text cannot have a 6-bit remainder."        (impossible length)
//   "Invalid padding"                                     (missing or malformed "=")
// Blanks and line breaks are invalid bytes like any other character outside
// the alphabet.
bool base64_decode(std::string_view text, std::string& out, std::string& error);

}  // namespace rm::platform
