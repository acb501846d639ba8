// The back end's only shared state: the running external exporter, if any.
#pragma once

#include <mutex>

namespace rm {

struct ExportState {
  std::mutex mutex;
};

}  // namespace rm
