#pragma once

#include "main/registry.h"

namespace rm {

struct ExportState;

// Binds the bodies of this module's commands. The export commands keep the
// running exporter in `state` (a state of their own when none is given) and
// report progress through `app`.
void register_media_commands(Registry& r, AppHandle& app);
void register_media_commands(Registry& r, AppHandle& app, ExportState& state);

}  // namespace rm
