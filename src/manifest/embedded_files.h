// The page files stored inside the executable, brotli-compressed, and the
// lookup that serves them under the page origin.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rm::manifest {

struct EmbeddedFile {
  const char* key;  // path in the page origin, beginning with "/"
  const unsigned char* begin;
  const unsigned char* end;
  size_t plain_size;
};

// The table generated at build time (embedded_files.cpp in the build folder).
const std::vector<EmbeddedFile>& embedded_files();

struct PageFile {
  std::string key;
  std::string content_type;
  std::string bytes;  // decompressed
};

// Finds the file for a request path of the page origin: the exact path, then
// with ".html", then with "/index.html", and finally index.html itself.
std::optional<PageFile> find_page_file(std::string_view request_path);

// The content type for a file name, by its extension.
std::string content_type_for(std::string_view name);

}  // namespace rm::manifest
