#pragma once

#include "main/registry.h"

namespace rm {

// Binds the bodies of this module's commands.
void register_online_commands(Registry& r);

}  // namespace rm
