#include "projects/fs_util.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/owned_fd.h"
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

bool read_text_file(const std::string& path, uint64_t limit, std::string& out, std::string& error) {
  out.clear();  // what the caller reserved stays
  if (int err = platform::read_file(path, out, limit)) {
    error = platform::read_error_text(err, limit);
    return false;
  }
  if (!platform::is_valid_utf8(out)) {
    out.clear();
    error = "stream did not contain valid UTF-8";
    return false;
  }
  return true;
}

namespace {

// How a byte of a JSON string's content is written (as the JSON library
// writes it): itself (0), a two-character escape, or \u00XX.
char short_escape(unsigned char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return 0;
  }
}

size_t escaped_size(unsigned char c) { return short_escape(c) ? 2 : c < 0x20 ? 6 : 1; }

// Turns `s` into its JSON string form in place, from the end backwards, so
// that no second copy of a large text is ever held.
void quote_json_in_place(std::string& s) {
  const size_t n = s.size();
  size_t total = n + 2;
  for (unsigned char c : s) total += escaped_size(c) - 1;
  s.resize(total);
  size_t w = total;
  s[--w] = '"';
  static const char* hex = "0123456789abcdef";
  for (size_t r = n; r-- > 0;) {
    const unsigned char c = static_cast<unsigned char>(s[r]);
    if (char e = short_escape(c)) {
      s[--w] = e;
      s[--w] = '\\';
    } else if (c < 0x20) {
      const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      w -= 6;
      std::memcpy(&s[w], u, sizeof u);
    } else {
      s[--w] = static_cast<char>(c);
    }
  }
  s[0] = '"';
}

}  // namespace

Outcome text_file_answer(const std::string& path, uint64_t limit) {
  std::string text, error;
  // Room for the quotes and the escapes of a text up to half quotes and
  // backslashes, so that quoting seldom moves the text (room never written
  // takes no memory).
  struct stat st;
  if (stat_path(path, st) && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= limit)
    text.reserve(static_cast<size_t>(st.st_size) / 2 * 3 + 2);
  if (!read_text_file(path, limit, text, error)) return Outcome::error(error);
  quote_json_in_place(text);
  return Outcome::raw_json(std::move(text));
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

namespace {

// Copies `size` bytes (fewer when the source ends first) from `in` to `out`.
int copy_bytes(int in, int out, uint64_t size, uint64_t& copied) {
  bool use_range = true;
  char buf[65536];
  while (copied < size) {
    const uint64_t left = size - copied;
    if (use_range) {
      ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(std::min<uint64_t>(left, 1 << 30)), 0);
      if (n > 0) {
        copied += static_cast<uint64_t>(n);
        continue;
      }
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                          errno == EPERM || errno == EBADF)) {
        use_range = false;
        continue;
      }
      return errno;
    }
    ssize_t n = read(in, buf, static_cast<size_t>(std::min<uint64_t>(left, sizeof buf)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (int err = platform::write_all(out, std::string_view(buf, static_cast<size_t>(n)))) return err;
    copied += static_cast<uint64_t>(n);
  }
  return 0;
}

// The file a copy onto `to` replaces: the one a link there names, else `to`.
std::string copy_target(const std::string& to) {
  struct stat st;
  if (lstat_path(to, st) && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(to.c_str(), nullptr)) {
      std::string out = real;
      free(real);
      return out;
    }
  }
  return to;
}

}  // namespace

int copy_whole_file(const std::string& from, const std::string& to, uint64_t& copied) {
  copied = 0;
  int f;
  bool not_regular = false;
  if (int err = platform::open_regular(from, f, &not_regular)) return not_regular ? kNotRegularFile : err;
  platform::OwnedFd in(f);
  struct stat st;
  if (fstat(f, &st) != 0) return errno;
  const mode_t perm = st.st_mode & 07777;
  const uint64_t size = static_cast<uint64_t>(st.st_size);

  const std::string target = copy_target(to);
  if (target.empty() || target.back() == '/') return target.empty() ? ENOENT : EISDIR;
  struct stat old;
  if (stat_path(target, old) && (!S_ISREG(old.st_mode) || platform::is_special_file(target)))
    return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  platform::remove_stale_temp_files(folder);
  std::string temp;
  int o;
  do {
    temp = folder + platform::temp_file_name(".part");
    o = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (o < 0 && errno == EEXIST);
  if (o < 0) return errno;
  int err = fchmod(o, perm) != 0 ? errno : 0;
  if (err == 0) err = copy_bytes(f, o, size, copied);
  if (close(o) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err == 0 && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp.c_str());
    copied = 0;
  }
  return err;
}

std::string copy_error_text(int err) {
  if (err == kNotRegularFile)
    return "the source path is neither a regular file nor a symlink to a regular file";
  return platform::os_error_text(err);
}


}  // namespace rm::projects
