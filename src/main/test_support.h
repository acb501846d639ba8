// Test helpers: call a command through dispatch_command as the page does.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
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

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/rm_test_XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder's path as text, or that of `rel` below it.
  std::string str(std::string_view rel = {}) const {
    return rel.empty() ? path_.string() : path_.string() + "/" + std::string(rel);
  }
  std::string operator/(std::string_view rel) const { return str(rel); }

 private:
  std::filesystem::path path_;
};

}  // namespace rm::testing
