// The child-process runner: programs run without a shell, found by bare name
// on the search path (execvp rules, using an overridden PATH when one is
// given) or by path, standard input empty, every descriptor of ours closed in
// the child, standard output and standard error read at the same time.
//
// Four modes:
//   run_blocking    waits; output and error as bytes.
//   run_awaited     waits (or calls back from a reader thread with
//                   run_awaited_async); output and error as lines.
//   start_streamed  returns at once with a killable handle; one event per
//                   output or error line, then one termination event, all from
//                   a reader thread of its own.
//   start_detached  starts and forgets; the child is reaped by a thread of
//                   ours, so no zombie stays behind.
// Every function may be called from many threads at once.
//
// A start failure carries the errno of the failed start and its text
// (os_error_text, e.g. "No such file or directory (os error 2)"). A process
// ended by a signal has no exit code; `signal` tells the signal.
#pragma once

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rm::platform {

struct ProcessOptions {
  // Extra or replaced environment variables (the rest is inherited).
  std::vector<std::pair<std::string, std::string>> env;
  // run_blocking only: standard output goes to an in-memory file that is read
  // once the process has ended, instead of a pipe. For programs that write a
  // lot of output in small pieces (ffmpeg writes raw audio in writes of less
  // than 1 KiB): a pipe wakes the reader for every write. The bytes captured
  // are the same.
  bool stdout_to_memory = false;
  // run_blocking only: each piece of standard output is handed to this as it
  // is read, instead of being gathered in the result, so that output of any
  // length is taken in bounded memory. Standard output then goes through a
  // pipe (stdout_to_memory is not looked at).
  std::function<void(std::string_view)> on_stdout;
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

// ---- awaited run -------------------------------------------------------------

// Lines are the bytes between line feeds, without the line feed and without a
// carriage return right before it; a last piece without a line feed is a line
// too. Bytes are kept as received (apply lossy_utf8 for text).
struct LinesResult {
  bool started = false;
  int start_errno = 0;
  std::string start_error;
  std::optional<int> exit_code;   // absent when a signal ended the process
  int signal = 0;
  std::vector<std::string> out_lines;
  std::vector<std::string> err_lines;
  bool success() const { return started && exit_code && *exit_code == 0; }
  // The lines joined, each followed by "\n".
  std::string out_text() const;
  std::string err_text() const;
};

// Runs and waits on the calling thread.
LinesResult run_awaited(const std::string& program, const std::vector<std::string>& args,
                        const ProcessOptions& options = {});

// Runs without holding the calling thread: `done` is called once, from a reader
// thread of the runner (or at once on the calling thread when the start fails).
void run_awaited_async(const std::string& program, const std::vector<std::string>& args,
                       const ProcessOptions& options, std::function<void(LinesResult)> done);

// ---- streamed, killable run --------------------------------------------------

struct StreamEvent {
  enum class Kind { Stdout, Stderr, Error, Terminated };
  Kind kind = Kind::Stdout;
  // Stdout / Stderr: one line (same line rule as above, raw bytes).
  // Error: a description of a failure reading the child's output.
  std::string text;
  std::optional<int> exit_code;  // Terminated: absent when a signal ended it
  int signal = 0;                // Terminated: the ending signal, or 0
};

struct StreamOptions : ProcessOptions {
  // When true the child's standard input is a pipe whose writing end the
  // handle keeps open for as long as it lives (the child sees end of file once
  // the handle is dropped). Otherwise standard input is empty (/dev/null).
  bool stdin_pipe = false;
};

// A started process. Dropping it neither stops nor waits for the process.
// Killing is safe at any time: the process is reached through a pidfd (and a
// lock against the reaper), never through a pid that may already be reaped.
class ProcessHandle {
 public:
  struct Shared;
  explicit ProcessHandle(std::shared_ptr<Shared> s);
  ProcessHandle(ProcessHandle&&) noexcept;
  ProcessHandle& operator=(ProcessHandle&&) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  ~ProcessHandle();  // closes the standard-input pipe, if any

  int pid() const;
  // True until the process has ended (exited or killed).
  bool running() const;
  // Sends `sig` (SIGKILL by default). A process that has already ended is not
  // an error. Returns the errno of a failed send, or 0.
  int kill(int sig = SIGKILL);

 private:
  std::shared_ptr<Shared> s_;
};

struct StreamStart {
  std::optional<ProcessHandle> handle;  // empty when the start failed
  int start_errno = 0;
  std::string start_error;
  bool started() const { return handle.has_value(); }
};

// Starts `program` and returns at once. `on_event` is called from one reader
// thread of the runner: the lines of standard output and standard error in
// the order they are read, then exactly one Terminated event (the last
// call). Nothing is called when the start fails.
StreamStart start_streamed(const std::string& program, const std::vector<std::string>& args,
                           const StreamOptions& options,
                           std::function<void(const StreamEvent&)> on_event);

// ---- detached start ----------------------------------------------------------

struct DetachedStart {
  bool started = false;
  int pid = -1;
  int start_errno = 0;
  std::string start_error;
};

// Starts `program` with the program's own standard streams and does not wait.
DetachedStart start_detached(const std::string& program, const std::vector<std::string>& args,
                             const ProcessOptions& options = {});

}  // namespace rm::platform
