#include "platform/files.h"

#include "platform/text.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>

namespace platform {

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

int read_file(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out.reserve(out.size() + static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return 0;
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
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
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

std::optional<ReplaceFailure> replace_file(const std::string& path, std::string_view data,
                                           const ReplaceOptions& options) {
  std::string target = path;
  struct stat lst;
  if (options.write_through_symlink && ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      ::free(real);
    }
  }
  const std::string folder = folder_of(target);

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
  if (had_target && S_ISDIR(old.st_mode)) {
    err = EISDIR;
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

void console_line(std::string_view line) {
  std::string s(line);
  s.push_back('\n');
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

}  // namespace platform
