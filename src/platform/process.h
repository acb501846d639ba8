// The child-process runner: programs run without a shell, found by bare name
// on the search path or by path, standard input empty, every descriptor of
// ours closed in the child.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct ProcessOptions {
  // Extra or replaced environment variables (the rest is inherited).
  std::vector<std::pair<std::string, std::string>> env;
};

struct ProcessResult {
  bool started = false;
  int start_errno = 0;            // why the program could not be started
  std::string start_error;        // os_error_text(start_errno)
  std::optional<int> exit_code;   // absent when a signal ended the process
  int signal = 0;                 // the ending signal, or 0
  std::string out;                // standard output, as bytes
  std::string err;                // standard error, as bytes
  bool success() const { return started && exit_code && *exit_code == 0; }
};

// Runs `program` with `args` and waits for its end, reading standard output
// and standard error at the same time.
ProcessResult run_blocking(const std::string& program, const std::vector<std::string>& args,
                           const ProcessOptions& options = {});

}  // namespace platform
