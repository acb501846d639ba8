// Low-level file helpers shared by the modules: path joining, existence,
// listings, reads, folder creation, plain and whole-or-nothing file writes,
// console lines. Errors are errno values;
// each module turns them into its own texts.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rm::platform {

// `base`, a "/" unless `base` is empty or already ends in one, and `name`.
std::string join(std::string_view base, std::string_view name);

// True when `name` names exactly one entry of a folder: not empty, not "."
// or "..", without "/" and without NUL.
bool is_single_name(std::string_view name);

// True when something exists at `path` (links followed, as stat() sees it).
bool exists(const std::string& path);

// One entry of a folder listing ("." and ".." left out).
struct DirEntry {
  std::string name;
  unsigned char type;  // d_type: DT_REG, DT_DIR, DT_LNK, DT_UNKNOWN, ...
};

// Lists the folder in the order the file system yields its entries; an
// entry that cannot be read ends the listing. Returns 0 or the errno of the
// failed open.
int list_dir(const std::string& path, std::vector<DirEntry>& out);

// True when the open file `fd` lies on one of the kernel's own file systems
// (/proc, /sys, debugfs, cgroups and the like). Their "regular" files are
// views of the kernel's state: they tell no true size, and some read without
// end (/proc/self/pagemap yields terabytes). No such file counts as a regular
// file anywhere in the program: it is neither copied, nor read whole, nor
// served, nor handed to a tool.
bool on_kernel_file_system(int fd);

// Opens `path` (links followed) for reading when it is a regular file,
// without ever waiting on a named pipe or a device: a path that names
// anything else is refused before it is read (EISDIR for a folder, EINVAL for
// a pipe, socket or device, or a file of the kernel's own file systems), and
// `*not_regular` then tells the caller so. Returns 0 with `fd` set (blocking
// reads, close-on-exec), or an errno.
int open_regular(const std::string& path, int& fd, bool* not_regular = nullptr);

// The same rule for a file to write: creates `path` (`mode` before the
// umask) or opens the regular file there, and empties it only once it is
// known to be one. A folder, pipe, socket or device at `path` is refused
// (EISDIR, EINVAL) without being opened for writing or waited on. Returns 0
// with `fd` set (blocking writes, close-on-exec), or an errno.
int open_regular_for_writing(const std::string& path, mode_t mode, int& fd);

// True when something exists at `path` (links followed) that is not a
// regular file: a folder, a pipe, a socket, a device, or a file of the
// kernel's own file systems (on_kernel_file_system()). Such a path is never
// handed to a program that reads it whole.
bool is_special_file(const std::string& path);

inline constexpr uint64_t kMiB = uint64_t{1} << 20;

// The most a whole-file read takes in when its caller names no other bound:
// a picture handed to the page whole (get_image_data) is the largest such
// file. Each kind of file read whole has its own bound: the settings file and
// a project's settings 4 MiB, a snapshot 256 MiB (the most one save can
// carry), the export journal 1 MiB.
inline constexpr uint64_t kDefaultReadLimit = 256 * kMiB;

// Reads the whole regular file into `out` (open_regular() rules). A file of
// more than `limit` bytes, by its size or by what reading it yields (files of
// /proc tell no size), is refused with EFBIG. The text is appended to `out`,
// which a failure leaves as it was. Returns 0 or an errno.
int read_file(const std::string& path, std::string& out, uint64_t limit = kDefaultReadLimit);

// The text of a read_file() failure: the operating system's text, followed
// for a file over the limit by ": the limit is N MiB".
std::string read_error_text(int err, uint64_t limit);

// The target of the symbolic link at `path`, whatever its length. Returns 0
// or an errno.
int read_link(const std::string& path, std::string& out);

// Creates the folder and every missing parent (mode 0777 before the umask).
// A folder that exists already, and the empty path, are success. Returns 0
// or an errno.
int create_dir_all(const std::string& path);

// create_dir_all() unless something (a folder or not) exists at `path`
// already, which is success.
int create_dir_unless_exists(const std::string& path);

// Writes all of `data` to the open descriptor, retrying short and
// interrupted writes. Returns 0 or an errno.
int write_all(int fd, std::string_view data);

// Creates or truncates `path` (0666 before the umask, open_regular_for_writing()
// rules) and writes `data` in place. Returns 0 or an errno.
int write_file(const std::string& path, std::string_view data);

// `prefix`, the process id, "-", a number never handed out before by this
// process, and `suffix`: a name no other call of this process gets.
std::string unique_name(std::string_view prefix, std::string_view suffix);

// The process id in `name` when it is a unique_name() of `prefix`, with
// `suffix` set to what follows the number.
std::optional<pid_t> unique_name_owner(std::string_view name, std::string_view prefix, std::string_view& suffix);

// True when `name` is a temp_file_name() (of this process or another).
bool is_temp_file_name(std::string_view name);

// The name (without folder) of a new temporary file: ".reelmint-", the
// process id, "-", a number never handed out before by this process, and
// `suffix` (".tmp", ".part", or ".part" and an extension such as ".png").
// Its length does not grow with the name of the file it is to become.
std::string temp_file_name(std::string_view suffix);

// True when the file whose status is `st`, named as written by process
// `pid`, was left by a process that has ended: the id is unused, or now
// belongs to a process that started after the file was last written. When
// in doubt, the file is taken to be in use.
bool left_by_ended_process(pid_t pid, const struct stat& st);

// Removes from `folder` the temporary files (temp_file_name() names, regular
// files only) left by processes that no longer run: their process id is
// unused, or now belongs to a process that started after the file was last
// written. Files of running processes and every other entry stay. A folder is
// looked through once per run of the program; failures are ignored.
void remove_stale_temp_files(const std::string& folder);

// How replace_file() treats the target and its temporary file.
struct ReplaceOptions {
  // The name (without folder) of the next temporary file; it must give a
  // new name on each call. The file is made in the target's folder.
  std::function<std::string()> temp_name;
  // A target that is a symbolic link is written through (its target is
  // replaced and the link kept); otherwise the link itself is replaced.
  bool write_through_symlink = false;
  // An existing regular target keeps its permission bits.
  bool keep_mode = false;
  // Permission bits given to the new file; else 0666 before the umask (or
  // the kept bits).
  std::optional<mode_t> mode;
  // Flush with fsync() (data and all metadata) instead of fdatasync().
  bool full_sync = false;
};

struct ReplaceFailure {
  enum class Stage { Create, Write };
  Stage stage;  // Create: the temporary file could not be made
  int err;      // errno
};

// Writes `data` as the whole content of `path`: the bytes go to a new
// temporary file in the same folder, which is flushed to disk and then
// renamed over `path`. A failure removes the temporary file and leaves
// `path` as it was; a target that is a folder, or a path ending in "/"
// (which never names a file to create), fails with EISDIR, a pipe, socket or
// device there with EINVAL (none is replaced), an empty path with ENOENT. The folder is not created. Stale temporary files in the folder are removed first
// (remove_stale_temp_files()).
std::optional<ReplaceFailure> replace_file(const std::string& path, std::string_view data,
                                           const ReplaceOptions& options);

// The two ways the program replaces a file:
// - a document edited in place (projects, snapshots, settings): a link is
//   written through, an existing file keeps its permission bits, temporary
//   names end in ".tmp" (so neither snapshot rule takes one for a snapshot);
// - downloaded bytes (fonts, effect clips, the downloader, notification
//   marks): temporary names end in ".part", the file is flushed with fsync(),
//   and given `mode` when there is one.
ReplaceOptions edit_in_place_write();
ReplaceOptions download_write(std::optional<mode_t> mode = std::nullopt);

// Writes `line` and a newline to standard output in one piece and flushes.
void console_line(std::string_view line);

}  // namespace rm::platform
