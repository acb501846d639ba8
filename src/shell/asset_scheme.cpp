#include "shell/asset_scheme.h"

#include <errno.h>
#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "manifest/embedded_files.h"
#include "platform/files.h"
#include "platform/http_range.h"
#include "platform/owned_fd.h"
#include "shell/bounded_stream.h"
#include "shell/bridge_message.h"
#include "shell/scheme_response.h"

namespace rm::shell {

namespace {

// A file opened for the asset scheme: a regular file (after links) of a file
// system that stores files (platform::open_regular(): never a pipe, a device
// or a file of the kernel's own file systems, which tell no true size and may
// read without end), with its size when stat tells one.
struct AssetFile {
  platform::OwnedFd fd;
  std::optional<uint64_t> size;
};

std::optional<AssetFile> open_asset(const std::string& path, int& error) {
  int raw = -1;
  bool not_regular = false;
  if (int err = platform::open_regular(path, raw, &not_regular)) {
    error = not_regular ? ENOENT : err;
    return std::nullopt;
  }
  platform::OwnedFd fd(raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    error = errno;
    return std::nullopt;
  }
  AssetFile f{std::move(fd), static_cast<uint64_t>(st.st_size)};
  if (st.st_size == 0) f.size.reset();
  return f;
}

void asset_request(WebKitURISchemeRequest* request, gpointer) {
  const Headers cors = {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length"},
      {"Accept-Ranges", "bytes"},
  };
  const char* raw = webkit_uri_scheme_request_get_path(request);
  auto path = asset_path_from_uri_path(raw ? raw : "");
  int error = ENOENT;
  auto file = path ? open_asset(*path, error) : std::nullopt;
  if (!file) {
    if (error == EACCES || error == EPERM) finish_text(request, 403, "Forbidden", cors);
    else finish_text(request, 404, "Not Found", cors);
    return;
  }
  std::string type = manifest::content_type_for(*path);
  auto headers = cors;
  SoupMessageHeaders* req_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range = req_headers ? soup_message_headers_get_one(req_headers, "Range") : nullptr;
  std::optional<platform::ByteRange> part;
  if (range && file->size) {
    bool unsatisfiable = false;
    part = platform::parse_range_strict(range, *file->size, unsatisfiable);
    if (unsatisfiable) {
      headers.push_back({"Content-Range", platform::unsatisfied_range(*file->size)});
      finish_text(request, 416, "Range Not Satisfiable", headers);
      return;
    }
  }
  if (part && ::lseek(file->fd.get(), static_cast<off_t>(part->start), SEEK_SET) < 0) {
    finish_text(request, 500, "Internal Server Error", cors);
    return;
  }
  GInputStream* in = g_unix_input_stream_new(file->fd.release(), TRUE);
  guint status = 200;
  gint64 length = -1;  // unknown: no Content-Length, the stream tells the end
  if (part) {
    // The engine reads the stream to its end: the stream must end with the range.
    uint64_t n = part->end - part->start + 1;
    GInputStream* bounded = bounded_input_stream_new(in, n);
    g_object_unref(in);
    in = bounded;
    status = 206;
    length = static_cast<gint64>(n);
    headers.push_back({"Content-Range", platform::content_range(*part, *file->size)});
  } else if (file->size) {
    length = static_cast<gint64>(*file->size);
  }
  if (length >= 0) headers.push_back({"Content-Length", std::to_string(length)});
  finish_with(request, status, type, in, length, headers);
  g_object_unref(in);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAssetScheme, asset_request, nullptr, nullptr);
}

}  // namespace rm::shell
