// File-system helpers of the online services: path texts, existence, folder
// creation, and whole-or-nothing writes of downloaded bytes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace rm::online {

// `base`, a "/" unless `base` is empty or already ends in one, and `name`.
std::string join(std::string_view base, std::string_view name);

// True when something exists at `path` (links followed, as stat() sees it).
bool exists(const std::string& path);

// Creates the folder and every missing parent (0777 before the umask).
// Returns 0 or an errno.
int create_dir_all(const std::string& path);

// True when `name` names exactly one entry of a folder: not empty, not "."
// or "..", without "/" and without NUL.
bool is_single_name(std::string_view name);

struct WriteFailure {
  enum class Stage { Create, Write };
  Stage stage;
  int err;  // errno
};

// Writes `data` as the whole content of `path`: the bytes go to a new
// temporary file in the same folder (0666 before the umask, or `mode` when
// given), which is flushed to disk and then renamed over `path`. A failure
// removes the temporary file and leaves `path` as it was. The folder is not
// created.
std::optional<WriteFailure> replace_file(const std::string& path, std::string_view data,
                                         std::optional<mode_t> mode = std::nullopt);

// True for the names of the temporary files made by replace_file().
bool is_temp_name(std::string_view name);

// Writes one console line to standard output and flushes it.
void console_line(std::string_view line);

}  // namespace rm::online
