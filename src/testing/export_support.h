// Small helpers shared by the export and media tests (header only, tests only).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "testing/support.h"

namespace rm::testing {

namespace fs = std::filesystem;

// Waits until `done` holds; false when it still does not after a generous
// safety limit (a hung child must not hang the suite).
inline bool wait_for(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Sets an environment variable for the scope (the old value comes back).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Sends the process's standard output to a file for the scope, so that
// console lines printed from any thread can be read back.
class CapturedStdout {
 public:
  explicit CapturedStdout(fs::path file) : file_(std::move(file)) {
    std::fflush(stdout);
    saved_ = ::dup(1);
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~CapturedStdout() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }
  std::string text() const {
    std::fflush(stdout);
    return read_file_or_empty(file_);
  }

 private:
  fs::path file_;
  int saved_ = -1;
};

}  // namespace rm::testing
