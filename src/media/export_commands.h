#pragma once

#include "main/registry.h"

namespace rm {

// Binds save_export_frame, save_export_audio, assemble_exported_video,
// export_video and cancel_export.
void register_export_commands(Registry& r);

}  // namespace rm
