#include "projects/folder_mover.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "projects/fs_util.h"

namespace rm::projects {

namespace {

// Failures that are missing things, refused access, existing things,
// interruptions or errors of no particular kind are told with the operating
// system's text; errors of any other known kind get the mover's generic line.
std::string os_text(int err) {
  switch (err) {
    case E2BIG: case EADDRINUSE: case EADDRNOTAVAIL: case EBUSY: case ECONNABORTED:
    case ECONNREFUSED: case ECONNRESET: case EDEADLK: case EDQUOT: case EFBIG:
    case EHOSTUNREACH: case EINVAL: case EISDIR: case ELOOP: case ENOMEM: case ENOSPC:
    case ENOSYS: case EMLINK: case ENAMETOOLONG: case ENETDOWN: case ENETUNREACH:
    case ENOTCONN: case ENOTDIR: case ENOTEMPTY: case EPIPE: case EROFS: case ESPIPE:
    case ESTALE: case ETIMEDOUT: case ETXTBSY: case EXDEV: case EINPROGRESS: case EAGAIN:
    case kNotRegularFile:
      return "Io error. Look inside err_kind for more details.";
    default:
      return platform::os_error_text(err);
  }
}

std::string about(const std::string& path, const char* with_path_tail, const char* without_path) {
  if (!platform::is_valid_utf8(path)) return without_path;
  return "Path \"" + path + "\"" + with_path_tail;
}

struct Tree {
  std::vector<std::string> folders;  // relative to the source, "" for the source itself
  std::vector<std::string> files;
  std::vector<std::string> links;  // symbolic links inside the tree, moved as links
};

// Lists everything below `path`. A symbolic link inside the tree is listed as
// a link and not walked into: moving the files of a linked folder one by one
// would take them out of a place the user never asked to move.
std::optional<std::string> list_tree(const std::string& path, const std::string& rel,
                                     std::vector<std::pair<dev_t, ino_t>>& chain, Tree& tree) {
  if (!platform::is_valid_utf8(path)) return std::string("Invalid path");
  // Below the source, what lstat() finds is the entry itself unless it is a link.
  struct stat st;
  const bool seen = !rel.empty() && lstat_path(path, st);
  if (seen && S_ISLNK(st.st_mode)) {
    tree.links.push_back(rel);
    return std::nullopt;
  }
  if (!seen && !stat_path(path, st)) return os_text(errno);
  if (!S_ISDIR(st.st_mode)) {
    tree.files.push_back(rel);
    return std::nullopt;
  }
  for (const auto& a : chain)
    if (a.first == st.st_dev && a.second == st.st_ino)
      return "Path \"" + path + "\" leads back into a folder above it (a loop of symbolic links)";
  tree.folders.push_back(rel);
  std::vector<DirEntry> entries;
  if (int err = list_dir(path, entries)) return os_text(err);
  chain.emplace_back(st.st_dev, st.st_ino);
  for (const DirEntry& e : entries) {
    if (auto err = list_tree(join(path, e.name), rel.empty() ? e.name : join(rel, e.name), chain, tree))
      return err;
  }
  chain.pop_back();
  return std::nullopt;
}

std::string below(const std::string& base, const std::string& rel) { return rel.empty() ? base : join(base, rel); }

}  // namespace

std::optional<std::string> move_folder_into(const std::string& source, const std::string& destination) {
  struct stat st;
  if (!stat_path(source, st))
    return about(source, " does not exist", "Path does not exist or you don't have access!");
  if (!S_ISDIR(st.st_mode))
    return about(source, " is not a directory or you don't have access!",
                 "Path is not a directory or you don't have access!");
  std::optional<std::string> name = file_name_of(source);
  if (!name) return std::string("Invalid folder from");
  const std::string target = join(destination, *name);

  Tree tree;
  std::vector<std::pair<dev_t, ino_t>> chain;
  if (auto err = list_tree(source, "", chain, tree)) return err;

  for (const std::string& rel : tree.folders) {
    if (int err = create_dir_unless_exists(below(target, rel))) return os_text(err);
  }
  for (const std::string& rel : tree.files) {
    std::string from = below(source, rel), to = below(target, rel);
    if (!stat_path(from, st))
      return about(from, " does not exist or you don't have access!", "Path does not exist or you don't have access!");
    if (!S_ISREG(st.st_mode)) return about(from, " is not a file!", "Path is not a file!");
    if (exists(to)) return "Path \"" + platform::lossy_utf8(to) + "\" exists";
    uint64_t copied = 0;
    if (int err = copy_whole_file(from, to, copied)) return os_text(err);
    if (unlink(from.c_str()) != 0) return os_text(errno);
  }
  for (const std::string& rel : tree.links) {
    std::string from = below(source, rel), to = below(target, rel);
    if (lstat(to.c_str(), &st) == 0) return "Path \"" + platform::lossy_utf8(to) + "\" exists";
    std::string link_target;
    if (int err = platform::read_link(from, link_target)) return os_text(err);
    if (symlink(link_target.c_str(), to.c_str()) != 0) return os_text(errno);
    if (unlink(from.c_str()) != 0) return os_text(errno);
  }
  std::error_code ec;
  std::filesystem::remove_all(source, ec);
  if (ec) return os_text(ec.value());
  return std::nullopt;
}

}  // namespace rm::projects
