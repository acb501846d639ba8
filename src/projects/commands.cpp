#include "projects/commands.h"

#include "projects/system_gpus.h"

namespace rm {

void register_project_commands(Registry& r) {
  r.bind("get_system_gpus", [](const Args&, CallContext&) { return Outcome::value(system_gpus()); });
}

}  // namespace rm
