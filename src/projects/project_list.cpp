/*
 * Lists the folders of a workspace as JSON, newest first, and deletes a single project. For the
 * list, the workspace is opened once and its entries are examined relative to that descriptor;
 * scan_thumbnails() adds a picture and may raise the time the records are then sorted by. A
 * workspace that cannot be opened is an error, while an entry that cannot be examined is merely
 * passed over. Deletion works from the path alone and treats a linked project differently from a
 * real folder.
 */
#include "projects/project_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/text.h"
#include "projects/fs_util.h"

namespace rm::projects {

namespace {

struct Moment {
  int64_t sec = 0;
  int64_t nsec = 0;
  // Nanoseconds decide only within the same second: {100, 5} is before {100, 7}, and both are
  // before {101, 0}.
  bool operator<(const Moment& o) const { return sec != o.sec ? sec < o.sec : nsec < o.nsec; }
};

Moment mtime_of(const struct stat& st) { return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec}; }

// Names stay the raw bytes of the file system, since they are still needed to open paths; they
// become UTF-8 only in the answer.
struct ProjectWithTime {
  std::string name;
  std::optional<std::string> thumbnail;  // file name inside `thumbnails`
  Moment time;
};

// Picks the newest regular file of `<project>/thumbnails` (relative to the
// open workspace folder) and lifts the project's time to it.
void scan_thumbnails(int root_fd, const std::string& project, ProjectWithTime& rec) {
  int fd = openat(root_fd, (project + "/thumbnails").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // On success the stream owns fd and closedir() closes it; only after a failure must it be closed
  // here.
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return;
  }
  Moment chosen_time;  // starts at the epoch: a file must be strictly later
  for (;;) {
    struct dirent* e = readdir(d);
    if (e == nullptr) break;
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    struct stat own;
    if (fstatat(fd, n, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool regular = S_ISREG(own.st_mode);
    if (S_ISLNK(own.st_mode)) {
      struct stat target;
      regular = fstatat(fd, n, &target, 0) == 0 && S_ISREG(target.st_mode);
    }
    if (!regular) continue;
    // A link counts by its own time, not by that of the file it points to.
    Moment t = mtime_of(own);
    if (chosen_time < t) {
      chosen_time = t;
      rec.thumbnail = n;
    }
    // Kept apart from the choice above: with a folder time of 3000 and a newest thumbnail of 1500,
    // the thumbnail is shown but the project stays at 3000.
    if (rec.time < t) rec.time = t;
  }
  closedir(d);
}

}  // namespace

Outcome list_projects(const std::string& root_path) {
  int root_fd = open(root_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return Outcome::error(platform::os_error_text(errno));
  // The stream gets a duplicate to own, so root_fd remains usable for the lookups below and each
  // descriptor is closed once.
  DIR* d = fdopendir(dup(root_fd));
  if (d == nullptr) {
    // Saved first, because close() may change errno.
    int err = errno;
    close(root_fd);
    return Outcome::error(platform::os_error_text(err));
  }
  std::vector<ProjectWithTime> records;
  for (;;) {
    struct dirent* e = readdir(d);
    if (e == nullptr) break;
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    ProjectWithTime rec;
    rec.name = n;
    struct stat own;
    bool own_ok = fstatat(root_fd, n, &own, AT_SYMLINK_NOFOLLOW) == 0;
    bool folder = own_ok && S_ISDIR(own.st_mode);
    if (!own_ok || S_ISLNK(own.st_mode)) {  // a link counts when its target is a folder
      struct stat target;
      folder = fstatat(root_fd, n, &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    if (!folder) continue;
    if (own_ok) rec.time = mtime_of(own);
    scan_thumbnails(root_fd, rec.name, rec);
    records.push_back(std::move(rec));
  }
  closedir(d);
  close(root_fd);

  // The operands are swapped to put later times first; the stable sort leaves equal times in
  // listing order.
  std::stable_sort(records.begin(), records.end(),
                   [](const ProjectWithTime& a, const ProjectWithTime& b) { return b.time < a.time; });

  ordered_json out = ordered_json::array();
  for (const ProjectWithTime& rec : records) {
    std::string path = join(root_path, rec.name);
    ordered_json p;
    p["name"] = platform::lossy_utf8(rec.name);
    p["path"] = platform::lossy_utf8(path);
    if (rec.thumbnail)
      p["thumbnail"] = platform::lossy_utf8(join(join(path, "thumbnails"), *rec.thumbnail));
    else
      p["thumbnail"] = nullptr;
    out.push_back(std::move(p));
  }
  return Outcome::value(out);
}

Outcome delete_project(const std::string& path) {
  struct stat st;
  // stat() follows links, so a link to a folder passes here, while a broken link is reported as
  // not found.
  if (!stat_path(path, st) || !S_ISDIR(st.st_mode)) return Outcome::error("Project folder not found");
  // Whether the project is a link is asked of the entry itself: "link/" or
  // "link/." would name the folder the link points to.
  const std::string entry = without_trailing_separators(path);
  if (lstat_path(entry, st) && S_ISLNK(st.st_mode)) {
    if (unlink(entry.c_str()) != 0) return Outcome::error(platform::os_error_text(errno));
    return Outcome::null();
  }
  // remove_all removes links inside the tree as links.
  std::error_code ec;
  // With an error code the call reports a failure instead of throwing. Entries removed before the
  // failure stay removed.
  std::filesystem::remove_all(entry, ec);
  if (ec) return Outcome::error(platform::os_error_text(ec.value()));
  return Outcome::null();
}

}  // namespace rm::projects
