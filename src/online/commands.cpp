#include "online/commands.h"

namespace rm {

void register_online_commands(Registry& r) {}

}  // namespace rm
