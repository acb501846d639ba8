// The journal of the exports that run: what a killed program, or a page
// whose web process died, leaves of an export (the intermediates in the
// project folder and the temporary MP4 beside the target) is found through
// it and removed, while the files of an export that still runs, in this
// process or in another, stay.
//
// Each export of a project is one file of the journal folder, named
// "export-<pid>-<n>" after the process that runs it and holding a JSON
// object: the project folder and, once the assembly has begun, the
// temporary MP4's path. The file is removed once the export's files are.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "main/registry.h"

namespace rm::media {

// "reelmint/exports" under $XDG_DATA_HOME, else under $HOME/.local/share;
// empty when neither is set.
std::string export_journal_folder();

// Removes the intermediates of the project folder: the silent video, the
// mix, then the frames folder with everything in it. Failures are ignored.
void remove_intermediates(const std::filesystem::path& project);

// The answer to a frame or mix of an export given up when its page went.
inline constexpr const char* kExportAbandoned = "The editor stopped; this export was abandoned";

// The answer to a frame or mix of an export that the page has given up.
inline constexpr const char* kExportDiscarded = "This export was stopped";

// The answer to an export of a project that another export, of this program
// or of another running one, still works on.
inline constexpr const char* kExportBusy = "Another export of this project is still running";

class ExportJournal {
 public:
  // `folder` empty: nothing is recorded on disk (this process's own
  // exports are still followed).
  explicit ExportJournal(std::string folder);

  // An export of `project` begins (its frame 0): first removes what ended
  // exports left (sweep()); refuses (kExportBusy) a project that another
  // running process exports, or whose assembly still runs here; otherwise
  // records the export (taking over an earlier one of this process), runs
  // `write` (which clears what that earlier export left) and answers it.
  Outcome begin(const std::string& project, const std::function<Outcome()>& write);

  // Runs `write` (a frame or the mix of `project`) unless the export was
  // abandoned (kExportAbandoned). No clean-up runs meanwhile.
  Outcome write(const std::string& project, const std::function<Outcome()>& write);

  // The assembly of `project` runs; `partial` is its temporary MP4 once
  // known. False for an abandoned export, whose assembly stops.
  bool assembling(const std::string& project, const std::string& partial = {});

  // The assembly ended. A success has removed the intermediates; a failure
  // keeps them for the user's next export, but an export whose page went
  // loses them here.
  void assembled(const std::string& project, bool success);

  // The page went with its web process: each export of this process that
  // is not being assembled is abandoned and its files removed.
  void page_gone();

  // The page's export of `project` ended without its target (it failed or
  // was stopped): its files are removed now, or, while its assembly still
  // runs, when that ends; what it still sends is refused (kExportDiscarded)
  // until the next export of the project begins. A project that no export
  // of this process has begun is left alone (another process's export
  // may be using its files).
  void discard(const std::string& project);

  // Removes the files of every export in the journal whose process has
  // ended, and its journal file.
  void sweep();

 private:
  struct Export {
    std::string entry;  // journal file ("" when none)
    std::string partial;
    bool assembling = false;
    bool abandoned = false;
    const char* refusal = kExportAbandoned;  // the answer to a write once abandoned
  };
  void record(const std::string& project, Export& e);
  static void forget(Export& e);
  // Sweeps, and answers the journal files of exports still running in
  // some process: their journal file and project.
  struct Running {
    std::string entry, project;
  };
  std::vector<Running> sweep_locked();

  const std::string folder_;
  std::mutex mutex_;
  std::map<std::string, Export> exports_;
};

// The process's journal, in export_journal_folder().
ExportJournal& export_journal();

// Sweeps the process's journal on a thread of its own (at start-up).
void sweep_killed_exports_in_background();

}  // namespace rm::media
