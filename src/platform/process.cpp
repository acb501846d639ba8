#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/owned_fd.h"
#include "platform/text.h"

extern char** environ;

namespace rm::platform {

namespace {

// ---- small descriptor helpers -------------------------------------------------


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
  OwnedFd in, out, err;  // our ends of the pipes
  OwnedFd out_memory;     // the in-memory file of standard output (stdout_to_memory)
};

// What the child does between its start and the program's start. The child
// shares our memory until it runs the program (or ends), while the starting
// thread waits, so it only makes system calls and writes nothing but `error`.
struct ChildPlan {
  const char* path;
  char* const* argv;
  char* const* envp;
  Stdio in_mode, out_mode;
  int in_child, out_child, err_child;  // our descriptors for the child's streams
  bool die_with_parent;
  pid_t parent;
  int error = 0;  // the errno of a failed step, set by the child
};

[[noreturn]] void child_fail(ChildPlan& c, int err) {
  c.error = err != 0 ? err : EINVAL;
  ::_exit(127);
}

// Moves a descriptor that is one of 0, 1 and 2 above them, so that setting
// up one standard stream never closes the source of another.
int above_standard(ChildPlan& c, int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD, 3);
  if (moved < 0) child_fail(c, errno);
  return moved;
}

void child_stream(ChildPlan& c, int from, int to) {
  if (::dup2(from, to) < 0) child_fail(c, errno);
}

void child_null(ChildPlan& c, int to, int flags) {
  int fd = ::open("/dev/null", flags);
  if (fd < 0) child_fail(c, errno);
  if (fd != to) {
    child_stream(c, fd, to);
    ::close(fd);
  }
}

int child_main(void* arg) {
  ChildPlan& c = *static_cast<ChildPlan*>(arg);
  // Default dispositions for every signal (the mask still blocks them all).
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  }
  if (c.die_with_parent) {
    // Killed when the program ends, however it ends. The signal is tied to
    // the starting thread, which lives as long as the program (see Starter).
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fail(c, errno);
    if (::getppid() != c.parent) ::_exit(127);  // the program ended meanwhile
  }
  int in_src = above_standard(c, c.in_child);
  int out_src = above_standard(c, c.out_child);
  int err_src = above_standard(c, c.err_child);
  if (c.in_mode == Stdio::Null) child_null(c, 0, O_RDONLY);
  else if (c.in_mode == Stdio::Pipe) child_stream(c, in_src, 0);
  if (c.out_mode == Stdio::Pipe) {
    child_stream(c, out_src, 1);
    child_stream(c, err_src, 2);
  } else if (c.out_mode == Stdio::Null) {
    child_null(c, 1, O_WRONLY);
    child_null(c, 2, O_WRONLY);
  }
  // Our pipes are close-on-exec; this also closes descriptors that other code
  // of the program opened without that flag.
  if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
    struct rlimit rl;
    rlim_t top = ::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY ? rl.rlim_cur : 65536;
    for (rlim_t fd = 3; fd < top; ++fd) ::close(static_cast<int>(fd));
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(c.path, c.argv, c.envp);
  child_fail(c, errno);
}

// Starts `path` (a path, no lookup) in a child that shares our memory until
// it runs the program, as posix_spawn does, with nothing blocked and every
// signal at its default. Returns 0 or an errno.
int spawn_path(const char* path, char* const argv[], char* const envp[], Stdio in_mode, Stdio out_mode,
               int in_child, int out_child, int err_child, bool die_with_parent, pid_t* pid) {
  ChildPlan plan{path, argv, envp, in_mode, out_mode, in_child, out_child, err_child, die_with_parent, ::getpid()};
  constexpr size_t kStack = 64 * 1024;
  void* stack = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return errno;
  // No handler of ours may run in the child before it has reset them.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t child = ::clone(child_main, static_cast<char*>(stack) + kStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  int clone_err = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // The child left its stack through exec or _exit, never by returning: in an
  // AddressSanitizer build the marks of its frames would outlive the mapping
  // and fault whatever is mapped there next.
  ASAN_UNPOISON_MEMORY_REGION(stack, kStack);
  ::munmap(stack, kStack);
  if (child < 0) return clone_err;
  if (plan.error != 0) {  // the child ended before the program could start
    int status;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return plan.error;
  }
  *pid = child;
  return 0;
}

// The thread that starts every child that must end with the program. A
// child's parent-death signal follows the thread that started it, not the
// process: a child started on a worker or reader thread that later ends
// would be killed with it. This thread never ends, so the signal comes only
// when the program does.
class Starter {
 public:
  // Runs `job` on the starter thread and waits for it. False when the thread
  // cannot be started.
  bool run(const std::function<void()>& job) {
    Task task;
    task.job = &job;
    std::unique_lock<std::mutex> lock(m_);
    if (!started_) {
      try {
        std::thread([this] { loop(); }).detach();
      } catch (const std::system_error&) {
        return false;
      }
      started_ = true;
    }
    queue_.push_back(&task);
    work_.notify_one();
    done_.wait(lock, [&] { return task.done; });
    if (task.failure) std::rethrow_exception(task.failure);  // thrown by `job`, here on the caller's thread
    return true;
  }

  // The starter of this process. A child made by fork() has none of its
  // parent's threads: it makes its own starter (the parent's is left as it is).
  static Starter& get() {
    const pid_t me = ::getpid();
    Starter* s = current_.load();
    while (s == nullptr || s->owner_ != me) {
      auto* fresh = new Starter(me);
      if (current_.compare_exchange_strong(s, fresh)) return *fresh;
      delete fresh;  // another thread was first; `s` is now its starter
    }
    return *s;
  }

 private:
  explicit Starter(pid_t owner) : owner_(owner) {}

  struct Task {
    const std::function<void()>* job = nullptr;
    bool done = false;
    std::exception_ptr failure;
  };

  void loop() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      work_.wait(lock, [&] { return !queue_.empty(); });
      Task* task = queue_.front();
      queue_.pop_front();
      lock.unlock();
      try {
        (*task->job)();
      } catch (...) {
        task->failure = std::current_exception();
      }
      lock.lock();
      task->done = true;
      done_.notify_all();
    }
  }

  static inline std::atomic<Starter*> current_{nullptr};
  const pid_t owner_;
  std::mutex m_;
  std::condition_variable work_, done_;
  std::deque<Task*> queue_;
  bool started_ = false;
};

// Starts `program` by path or by bare name on the search path (execvp rules).
Spawned spawn_here(const std::string& program, const std::vector<std::string>& args,
                   const ProcessOptions& options, Stdio in_mode, Stdio out_mode, bool die_with_parent) {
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
  bool to_memory = out_mode == Stdio::Pipe && options.stdout_to_memory && !options.on_stdout;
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
    s.out_memory = OwnedFd(memfd);
    out_pipe[1] = -1;
  }
  const int out_child = to_memory ? s.out_memory.get() : out_pipe[1];

  auto try_path = [&](const std::string& path) {
    return spawn_path(path.c_str(), argv.data(), envp, in_mode, out_mode, in_pipe[0], out_child,
                      err_pipe[1], die_with_parent, &s.pid);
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
  s.in = OwnedFd(in_pipe[1]);
  s.out = OwnedFd(out_pipe[0]);
  s.err = OwnedFd(err_pipe[0]);
  for (const OwnedFd* f : {&s.out, &s.err}) {
    if (f->get() >= 0) ::fcntl(f->get(), F_SETFL, ::fcntl(f->get(), F_GETFL) | O_NONBLOCK);
  }
  return s;
}

// Starts a child that ends with the program (killed when the program ends,
// however it ends), from the starter thread.
Spawned spawn(const std::string& program, const std::vector<std::string>& args,
              const ProcessOptions& options, Stdio in_mode, Stdio out_mode) {
  Spawned s;
  if (!Starter::get().run([&] { s = spawn_here(program, args, options, in_mode, out_mode, true); }))
    s.error = EAGAIN;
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
  OwnedFd stdin_fd;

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
void pump(ProcessHandle::Shared& p, OwnedFd out, OwnedFd err, Sink&& sink, OnError&& on_error) {
  char buf[65536];
  OwnedFd* fds[2] = {&out, &err};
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
      [&](int stream, std::string_view bytes) {
        if (stream == 1 && options.on_stdout) options.on_stdout(bytes);
        else (stream == 1 ? r.out : r.err).append(bytes);
      },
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
  auto out = std::make_shared<OwnedFd>(std::move(s.out));
  auto err = std::make_shared<OwnedFd>(std::move(s.err));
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
  auto out = std::make_shared<OwnedFd>(std::move(s.out));
  auto err = std::make_shared<OwnedFd>(std::move(s.err));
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
  // A detached program (a file manager, say) may outlive us.
  Spawned s = spawn_here(program, args, options, Stdio::Inherit, Stdio::Inherit, false);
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

}  // namespace rm::platform
