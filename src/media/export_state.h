// The export commands' own state: the running external exporter, if any.
#pragma once

#include <mutex>
#include <optional>

#include "platform/process.h"

namespace rm {

struct ExportState {
  // Held only while the handle is exchanged (and, by cancel_export, while the
  // process is killed).
  std::mutex mutex;
  // The last exporter started by export_video. It stays after that process
  // ends by itself; only cancel_export empties it, and the next export_video
  // replaces it (the earlier process keeps running).
  std::optional<platform::ProcessHandle> exporter;
};

}  // namespace rm
