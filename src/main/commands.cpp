/*
 * Binds the project, media and online command bodies to one registry; only the media ones receive
 * the event handle.
 */
#include "main/registry.h"
#include "media/commands.h"
#include "online/commands.h"
#include "projects/commands.h"

namespace rm {

void register_all_commands(Registry& r, AppHandle& app) {
  register_project_commands(r);
  register_media_commands(r, app);
  register_online_commands(r);
}

}  // namespace rm
