#include "media/commands.h"

namespace rm {

void register_media_commands(Registry& r) {}

}  // namespace rm
