#pragma once

#include <nlohmann/json.hpp>

namespace rm {

// The graphics cards offered by the settings dialog: a fixed list.
nlohmann::json system_gpus();

}  // namespace rm
