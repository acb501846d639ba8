#include "projects/fs_util.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text.h"

namespace rm::projects {

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    out.emplace_back("/");
    i = 1;
  }
  bool first = out.empty();
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view c = path.substr(i, j - i);
    // "." only counts at the very start of a relative path ("./a").
    if (!c.empty() && (c != "." || (first && i == 0))) out.emplace_back(c);
    first = false;
    i = j + 1;
  }
  return out;
}

namespace {
std::string from_components(const std::vector<std::string>& comps, size_t count) {
  std::string out;
  for (size_t k = 0; k < count; ++k) {
    if (k == 0 && comps[0] == "/") {
      out = "/";
      continue;
    }
    out = join(out, comps[k]);
  }
  return out;
}
}  // namespace

std::optional<std::string> parent_of(std::string_view path) {
  std::vector<std::string> comps = components(path);
  if (comps.empty() || (comps.size() == 1 && comps[0] == "/")) return std::nullopt;
  return from_components(comps, comps.size() - 1);
}

std::optional<std::string> file_name_of(std::string_view path) {
  std::vector<std::string> comps = components(path);
  if (comps.empty()) return std::nullopt;
  const std::string& last = comps.back();
  if (last == "/" || last == "." || last == "..") return std::nullopt;
  return last;
}

std::string without_trailing_separators(std::string_view path) {
  for (;;) {
    size_t before = path.size();
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") path.remove_suffix(1);
    if (path.size() == before) break;
  }
  if (path.empty()) return ".";
  return std::string(path);
}

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

bool read_text_file(const std::string& path, std::string& out, std::string& error) {
  std::string data;
  if (int err = platform::read_file(path, data)) {
    error = platform::os_error_text(err);
    return false;
  }
  if (platform::lossy_utf8(data) != data) {
    error = "stream did not contain valid UTF-8";
    return false;
  }
  out = std::move(data);
  return true;
}

bool stat_path(const std::string& path, struct stat& st) { return stat(path.c_str(), &st) == 0; }
bool lstat_path(const std::string& path, struct stat& st) { return lstat(path.c_str(), &st) == 0; }

bool same_file(const struct stat& a, const std::string& b) {
  struct stat sb;
  return stat_path(b, sb) && a.st_dev == sb.st_dev && a.st_ino == sb.st_ino;
}

int rename_no_replace(const std::string& from, const std::string& to) {
  struct stat a, b;
  if (lstat_path(from, a) && lstat_path(to, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
      (S_ISDIR(a.st_mode) || a.st_nlink == 1)) {
    // Both paths name the one entry (a file with a single name): a plain
    // rename is a no-op here, or a change of letter case on file systems
    // that ignore case.
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
  // The file system cannot refuse a replacement by itself: look first.
  if (lstat_path(to, b)) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int copy_whole_file(const std::string& from, const std::string& to, uint64_t& copied) {
  copied = 0;
  int in;
  bool not_regular = false;
  if (int err = platform::open_regular(from, in, &not_regular)) return not_regular ? kNotRegularFile : err;
  struct stat st;
  if (fstat(in, &st) != 0) {
    int err = errno;
    close(in);
    return err;
  }
  mode_t perm = st.st_mode & 07777;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, perm);
  if (out < 0) {
    int err = errno;
    close(in);
    return err;
  }
  int err = 0;
  struct stat ost;
  if (fstat(out, &ost) != 0) err = errno;
  else if (S_ISREG(ost.st_mode) && fchmod(out, perm) != 0) err = errno;
  bool use_range = true;
  char buf[65536];
  while (err == 0) {
    if (use_range) {
      ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) {
        copied += static_cast<uint64_t>(n);
        continue;
      }
      if (n == 0) break;
      if (errno == EINTR) continue;
      if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                          errno == EPERM || errno == EBADF)) {
        use_range = false;
        continue;
      }
      err = errno;
      break;
    }
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    err = platform::write_all(out, std::string_view(buf, static_cast<size_t>(n)));
    if (err == 0) copied += static_cast<uint64_t>(n);
  }
  close(in);
  if (close(out) != 0 && err == 0) err = errno;
  return err;
}

std::string copy_error_text(int err) {
  if (err == kNotRegularFile)
    return "the source path is neither a regular file nor a symlink to a regular file";
  return platform::os_error_text(err);
}


}  // namespace rm::projects
