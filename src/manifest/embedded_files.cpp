/*
 * Turns a request path of the page origin into the decompressed bytes and content type of a stored
 * file. find_page_file normalises the path to a table key, tries it and its fallbacks through
 * find_key, then inflates the match and labels it through content_type_for. The table is only read
 * here, and each call decompresses into a new string.
 */
#include "manifest/embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <iostream>

#include "platform/text.h"

namespace rm::manifest {

namespace {

const EmbeddedFile* find_key(const std::string& key) {
  for (const EmbeddedFile& f : embedded_files())
    if (key == f.key) return &f;
  return nullptr;
}

}  // namespace

std::string content_type_for(std::string_view name) {
  // The text after the last dot decides: "a.min.js" gives "js". Without a dot ext stays empty,
  // matches no entry and falls through to the octet-stream default.
  auto dot = name.rfind('.');
  std::string ext = dot == std::string_view::npos ? "" : std::string(name.substr(dot + 1));
  // The parameter is unsigned char because std::tolower is undefined for the negative values that
  // bytes above 127 can have as plain char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::pair<const char*, const char*> types[] = {
      {"html", "text/html"},        {"htm", "text/html"},         {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},          {"png", "image/png"},
      {"svg", "image/svg+xml"},     {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},         {"webp", "image/webp"},       {"bmp", "image/bmp"},
      {"ico", "image/vnd.microsoft.icon"}, {"json", "application/json"}, {"wasm", "application/wasm"},
      {"woff", "font/woff"},        {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
      {"otf", "font/otf"},          {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},         {"m4a", "audio/mp4"},         {"aac", "audio/aac"},
      {"flac", "audio/flac"},       {"mp4", "video/mp4"},         {"webm", "video/webm"},
      {"mov", "video/quicktime"},   {"mkv", "video/x-matroska"},  {"txt", "text/plain"},
  };
  for (auto& [e, t] : types)
    if (ext == e) return t;
  return "application/octet-stream";
}

std::optional<PageFile> find_page_file(std::string_view request_path) {
  std::string path = platform::percent_decode(request_path);
  // Only one trailing slash goes: "/settings/" becomes "/settings", and "/" becomes empty, so it
  // turns into index.html below.
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "index.html";
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  std::string key = "/" + path;

  const EmbeddedFile* f = find_key(key);
  if (!f) f = find_key(key + ".html");
  if (!f) f = find_key(key + "/index.html");
  if (!f) {
    f = find_key("/index.html");
    if (f) std::cerr << "asset not found: " << key << ", serving index.html\n";
  }
  if (!f) return std::nullopt;

  PageFile out;
  out.key = f->key;
  out.content_type = content_type_for(out.key);
  // The decoder cannot grow its output, so the buffer gets the recorded size first. decoded goes
  // in as the capacity and comes back as the number of bytes written.
  out.bytes.resize(f->plain_size);
  size_t decoded = out.bytes.size();
  if (BrotliDecoderDecompress(static_cast<size_t>(f->end - f->begin), f->begin, &decoded,
                              reinterpret_cast<uint8_t*>(out.bytes.data())) != BROTLI_DECODER_RESULT_SUCCESS)
    return std::nullopt;
  out.bytes.resize(decoded);
  return out;
}

}  // namespace rm::manifest
