// HTTP byte ranges ("Range: bytes=a-b") read against a file of known size.
// Two readings are kept here side by side because two servers of the program
// answer differently:
//  - strict (the page's asset scheme): one well-formed range or none; a
//    malformed value serves the whole file, a range past the file is refused;
//  - lenient (the local media server): any value is read as well as it can
//    be, and only a result that selects no byte is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rm::platform {

struct ByteRange {
  uint64_t start = 0, end = 0;  // inclusive
};

// Strict reading: "bytes=a-b", "bytes=a-" or "bytes=-n" (blanks around the
// numbers allowed), one range only. Nothing when the value is absent or not of
// that form (`unsatisfiable` false: serve the whole file) or selects no byte
// of the file (`unsatisfiable` true: answer 416). An end past the file is
// lowered to its last byte; a suffix longer than the file takes all of it.
std::optional<ByteRange> parse_range_strict(std::string_view value, uint64_t size, bool& unsatisfiable);

// Lenient reading: every "bytes=" is dropped wherever it stands, the rest is
// split at "-" (the first two pieces count), a piece that is not a number
// (digits with at most one leading "+", fitting 64 bits) falls back to the
// file's start or end, an empty start with a number N means the last N bytes,
// and an end past the file is lowered to its last byte. Nothing when the
// result selects no byte of the file.
std::optional<ByteRange> parse_range_lenient(std::string_view value, uint64_t size);

// "bytes a-b/size", the Content-Range of a partial answer.
std::string content_range(const ByteRange& r, uint64_t size);

// "bytes */size", the Content-Range of a refused range.
std::string unsatisfied_range(uint64_t size);

}  // namespace rm::platform
