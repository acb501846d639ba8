// The tests' shared support (namespace rm::testing, one folder): calls of
// commands as the page makes them, temporary folders and small file helpers.
// More specific helpers live beside this file (media fixtures, stand-in
// services, export helpers, project fixtures).
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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

// Calls `name` of `r` with `args` (a JSON object, as the page sends it) on the
// program's worker pool and waits for the answer. A name that is not
// registered answers the bridge's "Command … not found" error.
Outcome call(const Registry& r, const std::string& name, const json& args);

// A back end of its own: every body bound, with the module state that comes
// with them (a running export, say), its events recorded.
class Backend {
 public:
  Backend() { register_all_commands(registry, app); }
  Outcome call(const std::string& name, const json& args) const { return testing::call(registry, name, args); }

  RecordingApp app;
  Registry registry;
};

// The registry of one shared back end (built once).
const Registry& registry();

// Calls `name` of the shared back end.
Outcome call(const std::string& name, const json& args);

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

// Writes `bytes` to `path` (created or truncated); throws when it cannot.
inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The whole content of `path`; throws when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The whole content of `path`, or "" while there is no such file (for files
// another process is still to write).
inline std::string read_file_or_empty(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// True when an entry stands at `path`, a dangling link included (lstat; the
// program's platform::exists follows links).
inline bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Caps the size of files this process may write, as a full disk would (SIGXFSZ
// ignored, so a write beyond it fails with "File too large (os error 27)"),
// for as long as it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit l = old_;
    l.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t old_handler_{};
};

}  // namespace rm::testing
