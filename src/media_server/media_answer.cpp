#include "media_server/media_answer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "platform/files.h"
#include "platform/http_range.h"
#include "platform/text.h"

namespace rm::media_server {
namespace {

constexpr std::string_view kTextType = "text/plain; charset=UTF-8";
constexpr std::string_view kAudioType = "audio/mpeg";

// The only folders whose files are served: a project's media folder and its
// folder of extracted audio tracks.
constexpr std::array<std::string_view, 2> kServedFolders = {"videos", "extracted_audios"};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

Answer not_found() { return text_answer(404, "Not Found"); }

// Only requests addressed to this server by its loopback name are answered:
// a page of another site that rebinds its own host name to 127.0.0.1 sends
// that name in `Host` and is refused.
bool host_allowed(const std::vector<Header>& headers, std::uint16_t port) {
  const std::string suffix = ":" + platform::decimal(port);
  const std::string* host = nullptr;
  for (const Header& h : headers) {
    if (!iequals(h.name, "host")) continue;
    if (host) return false;  // two Host headers: ambiguous, refused
    host = &h.value;
  }
  if (!host) return false;
  return iequals(*host, "127.0.0.1" + suffix) || iequals(*host, "localhost" + suffix);
}

// Name of the folder that holds the file behind `fd`, symbolic links
// resolved, so that a link placed in a served folder cannot reach a file
// elsewhere.
std::optional<std::string> parent_folder_name(int fd) {
  std::string target;
  if (platform::read_link("/proc/self/fd/" + platform::decimal(static_cast<std::uint64_t>(fd)), target) != 0)
    return std::nullopt;
  std::size_t slash = target.rfind('/');
  if (slash == std::string::npos || slash == 0) return std::nullopt;
  std::size_t before = target.rfind('/', slash - 1);
  return target.substr(before + 1, slash - before - 1);
}

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

Answer text_answer(int status, std::string_view text) {
  Answer a;
  a.status = status;
  a.headers.push_back({"Content-Type", std::string(kTextType)});
  a.content_length = text.size();
  a.text = text;
  return a;
}

std::string request_path(std::string_view target) {
  std::size_t first = target.find_first_not_of('/');
  target.remove_prefix(first == std::string_view::npos ? target.size() : first);
  return platform::lossy_utf8(platform::percent_decode(target));
}

Answer answer_request(std::string_view target, const std::vector<Header>& headers,
                      std::uint16_t port) {
  if (!host_allowed(headers, port)) return text_answer(403, "Forbidden");

  const std::string path = request_path(target);
  if (path.find('\0') != std::string::npos) return not_found();  // no such name can exist

  // Regular files only (never waiting on a pipe, never reading a device or a
  // file of the kernel's own file systems, which tell no true size).
  int fd = -1;
  if (platform::open_regular(path, fd) != 0) return not_found();
  OwnedFd file(fd);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return not_found();
  std::optional<std::string> folder = parent_folder_name(file.get());
  bool served = false;
  for (std::string_view name : kServedFolders) served = served || folder == name;
  if (!served) return not_found();

  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  const Header* range = nullptr;
  for (const Header& h : headers) {
    if (iequals(h.name, "range")) {
      range = &h;
      break;
    }
  }

  Answer a;
  std::uint64_t offset = 0;
  std::uint64_t len = size;
  if (range) {
    // Of a list of ranges ("bytes=100-199,300-399") only the first is served.
    const std::string_view first = std::string_view(range->value).substr(0, range->value.find(','));
    std::optional<platform::ByteRange> sel = platform::parse_range_lenient(first, size);
    if (!sel) {
      Answer none = text_answer(416, "Range Not Satisfiable");
      none.headers.insert(none.headers.begin(), {"Content-Range", platform::unsatisfied_range(size)});
      return none;
    }
    offset = sel->start;
    len = sel->end - sel->start + 1;
    a.status = 206;
    a.headers.push_back({"Content-Range", platform::content_range(*sel, size)});
  } else {
    a.status = 200;
  }
  a.headers.push_back({"Content-Type", std::string(kAudioType)});
  a.headers.push_back({"Accept-Ranges", "bytes"});
  a.content_length = len;
  a.file = std::move(file);
  a.file_offset = offset;
  return a;
}

}  // namespace rm::media_server
