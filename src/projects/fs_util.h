// File-system helpers of the projects module: path texts, listings, text
// reads, folder creation and renames, with errors as errno values.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/registry.h"
#include "platform/files.h"

namespace rm::projects {

// Path joining, single names, existence, listings, folder creation and
// console lines are the shared ones.
using platform::console_line;
using platform::create_dir_all;
using platform::create_dir_unless_exists;
using platform::DirEntry;
using platform::exists;
using platform::is_single_name;
using platform::join;
using platform::list_dir;

// The path's components: repeated separators, "." components (except a
// leading one) and a trailing separator make no difference. A leading "/" is
// kept as the component "/".
std::vector<std::string> components(std::string_view path);

// The parent folder taken from the path text, or nothing for "/" and "".
// "a" has the parent "" (joining "" with a name gives the bare name).
std::optional<std::string> parent_of(std::string_view path);

// The last component when it is a normal name (not "/", "." or ".."), else nothing.
std::optional<std::string> file_name_of(std::string_view path);

// `path` without trailing "/" characters and trailing "." components, so
// that it names the entry itself rather than what a link there points to:
// "a/b/" and "a/b/./" give "a/b". "/" stays "/", "." and "./" give ".".
std::string without_trailing_separators(std::string_view path);

// True when `s` holds a NUL byte, which no path of the file system can hold.
// Path arguments never reach a body with one (the registry refuses them);
// names given as texts are checked with this.
bool has_nul(std::string_view s);

// The most read whole of a file of each kind: the settings file and
// projectConfig.json (a few KB in use), and the files of a project folder
// read by name, snapshots above all. A snapshot is written by one save call,
// which carries at most 256 MiB (a project of 100,000 clips makes one of some
// 25 to 200 MB): a larger file was never written by the program.
inline constexpr uint64_t kSettingsReadLimit = 4 * platform::kMiB;
inline constexpr uint64_t kSnapshotReadLimit = 256 * platform::kMiB;

// Reads the whole file, of at most `limit` bytes, as UTF-8 text. On failure
// `error` holds the operating system's text (platform::read_error_text()), or
// "stream did not contain valid UTF-8".
bool read_text_file(const std::string& path, uint64_t limit, std::string& out, std::string& error);

// The answer of a command that hands a text file to the page: the file's
// text (read_text_file() rules) as a JSON string, or the failure's text. The
// text is escaped where it was read, so the answer costs about one copy of
// the file.
Outcome text_file_answer(const std::string& path, uint64_t limit);

// stat() / lstat() wrappers: true on success.
bool stat_path(const std::string& path, struct stat& st);
bool lstat_path(const std::string& path, struct stat& st);

// True when `b` exists (links followed) and is the file whose stat() is `a`.
bool same_file(const struct stat& a, const std::string& b);

// Renames `from` to `to` without ever replacing an existing entry at `to`
// (EEXIST then). Renaming an entry onto its own name succeeds. Returns 0 or an errno.
int rename_no_replace(const std::string& from, const std::string& to);

// Copies the bytes and permission bits of a regular file (or a link to one)
// onto `to`: the bytes the source held when it was opened go to a new
// temporary file in the target's folder, which is then renamed over `to` (a
// link at `to` is written through: the file it names is replaced). A source
// that is no regular file (a folder, pipe, device or a file of the kernel's
// own file systems, platform::open_regular()) is refused before anything is
// made; so is a target that is a folder, pipe or device. A failed copy (a full
// disk, say) removes its temporary file: `to` stays as it was, and nothing is
// left. Returns 0, an errno, or kNotRegularFile when the source is no regular
// file.
inline constexpr int kNotRegularFile = -1;
int copy_whole_file(const std::string& from, const std::string& to, uint64_t& copied);

// The text of a copy_whole_file() failure: the operating system's text, or
// "the source path is neither a regular file nor a symlink to a regular file".
std::string copy_error_text(int err);


}  // namespace rm::projects
