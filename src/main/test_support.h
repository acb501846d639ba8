// Test helpers: call a command through dispatch_command as the page does.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "main/registry.h"

namespace rm::testing {

// Records emitted events.
class RecordingApp : public AppHandle {
 public:
  void emit(const std::string& event, const std::string& payload_json) override {
    std::lock_guard<std::mutex> lock(m);
    events.emplace_back(event, payload_json);
  }
  std::vector<std::pair<std::string, std::string>> taken() {
    std::lock_guard<std::mutex> lock(m);
    return events;
  }
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> events;
};

// The registry with every body bound (built once).
const Registry& registry();

// Calls `name` with `args` (a JSON object, as the page sends it) and waits for
// the answer. A name that is not registered answers the bridge's
// "Command … not found" error.
Outcome call(const std::string& name, const json& args, CallContext ctx = {});

}  // namespace rm::testing
