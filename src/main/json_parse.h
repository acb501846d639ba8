// Parsing JSON text without a second copy of its strings.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace rm {

// Parses `text` as nlohmann::json::parse does (same value, same errors
// thrown), but each string and key is moved out of the parser into the value
// instead of being copied: a large string is held once, not twice.
nlohmann::json parse_json(std::string_view text);

}  // namespace rm
