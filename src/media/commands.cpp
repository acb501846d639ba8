#include "media/commands.h"
#include "media/export_commands.h"
#include "media/media_tools.h"

namespace rm {

void register_media_commands(Registry& r) {
  register_media_tool_commands(r);
  register_export_commands(r);
}

}  // namespace rm
