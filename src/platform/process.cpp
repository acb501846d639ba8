#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/text.h"

extern char** environ;

namespace platform {

namespace {

// ---- small descriptor helpers -------------------------------------------------

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int f = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = f;
  }

 private:
  int fd_ = -1;
};

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  long r = ::syscall(SYS_pidfd_open, pid, 0);
  if (r >= 0) {
    ::fcntl(static_cast<int>(r), F_SETFD, FD_CLOEXEC);  // pidfds are close-on-exec already
    return static_cast<int>(r);
  }
#endif
  return -1;
}

int send_pidfd_signal(int pidfd, int sig) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// ---- program lookup and start ----------------------------------------------------

// The value the overrides give `name` (the last override wins), or null.
const std::string* env_value(const std::vector<std::pair<std::string, std::string>>& env,
                             std::string_view name) {
  for (auto it = env.rbegin(); it != env.rend(); ++it)
    if (it->first == name) return &it->second;
  return nullptr;
}

// The environment of the child: ours with the overrides applied. Empty
// `storage` means "use ours unchanged".
void build_env(const ProcessOptions& o, std::vector<std::string>& storage, std::vector<char*>& envp) {
  if (o.env.empty()) return;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    size_t eq = entry.find('=');
    if (!env_value(o.env, entry.substr(0, eq))) storage.emplace_back(entry);
  }
  for (const auto& [name, value] : o.env)  // the last override of a name wins
    if (env_value(o.env, name) == &value) storage.push_back(name + "=" + value);
  for (auto& s : storage) envp.push_back(s.data());
  envp.push_back(nullptr);
}

enum class Stdio { Null, Pipe, Inherit };

struct Spawned {
  pid_t pid = -1;
  int error = 0;
  Fd in, out, err;  // our ends of the pipes
  Fd out_memory;     // the in-memory file of standard output (stdout_to_memory)
};

// Starts `path` (a path, no lookup). Returns 0 or an errno.
int spawn_path(const char* path, char* const argv[], char* const envp[], Stdio in_mode,
               Stdio out_mode, int in_child, int out_child, int err_child, pid_t* pid) {
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);

  // Signals: nothing blocked, nothing ignored (we may ignore SIGPIPE ourselves).
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  if (in_mode == Stdio::Null) {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  } else if (in_mode == Stdio::Pipe) {
    posix_spawn_file_actions_adddup2(&fa, in_child, 0);
  }
  if (out_mode == Stdio::Pipe) {
    posix_spawn_file_actions_adddup2(&fa, out_child, 1);
    posix_spawn_file_actions_adddup2(&fa, err_child, 2);
  } else if (out_mode == Stdio::Null) {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  // Our pipes are close-on-exec; this also closes descriptors that other code
  // of the program opened without that flag.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);

  int r = ::posix_spawn(pid, path, &fa, &attr, argv, envp);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  return r;
}

// Starts `program` by path or by bare name on the search path (execvp rules).
Spawned spawn(const std::string& program, const std::vector<std::string>& args,
              const ProcessOptions& options, Stdio in_mode, Stdio out_mode) {
  Spawned s;
  // A NUL byte cannot travel in an argument, a name or the environment.
  auto has_nul = [](const std::string& t) { return t.find('\0') != std::string::npos; };
  bool nul = has_nul(program);
  for (const auto& a : args) nul = nul || has_nul(a);
  for (const auto& [k, v] : options.env) nul = nul || has_nul(k) || has_nul(v) || k.find('=') != std::string::npos;
  if (nul) {
    s.error = EINVAL;
    return s;
  }
  std::vector<std::string> env_storage;
  std::vector<char*> envp_vec;
  build_env(options, env_storage, envp_vec);
  char* const* envp = envp_vec.empty() ? environ : envp_vec.data();

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in_pipe, out_pipe, err_pipe})
      for (int i = 0; i < 2; ++i)
        if (p[i] >= 0) ::close(p[i]), p[i] = -1;
  };
  bool to_memory = out_mode == Stdio::Pipe && options.stdout_to_memory;
  if ((in_mode == Stdio::Pipe && ::pipe2(in_pipe, O_CLOEXEC) != 0) ||
      (out_mode == Stdio::Pipe && !to_memory && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
      (out_mode == Stdio::Pipe && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
    s.error = errno;
    close_all();
    return s;
  }
  if (to_memory) {
    int memfd = ::memfd_create("process-stdout", MFD_CLOEXEC);
    if (memfd < 0) {
      s.error = errno;
      close_all();
      return s;
    }
    s.out_memory = Fd(memfd);
    out_pipe[1] = -1;
  }
  const int out_child = to_memory ? s.out_memory.get() : out_pipe[1];

  auto try_path = [&](const std::string& path) {
    return spawn_path(path.c_str(), argv.data(), envp, in_mode, out_mode, in_pipe[0], out_child,
                      err_pipe[1], &s.pid);
  };

  if (program.empty()) {
    s.error = ENOENT;
  } else if (program.find('/') != std::string::npos) {
    s.error = try_path(program);
  } else {
    const std::string* path_override = env_value(options.env, "PATH");
    const char* inherited = path_override ? nullptr : ::getenv("PATH");
    std::string search = path_override ? *path_override : inherited ? inherited : "/bin:/usr/bin";
    bool saw_eacces = false;
    s.error = ENOENT;
    size_t start = 0;
    for (;;) {
      size_t colon = search.find(':', start);
      std::string dir = search.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
      struct stat st;
      if (::stat(candidate.c_str(), &st) == 0) {
        int e = try_path(candidate);
        if (e == 0) {
          s.error = 0;
          break;
        }
        if (e == EACCES) {
          saw_eacces = true;
        } else if (e != ENOENT && e != ENOTDIR && e != ESTALE && e != ENODEV && e != ETIMEDOUT) {
          s.error = e;
          break;
        }
      } else if (errno == EACCES) {
        saw_eacces = true;
      }
      if (colon == std::string::npos) {
        if (saw_eacces) s.error = EACCES;
        break;
      }
      start = colon + 1;
    }
  }

  if (s.error != 0) {
    s.pid = -1;
    s.out_memory.reset();
    close_all();
    return s;
  }
  // Close the child's ends; keep ours.
  if (in_pipe[0] >= 0) ::close(in_pipe[0]);
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  if (err_pipe[1] >= 0) ::close(err_pipe[1]);
  s.in = Fd(in_pipe[1]);
  s.out = Fd(out_pipe[0]);
  s.err = Fd(err_pipe[0]);
  for (const Fd* f : {&s.out, &s.err}) {
    if (f->get() >= 0) ::fcntl(f->get(), F_SETFL, ::fcntl(f->get(), F_GETFL) | O_NONBLOCK);
  }
  return s;
}

}  // namespace

// ---- the process record shared by the handle and the reader -------------------

struct ProcessHandle::Shared {
  pid_t pid = -1;
  int pidfd = -1;  // -1 when the kernel has no pidfds
  std::mutex m;
  bool reaped = false;
  std::optional<int> exit_code;
  int signal = 0;
  Fd stdin_fd;

  ~Shared() {
    if (pidfd >= 0) ::close(pidfd);
  }

  // Waits for the end without reaping, then reaps under the lock, so that a
  // kill (which takes the same lock) never reaches a pid that was reaped.
  void reap() {
    siginfo_t si{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(m);
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    reaped = true;
    if (r == pid) {
      if (WIFEXITED(status)) exit_code = WEXITSTATUS(status);
      else if (WIFSIGNALED(status)) signal = WTERMSIG(status);
    }
  }

  bool ended_now() {
    std::lock_guard<std::mutex> lock(m);
    if (reaped) return true;
    siginfo_t si{};
    si.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
    return si.si_pid != 0;
  }

  int send(int sig) {
    std::lock_guard<std::mutex> lock(m);
    if (reaped) return 0;  // already ended
    int r = pidfd >= 0 ? send_pidfd_signal(pidfd, sig) : ::kill(pid, sig);
    if (r == 0) return 0;
    if (errno == ESRCH) return 0;  // ended meanwhile
    return errno;
  }
};

namespace {

// Splits a byte stream into lines (see process.h for the rule).
class LineSplitter {
 public:
  template <class F>
  void feed(std::string_view bytes, F&& emit) {
    size_t start = 0;
    for (;;) {
      size_t nl = bytes.find('\n', start);
      if (nl == std::string_view::npos) {
        buf_.append(bytes.substr(start));
        return;
      }
      buf_.append(bytes.substr(start, nl - start));
      if (!buf_.empty() && buf_.back() == '\r') buf_.pop_back();
      emit(std::move(buf_));
      buf_.clear();
      start = nl + 1;
    }
  }
  template <class F>
  void finish(F&& emit) {
    if (!buf_.empty()) emit(std::move(buf_));
    buf_.clear();
  }

 private:
  std::string buf_;
};

// Reads standard output (stream 1) and standard error (stream 2) at the same
// time until the child has ended and its pipes are drained, then reaps it.
// `sink(stream, bytes)` gets every chunk; `on_error(text)` a read failure.
template <class Sink, class OnError>
void pump(ProcessHandle::Shared& p, Fd out, Fd err, Sink&& sink, OnError&& on_error) {
  char buf[65536];
  Fd* fds[2] = {&out, &err};
  // Reads what is there now; returns false at end of file or on an error.
  auto drain = [&](int i) {
    for (;;) {
      ssize_t n = ::read(fds[i]->get(), buf, sizeof buf);
      if (n > 0) {
        sink(i + 1, std::string_view(buf, static_cast<size_t>(n)));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n < 0) on_error(os_error_text(errno));
      fds[i]->reset();
      return false;
    }
  };
  bool exited = false;
  while (!exited && (out.get() >= 0 || err.get() >= 0)) {
    pollfd pfd[3];
    int map[3];
    nfds_t n = 0;
    for (int i = 0; i < 2; ++i) {
      if (fds[i]->get() >= 0) {
        pfd[n] = {fds[i]->get(), POLLIN, 0};
        map[n++] = i;
      }
    }
    if (p.pidfd >= 0) {
      pfd[n] = {p.pidfd, POLLIN, 0};
      map[n++] = -1;
    }
    int r = ::poll(pfd, n, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      on_error(os_error_text(errno));
      break;
    }
    for (nfds_t k = 0; k < n; ++k) {
      if (pfd[k].revents == 0) continue;
      if (map[k] < 0) exited = true;
      else drain(map[k]);
    }
  }
  // The child has ended: everything it wrote is in the pipes now. Take what
  // is there without waiting for an end of file that a grandchild holding the
  // pipe could delay forever.
  for (int i = 0; i < 2; ++i)
    if (fds[i]->get() >= 0) drain(i);
  out.reset();
  err.reset();
  p.reap();
}

std::shared_ptr<ProcessHandle::Shared> make_shared_record(pid_t pid) {
  auto s = std::make_shared<ProcessHandle::Shared>();
  s->pid = pid;
  s->pidfd = open_pidfd(pid);
  return s;
}

// Starts a thread; when that is impossible, kills and reaps the child so that
// nothing runs unseen, and returns the errno.
int start_thread(std::function<void()> body, ProcessHandle::Shared& p) {
  try {
    std::thread(std::move(body)).detach();
    return 0;
  } catch (const std::system_error& e) {
    p.send(SIGKILL);
    p.reap();
    return e.code().value() ? e.code().value() : EAGAIN;
  }
}

// Reads the whole in-memory file from its start, straight into `out`.
void read_memory_file(int fd, std::string& out) {
  struct stat st;
  size_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  const size_t base = out.size();
  size_t got = 0;
  for (;;) {
    size_t at = base + got;
    if (out.size() < at + 65536) out.resize(std::max(at + 65536, base + size));
    ssize_t n = ::pread(fd, out.data() + at, out.size() - at, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(base + got);
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) {
    s += l;
    s += '\n';
  }
  return s;
}

struct LineCollector {
  LineSplitter split[2];
  LinesResult* r;
  void operator()(int stream, std::string_view bytes) {
    auto& dest = stream == 1 ? r->out_lines : r->err_lines;
    split[stream - 1].feed(bytes, [&](std::string line) { dest.push_back(std::move(line)); });
  }
  void finish() {
    split[0].finish([&](std::string line) { r->out_lines.push_back(std::move(line)); });
    split[1].finish([&](std::string line) { r->err_lines.push_back(std::move(line)); });
  }
};

// Records why the program could not be started.
template <class Result>
void set_start_error(Result& r, int err) {
  r.start_errno = err;
  r.start_error = os_error_text(err);
}

// Runs the program to its end on this thread: both output streams go to
// `sink`, then `after(spawned)` runs, and `r` gets the start failure or the
// exit status.
template <class Result, class Sink, class After>
void run_to_end(Result& r, const std::string& program, const std::vector<std::string>& args,
                const ProcessOptions& options, Sink&& sink, After&& after) {
  Spawned s = spawn(program, args, options, Stdio::Null, Stdio::Pipe);
  if (s.error != 0) return set_start_error(r, s.error);
  r.started = true;
  auto p = make_shared_record(s.pid);
  pump(*p, std::move(s.out), std::move(s.err), sink, [](const std::string&) {});
  after(s);
  r.exit_code = p->exit_code;
  r.signal = p->signal;
}

}  // namespace

// ---- blocking run -------------------------------------------------------------

ProcessResult run_blocking(const std::string& program, const std::vector<std::string>& args,
                           const ProcessOptions& options) {
  ProcessResult r;
  run_to_end(
      r, program, args, options,
      [&](int stream, std::string_view bytes) { (stream == 1 ? r.out : r.err).append(bytes); },
      [&](Spawned& s) {
        if (s.out_memory.get() >= 0) read_memory_file(s.out_memory.get(), r.out);
      });
  return r;
}

// ---- awaited run ----------------------------------------------------------------

std::string LinesResult::out_text() const { return join_lines(out_lines); }
std::string LinesResult::err_text() const { return join_lines(err_lines); }

LinesResult run_awaited(const std::string& program, const std::vector<std::string>& args,
                        const ProcessOptions& options) {
  LinesResult r;
  LineCollector c{{}, &r};
  run_to_end(r, program, args, options, c, [&](Spawned&) { c.finish(); });
  return r;
}

void run_awaited_async(const std::string& program, const std::vector<std::string>& args,
                       const ProcessOptions& options, std::function<void(LinesResult)> done) {
  Spawned s = spawn(program, args, options, Stdio::Null, Stdio::Pipe);
  if (s.error != 0) {
    LinesResult r;
    set_start_error(r, s.error);
    done(std::move(r));
    return;
  }
  auto p = make_shared_record(s.pid);
  auto out = std::make_shared<Fd>(std::move(s.out));
  auto err = std::make_shared<Fd>(std::move(s.err));
  int e = start_thread(
      [p, out, err, done] {
        LinesResult r;
        r.started = true;
        LineCollector c{{}, &r};
        pump(*p, std::move(*out), std::move(*err), c, [](const std::string&) {});
        c.finish();
        r.exit_code = p->exit_code;
        r.signal = p->signal;
        try {
          done(std::move(r));
        } catch (...) {
        }
      },
      *p);
  if (e != 0) {
    LinesResult r;
    set_start_error(r, e);
    done(std::move(r));
  }
}

// ---- streamed run ---------------------------------------------------------------

ProcessHandle::ProcessHandle(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
ProcessHandle::ProcessHandle(ProcessHandle&&) noexcept = default;
ProcessHandle& ProcessHandle::operator=(ProcessHandle&& o) noexcept {
  if (this != &o) {
    if (s_) s_->stdin_fd.reset();
    s_ = std::move(o.s_);
  }
  return *this;
}
ProcessHandle::~ProcessHandle() {
  if (s_) s_->stdin_fd.reset();
}
int ProcessHandle::pid() const { return s_ ? s_->pid : -1; }
bool ProcessHandle::running() const { return s_ && !s_->ended_now(); }
int ProcessHandle::kill(int sig) { return s_ ? s_->send(sig) : 0; }

StreamStart start_streamed(const std::string& program, const std::vector<std::string>& args,
                           const StreamOptions& options,
                           std::function<void(const StreamEvent&)> on_event) {
  StreamStart st;
  Spawned s = spawn(program, args, options, options.stdin_pipe ? Stdio::Pipe : Stdio::Null,
                    Stdio::Pipe);
  if (s.error != 0) {
    set_start_error(st, s.error);
    return st;
  }
  auto p = make_shared_record(s.pid);
  p->stdin_fd = std::move(s.in);
  auto out = std::make_shared<Fd>(std::move(s.out));
  auto err = std::make_shared<Fd>(std::move(s.err));
  auto cb = std::make_shared<std::function<void(const StreamEvent&)>>(std::move(on_event));
  int e = start_thread(
      [p, out, err, cb] {
        auto deliver = [&](StreamEvent ev) {
          try {
            (*cb)(ev);
          } catch (...) {
          }
        };
        LineSplitter split[2];
        auto line_of = [&](int stream) {
          return [&, stream](std::string line) {
            StreamEvent ev;
            ev.kind = stream == 1 ? StreamEvent::Kind::Stdout : StreamEvent::Kind::Stderr;
            ev.text = std::move(line);
            deliver(std::move(ev));
          };
        };
        pump(
            *p, std::move(*out), std::move(*err),
            [&](int stream, std::string_view bytes) { split[stream - 1].feed(bytes, line_of(stream)); },
            [&](const std::string& text) {
              StreamEvent ev;
              ev.kind = StreamEvent::Kind::Error;
              ev.text = text;
              deliver(std::move(ev));
            });
        split[0].finish(line_of(1));
        split[1].finish(line_of(2));
        StreamEvent end;
        end.kind = StreamEvent::Kind::Terminated;
        end.exit_code = p->exit_code;
        end.signal = p->signal;
        deliver(std::move(end));
      },
      *p);
  if (e != 0) {
    set_start_error(st, e);
    return st;
  }
  st.handle.emplace(std::move(p));
  return st;
}

// ---- detached start -------------------------------------------------------------

DetachedStart start_detached(const std::string& program, const std::vector<std::string>& args,
                             const ProcessOptions& options) {
  DetachedStart d;
  Spawned s = spawn(program, args, options, Stdio::Inherit, Stdio::Inherit);
  if (s.error != 0) {
    set_start_error(d, s.error);
    return d;
  }
  d.started = true;
  d.pid = s.pid;
  pid_t pid = s.pid;
  try {
    std::thread([pid] {
      int status;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread for the reaper: the child stays a zombie until the program
    // ends. It runs all the same, which is what the caller asked for.
  }
  return d;
}

}  // namespace platform
