/*
 * Turns JSON values into checked whole numbers or into the wording of a refusal. read_unsigned
 * separates a wrong type from a number out of range, and both texts name the found value through
 * describe_unexpected.
 */
#include "main/json_text.h"

#include "platform/text.h"

namespace rm {

using nlohmann::json;

std::string describe_unexpected(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + platform::shortest_double(v.get<double>()) + "`";
    case json::value_t::string: return "string " + platform::debug_quote(v.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::binary: return "byte array";
    default: return "unknown";
  }
}

std::string invalid_type(const json& v, const std::string& expected) {
  return "invalid type: " + describe_unexpected(v) + ", expected " + expected;
}

// Writes out only on success. With max 4294967295 and expected "u32", -1 gives "invalid value:
// integer `-1`, expected u32", while 1.5 is refused as an invalid type.
std::optional<std::string> read_unsigned(const json& v, uint64_t max, const std::string& expected, json& out) {
  if (v.is_number_unsigned()) {
    uint64_t n = v.get<uint64_t>();
    if (n > max) return "invalid value: " + describe_unexpected(v) + ", expected " + expected;
    out = n;
    return std::nullopt;
  }
  // Signed storage can still hold a non-negative number, for instance a value built from a C++
  // int.
  if (v.is_number_integer()) {
    int64_t n = v.get<int64_t>();
    // The sign is tested before the cast, which would turn -1 into 18446744073709551615 and pass
    // the largest max.
    if (n < 0 || static_cast<uint64_t>(n) > max)
      return "invalid value: " + describe_unexpected(v) + ", expected " + expected;
    out = static_cast<uint64_t>(n);
    return std::nullopt;
  }
  return invalid_type(v, expected);
}

}  // namespace rm
