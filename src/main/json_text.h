// Reading typed values out of JSON with the reader's descriptions of a
// refused value ("invalid type: …, expected …", "invalid value: …").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace rm {

// How a found JSON value is named in a refusal: `integer `5``, `string "a"`,
// `floating point `1.5``, `null`, `boolean `true``, `map`, `sequence`.
std::string describe_unexpected(const nlohmann::json& v);

// "invalid type: <found>, expected <expected>".
std::string invalid_type(const nlohmann::json& v, const std::string& expected);

// Reads a whole number from 0 to `max` into `out`; otherwise the refusal text.
std::optional<std::string> read_unsigned(const nlohmann::json& v, uint64_t max,
                                         const std::string& expected, nlohmann::json& out);

}  // namespace rm
