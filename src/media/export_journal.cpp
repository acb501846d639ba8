/*
 * Keeps a small file on disk for an export, so that a later sweep can remove what it left if its
 * process dies. An export passes through begin(), write(), assembling() and assembled(), while
 * page_gone() and discard() mark it abandoned. These and sweep() hold one mutex, even while a
 * caller's callback writes, so no clean-up of this process runs in the middle of a write. exports_
 * knows this process's exports and the folder also shows those of others; sweep_locked() joins
 * both to decide which projects are in use.
 */
#include "media/export_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "media/export_assembly.h"
#include "platform/files.h"

namespace rm::media {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEntryPrefix = "export-";

// The process id in a journal file's name ("export-<pid>-<n>").
std::optional<pid_t> entry_owner(std::string_view name) {
  std::string_view suffix;
  auto pid = platform::unique_name_owner(name, kEntryPrefix, suffix);
  // A name with a suffix left over has no owner, so read_entries() passes over it.
  return suffix.empty() ? pid : std::nullopt;
}

// One journal file as read from the folder.
struct Entry {
  std::string path, project, partial;
  bool ended = false;  // its process has ended
};

std::vector<Entry> read_entries(const std::string& folder) {
  std::vector<Entry> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    auto pid = entry_owner(name);
    struct stat st;
    // lstat() does not follow symbolic links, so a link is skipped like anything else that is not
    // a regular file.
    if (!pid || ::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    Entry e{it->path().string(), {}, {}, platform::left_by_ended_process(*pid, st)};
    std::string text;
    if (platform::read_file(e.path, text, platform::kMiB) == 0) {
      // Parsing without exceptions turns broken text into a non-object. The entry then keeps empty
      // paths, and a sweep removes just the journal file once its owner has ended.
      json j = json::parse(text, nullptr, false);
      if (j.is_object()) {
        e.project = j.value("project", "");
        e.partial = j.value("partial", "");
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Only a temporary MP4 of the assembly is ever removed through a journal file.
bool is_partial_name(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.rfind(".reelmint-", 0) == 0 && name.size() > 9 && name.ends_with(".part.mp4");
}

}  // namespace

std::string export_journal_folder() {
  std::string base;
  // An empty or relative value is passed over, here and for HOME.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.local/share";
  } else {
    return {};
  }
  return base + "/reelmint/exports";
}

void remove_intermediates(const fs::path& project) {
  ::unlink((project / kExportVideoOnly).c_str());
  ::unlink((project / kExportAudioMix).c_str());
  std::error_code ec;
  fs::remove_all(project / kExportFramesDir, ec);
}

ExportJournal::ExportJournal(std::string folder) : folder_(std::move(folder)) {}

void ExportJournal::record(const std::string& project, Export& e) {
  // A relative folder would name another one at the next start.
  if (folder_.empty() || project.empty() || project[0] != '/') return;
  if (platform::create_dir_all(folder_) != 0) return;
  // The name is chosen once, so later records of the export replace the same file.
  if (e.entry.empty()) e.entry = folder_ + "/" + platform::unique_name(kEntryPrefix, "");
  const json j = {{"project", project}, {"partial", e.partial}};
  platform::replace_file(e.entry, j.dump(), platform::edit_in_place_write());
}

void ExportJournal::forget(Export& e) {
  if (!e.entry.empty()) ::unlink(e.entry.c_str());
  // With no name left, the next record() picks a new one.
  e.entry.clear();
}

// The caller must hold mutex_.
std::vector<ExportJournal::Running> ExportJournal::sweep_locked() {
  if (folder_.empty()) return {};
  // A journal file being replaced when its process was killed.
  platform::remove_stale_temp_files(folder_);
  std::vector<Entry> entries = read_entries(folder_);
  // The projects in use are collected before anything is removed, because an ended and a running
  // export may name the same folder.
  std::set<std::string> running;
  for (const auto& [project, e] : exports_)
    if (!e.abandoned || e.assembling) running.insert(project);
  for (const Entry& e : entries)
    if (!e.ended) running.insert(e.project);
  std::vector<Running> live;
  for (Entry& e : entries) {
    if (!e.ended) {
      live.push_back({std::move(e.path), std::move(e.project)});
      continue;
    }
    // The temporary MP4 belongs to the ended export alone and goes even if its project is in use.
    // The journal file goes last, so a sweep cut short can be repeated.
    if (!e.partial.empty() && is_partial_name(e.partial)) ::unlink(e.partial.c_str());
    if (!e.project.empty() && !running.contains(e.project)) remove_intermediates(e.project);
    ::unlink(e.path.c_str());
  }
  return live;
}

void ExportJournal::sweep() {
  std::lock_guard<std::mutex> lock(mutex_);
  sweep_locked();
}

// `write` runs with the mutex held and must not call this journal, which would deadlock.
Outcome ExportJournal::begin(const std::string& project, const std::function<Outcome()>& write) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<Running> live = sweep_locked();
  auto mine = exports_.find(project);
  if (mine != exports_.end() && mine->second.assembling) return Outcome::error(kExportBusy);
  for (const Running& r : live) {
    // This process's own earlier export is also listed as live; its journal file's path tells it
    // from another process's.
    const bool own = mine != exports_.end() && mine->second.entry == r.entry;
    if (!own && r.project == project) return Outcome::error(kExportBusy);
  }
  Export& e = exports_[project];
  e.abandoned = false;
  e.refusal = kExportAbandoned;
  e.partial.clear();
  // Recorded before `write` makes any file, so a kill in between leaves nothing unlisted.
  record(project, e);
  return write();
}

Outcome ExportJournal::write(const std::string& project, const std::function<Outcome()>& write) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = exports_.find(project);
  // A project without an entry here is not refused.
  if (it != exports_.end() && it->second.abandoned) return Outcome::error(it->second.refusal);
  return write();
}

bool ExportJournal::assembling(const std::string& project, const std::string& partial) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Creates the entry if begin() was never called for the project, so its assembly is recorded
  // too.
  Export& e = exports_[project];
  if (e.abandoned) return false;
  e.assembling = true;
  e.partial = partial;
  record(project, e);
  return true;
}

void ExportJournal::assembled(const std::string& project, bool success) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = exports_.find(project);
  if (it == exports_.end()) return;
  Export& e = it->second;
  if (success || e.abandoned) {
    if (!success) remove_intermediates(project);
    forget(e);
    exports_.erase(it);
    return;
  }
  // The journal file stays, so the kept intermediates can still be found if this process ends.
  e.assembling = false;
  e.partial.clear();
  record(project, e);
}

void ExportJournal::page_gone() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [project, e] : exports_) {
    e.abandoned = true;
    e.refusal = kExportAbandoned;
    if (e.assembling) continue;
    remove_intermediates(project);
    // The map entry remains, so that write() and assembling() go on refusing this export until the
    // next begin().
    forget(e);
  }
}

void ExportJournal::discard(const std::string& project) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = exports_.find(project);
  if (it == exports_.end()) return;
  Export& e = it->second;
  e.abandoned = true;
  e.refusal = kExportDiscarded;
  if (e.assembling) return;  // assembled() removes them
  remove_intermediates(project);
  forget(e);
}

ExportJournal& export_journal() {
  // Never destroyed, so the detached sweep thread can still use it while the program exits.
  static ExportJournal* journal = new ExportJournal(export_journal_folder());
  return *journal;
}

void sweep_killed_exports_in_background() {
  std::thread([] { export_journal().sweep(); }).detach();
}

}  // namespace rm::media
