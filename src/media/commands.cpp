#include "media/commands.h"
#include "media/export_commands.h"

namespace rm {

void register_media_commands(Registry& r) {
  register_export_commands(r);
}

}  // namespace rm
