#include "platform/files.h"

#include "platform/owned_fd.h"
#include "platform/text.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

namespace rm::platform {

namespace {

bool is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder part of `path` (up to and with its last "/"), or "".
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

constexpr std::string_view kTempPrefix = ".reelmint-";

// The errno that stands for "not a regular file" of the kind `mode` names.
int not_regular_errno(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

}  // namespace

std::string join(std::string_view base, std::string_view name) {
  std::string out(base);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

bool is_single_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

int list_dir(const std::string& path, std::vector<DirEntry>& out) {
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return errno;
  while (struct dirent* e = ::readdir(d)) {  // the end, or an entry that cannot be read
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
      continue;
    out.push_back({e->d_name, e->d_type});
  }
  ::closedir(d);
  return 0;
}

namespace {

bool kernel_file_system(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case 0x62656570:  // configfs
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case BINFMTFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case 0x65735543:  // fusectl
      return true;
    default:
      return false;
  }
}

// True when `path` (links followed) is a regular file of a file system that
// stores files.
bool regular_storage_file(const std::string& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  struct statfs fs;
  return ::statfs(path.c_str(), &fs) != 0 || !kernel_file_system(fs);
}

}  // namespace

bool on_kernel_file_system(int fd) {
  struct statfs fs;
  return ::fstatfs(fd, &fs) == 0 && kernel_file_system(fs);
}

namespace {

// Opens `path` with `flags` when it is a regular file (or, with O_CREAT,
// becomes one), never waiting on a pipe: a look before the open keeps devices
// and the kernel's own files from being opened at all, and the descriptor is
// checked again, as the path may change in between. The descriptor is left
// blocking.
int open_checked(const std::string& path, int flags, mode_t mode, int& fd, bool* not_regular) {
  fd = -1;
  if (not_regular != nullptr) *not_regular = false;
  auto refuse = [&](mode_t found) {
    if (not_regular != nullptr) *not_regular = true;
    return not_regular_errno(found);
  };
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !regular_storage_file(path, st)) return refuse(st.st_mode);
  int f;
  do {
    f = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  } while (f < 0 && errno == EINTR);
  if (f < 0) return errno;
  OwnedFd owned(f);
  if (::fstat(f, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode) || on_kernel_file_system(f)) return refuse(st.st_mode);
  int fl = ::fcntl(f, F_GETFL);
  if (fl < 0 || ::fcntl(f, F_SETFL, fl & ~O_NONBLOCK) != 0) return errno;
  fd = owned.release();
  return 0;
}

}  // namespace

int open_regular(const std::string& path, int& fd, bool* not_regular) {
  return open_checked(path, O_RDONLY, 0, fd, not_regular);
}

int open_regular_for_writing(const std::string& path, mode_t mode, int& fd) {
  if (int err = open_checked(path, O_WRONLY | O_CREAT, mode, fd, nullptr)) return err;
  if (::ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(std::exchange(fd, -1));
    return err;
  }
  return 0;
}

bool is_special_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !regular_storage_file(path, st);
}

namespace {

// Reads the open file `f` to its end into `out` (see read_file()).
int read_open_file(int f, std::string& out, uint64_t limit) {
  struct stat st;
  if (::fstat(f, &st) != 0) return errno;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > limit) return EFBIG;
  const size_t start = out.size();
  out.reserve(start + static_cast<size_t>(size));
  auto fail = [&](int err) {
    out.resize(start);
    return err;
  };
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(f, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) return 0;
    if (out.size() - start + static_cast<uint64_t>(n) > limit) return fail(EFBIG);
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

int read_file(const std::string& path, std::string& out, uint64_t limit) {
  int f;
  if (int err = open_regular(path, f)) return err;
  OwnedFd fd(f);
  return read_open_file(f, out, limit);
}

std::string read_error_text(int err, uint64_t limit) {
  std::string text = os_error_text(err);
  if (err == EFBIG) text += ": the limit is " + decimal(limit / kMiB) + " MiB";
  return text;
}

int read_link(const std::string& path, std::string& out) {
  std::string buf(4096, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      out = std::move(buf);
      return 0;
    }
    buf.resize(buf.size() * 2);
  }
}

int create_dir_all(const std::string& path) {
  if (path.empty()) return 0;
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  int err = errno;
  if (err == ENOENT) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    size_t slash = path.rfind('/', end - 1);
    if (slash != std::string::npos) {
      if (int perr = create_dir_all(slash == 0 ? std::string("/") : path.substr(0, slash))) return perr;
      if (::mkdir(path.c_str(), 0777) == 0) return 0;
      err = errno;
    }
  }
  return is_dir(path) ? 0 : err;
}

int create_dir_unless_exists(const std::string& path) { return exists(path) ? 0 : create_dir_all(path); }

int write_all(int fd, std::string_view data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    off += static_cast<size_t>(n);
  }
  return 0;
}

int write_file(const std::string& path, std::string_view data) {
  int fd;
  if (int err = open_regular_for_writing(path, 0666, fd)) return err;
  if (int err = write_all(fd, data)) {
    ::close(fd);
    return err;
  }
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

std::string unique_name(std::string_view prefix, std::string_view suffix) {
  static std::atomic<unsigned long> counter{0};
  std::string out(prefix);
  out += decimal(static_cast<unsigned long>(::getpid()));
  out += '-';
  out += decimal(counter.fetch_add(1));
  out.append(suffix);
  return out;
}

std::string temp_file_name(std::string_view suffix) { return unique_name(kTempPrefix, suffix); }

std::optional<pid_t> unique_name_owner(std::string_view name, std::string_view prefix, std::string_view& suffix) {
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  name.remove_prefix(prefix.size());
  // <pid>-<n> in decimal digits, then the suffix.
  auto digits = [&name]() -> std::optional<unsigned long long> {
    unsigned long long v = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), v);
    if (ec != std::errc() || end == name.data() || name[0] == '+' || name[0] == '-') return std::nullopt;
    name.remove_prefix(static_cast<size_t>(end - name.data()));
    return v;
  };
  auto pid = digits();
  if (!pid || *pid == 0 || *pid > 0x7fffffffULL || name.empty() || name[0] != '-') return std::nullopt;
  name.remove_prefix(1);
  if (!digits()) return std::nullopt;
  suffix = name;
  return static_cast<pid_t>(*pid);
}

namespace {

// The process id in a temporary file's name, when `name` is one.
std::optional<pid_t> temp_file_owner(std::string_view name) {
  std::string_view suffix;
  auto pid = unique_name_owner(name, kTempPrefix, suffix);
  if (!pid || suffix == ".tmp" || suffix == ".part") return pid;
  if (suffix.substr(0, 6) != ".part." || suffix.size() == 6 || suffix.size() > 6 + 8) return std::nullopt;
  for (char c : suffix.substr(6))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
  return pid;
}

// The most read of a /proc status file.
constexpr uint64_t kProcFileLimit = kMiB;

// Reads a status file of /proc (which read_file() refuses, as every file of
// the kernel's own file systems), within kProcFileLimit.
int read_proc_file(const std::string& path, std::string& out) {
  int f;
  do {
    f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (f < 0 && errno == EINTR);
  if (f < 0) return errno;
  OwnedFd fd(f);
  return read_open_file(f, out, kProcFileLimit);
}

// What /proc tells of process `pid`: its state letter and its start in
// seconds since 1970.
struct ProcessStat {
  char state = '?';
  std::optional<long long> start;
};

std::optional<ProcessStat> process_stat(pid_t pid) {
  static const std::optional<long long> boot = []() -> std::optional<long long> {
    std::string stat;
    if (read_proc_file("/proc/stat", stat) != 0) return std::nullopt;
    size_t at = stat.find("\nbtime ");
    if (at == std::string::npos) return std::nullopt;
    long long v = 0;
    const char* b = stat.data() + at + 7;
    auto [end, ec] = std::from_chars(b, stat.data() + stat.size(), v);
    if (ec != std::errc() || end == b) return std::nullopt;
    return v;
  }();
  std::string text;
  if (read_proc_file("/proc/" + decimal(pid) + "/stat", text) != 0) return std::nullopt;
  // "pid (comm) state ..." with the start time as field 22; the command name
  // may hold blanks and parentheses, so the fields count from the last ")".
  size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
  ProcessStat out;
  out.state = text[close + 2];
  size_t pos = close + 1;
  for (int field = 3; field < 22; ++field) {
    pos = text.find(' ', pos + 1);
    if (pos == std::string::npos) return out;
  }
  unsigned long long ticks = 0;
  const char* b = text.data() + pos + 1;
  auto [end, ec] = std::from_chars(b, text.data() + text.size(), ticks);
  long hz = ::sysconf(_SC_CLK_TCK);
  if (boot && ec == std::errc() && end != b && hz > 0)
    out.start = *boot + static_cast<long long>(ticks / static_cast<unsigned long long>(hz));
  return out;
}

}  // namespace

bool is_temp_file_name(std::string_view name) { return temp_file_owner(name).has_value(); }

bool left_by_ended_process(pid_t pid, const struct stat& st) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  // The id is in use. A process that started after the file was last
  // written did not write it (a start time counts in whole seconds and the
  // boot time may be a second off, hence the margin).
  auto proc = process_stat(pid);
  if (!proc) return false;
  // A killed process waits as a zombie until its parent reaps it: it has ended.
  if (proc->state == 'Z' || proc->state == 'X') return true;
  return proc->start && *proc->start > static_cast<long long>(st.st_mtim.tv_sec) + 2;
}

void remove_stale_temp_files(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string>* done = new std::set<std::string>();
  const std::string dir = folder.empty() ? std::string(".") : folder;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (done->size() > 4096) done->clear();
    if (!done->insert(dir).second) return;
  }
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  DIR* d = ::fdopendir(dfd);
  if (d == nullptr) {
    ::close(dfd);
    return;
  }
  while (struct dirent* e = ::readdir(d)) {
    auto pid = temp_file_owner(e->d_name);
    if (!pid) continue;
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (left_by_ended_process(*pid, st)) ::unlinkat(dfd, e->d_name, 0);
  }
  ::closedir(d);
}

std::optional<ReplaceFailure> replace_file(const std::string& path, std::string_view data,
                                           const ReplaceOptions& options) {
  if (path.empty()) return ReplaceFailure{ReplaceFailure::Stage::Create, ENOENT};
  if (path.back() == '/') return ReplaceFailure{ReplaceFailure::Stage::Create, EISDIR};
  std::string target = path;
  struct stat lst;
  if (options.write_through_symlink && ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      ::free(real);
    }
  }
  const std::string folder = folder_of(target);
  remove_stale_temp_files(folder);

  std::string temp;
  int fd = -1;
  for (;;) {
    temp = folder + options.temp_name();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno != EEXIST) return ReplaceFailure{ReplaceFailure::Stage::Create, errno};
  }

  int err = 0;
  struct stat old;
  const bool had_target = ::stat(target.c_str(), &old) == 0;
  if (had_target && !S_ISREG(old.st_mode)) {
    err = not_regular_errno(old.st_mode);
  } else if (options.mode) {
    if (::fchmod(fd, *options.mode) != 0) err = errno;
  } else if (options.keep_mode && had_target && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0) {
    err = errno;
  }
  if (err == 0) err = write_all(fd, data);
  if (err == 0 && (options.full_sync ? ::fsync(fd) : ::fdatasync(fd)) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return ReplaceFailure{ReplaceFailure::Stage::Write, err};
  }
  return std::nullopt;
}

ReplaceOptions edit_in_place_write() {
  ReplaceOptions options;
  options.temp_name = [] { return temp_file_name(".tmp"); };
  options.write_through_symlink = true;  // as an in-place write would, keeping the link
  options.keep_mode = true;
  return options;
}

ReplaceOptions download_write(std::optional<mode_t> mode) {
  ReplaceOptions options;
  options.temp_name = [] { return temp_file_name(".part"); };
  options.mode = mode;
  options.full_sync = true;
  return options;
}

void console_line(std::string_view line) {
  std::string s(line);
  s.push_back('\n');
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

}  // namespace rm::platform
