#include "projects/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>

namespace rm::projects {

namespace {

std::string decimal(unsigned long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string next_temp_name() {
  static std::atomic<unsigned long> counter{0};
  return ".reelmint-" + decimal(static_cast<unsigned long>(getpid())) + "-" + decimal(counter.fetch_add(1)) +
         ".tmp";
}

namespace {

int write_all(int fd, std::string_view data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    off += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

int write_file_atomic(const std::string& path, std::string_view data) {
  if (path.empty()) return ENOENT;
  if (path.back() == '/') return EISDIR;  // a path ending in "/" never names a file to create

  std::string target = path;
  struct stat lst;
  if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Write through the link, as an in-place write would, and keep the link.
    if (char* real = realpath(path.c_str(), nullptr)) {
      target = real;
      free(real);
    }
  }
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string temp = folder + next_temp_name();

  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = 0;
  struct stat old;
  if (stat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) err = EISDIR;
    else if (S_ISREG(old.st_mode) && fchmod(fd, old.st_mode & 07777) != 0) err = errno;
  }
  if (err == 0) err = write_all(fd, data);
  if (err == 0 && fdatasync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) unlink(temp.c_str());
  return err;
}

}  // namespace rm::projects
