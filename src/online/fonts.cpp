#include "online/fonts.h"

#include <string_view>
#include <vector>

#include "online/content_service.h"
#include "online/files.h"
#include "platform/http_client.h"
#include "platform/process.h"
#include "platform/text.h"

namespace rm::online {

namespace {

// The part of the name after its last "."; none when there is no "." or the
// only one starts the name (".ttf").
std::optional<std::string_view> extension_of(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool is_font_extension(std::string_view name) {
  auto ext = extension_of(name);
  if (!ext) return false;
  std::string lower = platform::lossy_utf8(*ext);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "ttf" || lower == "otf";
}

// The page builds a font's path from the catalogue's file name; a name that
// is no single file name shows up here as a ".." component or as a path that
// does not end in a file name.
bool is_font_target(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t end = path.find('/', start);
    std::string_view part(path.data() + start, (end == std::string::npos ? path.size() : end) - start);
    if (part == "..") return false;
    if (end == std::string::npos) return is_single_name(part);
    start = end + 1;
  }
}

}  // namespace

Outcome list_fonts(const std::string& fonts_path) {
  json result = json::array();
  if (!exists(fonts_path)) return Outcome::value(result);
  std::vector<platform::DirEntry> entries;
  if (int err = platform::list_dir(fonts_path, entries)) return Outcome::error(platform::os_error_text(err));
  for (const platform::DirEntry& e : entries)
    if (is_font_extension(e.name)) result.push_back(platform::lossy_utf8(join(fonts_path, e.name)));
  return Outcome::value(result);
}

Outcome open_font_folder(const std::string& settings_path) {
  const std::string folder = join(settings_path, "fonts");
  if (int err = create_dir_unless_exists(folder)) return Outcome::error(platform::os_error_text(err));
  platform::DetachedStart started = platform::start_detached("xdg-open", {folder});
  if (!started.started) return Outcome::error(started.start_error);
  return Outcome::null();
}

Outcome fetch_cloud_fonts() {
  JsonDocument doc = fetch_service_json("/fonts.json");
  if (!doc.ok) return Outcome::error(doc.error);
  return Outcome::value(doc.value);
}

Outcome download_font_file(const std::string& url, const std::string& path) {
  if (!is_font_target(path)) return Outcome::error("Invalid font file path: " + platform::debug_quote(path));
  platform::HttpResponse resp = platform::http_get(url);
  if (!resp.answered()) return Outcome::error(resp.error);
  if (!resp.success_status()) return Outcome::error(status_error_text("Failed to download font file", resp.status));
  if (resp.failure != platform::HttpResponse::Failure::None) return Outcome::error(resp.error);
  if (auto failure = replace_file(path, resp.body, download_write())) return Outcome::error(platform::os_error_text(failure->err));
  return Outcome::null();
}

}  // namespace rm::online
