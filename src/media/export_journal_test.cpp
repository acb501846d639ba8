#include "media/export_journal.h"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "media/export_assembly.h"
#include "platform/files.h"
#include "testing/support.h"

namespace rm {
namespace {

namespace fs = std::filesystem;
using media::ExportJournal;
using testing::read_file_or_empty;
using testing::TempDir;
using testing::write_file;

// The process's own journal (used through the commands by every test of this
// program) lives in a folder of the tests, never in the user's.
struct OwnJournalFolder {
  TempDir dir;
  OwnJournalFolder() { ::setenv("XDG_DATA_HOME", dir.str().c_str(), 1); }
};
const OwnJournalFolder own_journal_folder;

// A process id that no process has (above the kernel's largest).
constexpr pid_t kEndedPid = 0x7ffffff0;

// A project folder holding every intermediate of an export.
struct Project {
  fs::path dir;
  explicit Project(fs::path d) : dir(std::move(d)) {
    fs::create_directories(dir / media::kExportFramesDir);
    write_file(dir / media::kExportFramesDir / "000000.png", "frame");
    write_file(dir / media::kExportAudioMix, "mix");
    write_file(dir / media::kExportVideoOnly, "video");
  }
  // Which intermediates are there, in the order frames, mix, video.
  std::vector<bool> left() const {
    return {fs::exists(dir / media::kExportFramesDir), fs::exists(dir / media::kExportAudioMix),
            fs::exists(dir / media::kExportVideoOnly)};
  }
};
const std::vector<bool> kAll = {true, true, true};
const std::vector<bool> kNone = {false, false, false};

// A journal file as another process would have written it.
fs::path journal_file(const fs::path& folder, pid_t pid, const fs::path& project, const fs::path& partial) {
  fs::create_directories(folder);
  const fs::path file = folder / ("export-" + std::to_string(pid) + "-7");
  write_file(file, json{{"project", project.string()}, {"partial", partial.string()}}.dump());
  return file;
}

size_t journal_files(const fs::path& folder) {
  size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    n += it->path().filename().string().rfind("export-", 0) == 0;
  return n;
}

Outcome ok() { return Outcome::null(); }

TEST(ExportJournal, TheNextStartRemovesWhatEndedProcessesLeftAndKeepsWhatRunningOnesUse) {
  TempDir tmp;
  const fs::path folder = tmp.path() / "journal";
  struct Case {
    const char* what;
    pid_t owner;
    bool removed;
  };
  const Case cases[] = {
      {"an ended process", kEndedPid, true},
      {"this running process", ::getpid(), false},
      {"a process started long before", 1, false},
  };
  for (const Case& c : cases) {
    const Project project(tmp.path() / c.what);
    const fs::path partial = tmp.path() / (".reelmint-" + std::to_string(c.owner) + "-3.part.mp4");
    write_file(partial, "half");
    const fs::path file = journal_file(folder, c.owner, project.dir, partial);
    ExportJournal(folder.string()).sweep();
    EXPECT_EQ(project.left(), c.removed ? kNone : kAll) << c.what;
    EXPECT_EQ(fs::exists(partial), !c.removed) << c.what;
    EXPECT_EQ(fs::exists(file), !c.removed) << c.what;
    fs::remove(file);
  }
}

TEST(ExportJournal, AProjectThatARunningProcessExportsAgainKeepsItsFiles) {
  TempDir tmp;
  const fs::path folder = tmp.path() / "journal";
  const Project project(tmp.path() / "p");
  const fs::path stale_partial = tmp.path() / ".reelmint-2147483632-1.part.mp4";
  write_file(stale_partial, "half");
  journal_file(folder, kEndedPid, project.dir, stale_partial);
  journal_file(folder, 1, project.dir, "");
  ExportJournal journal(folder.string());
  journal.sweep();
  EXPECT_EQ(project.left(), kAll);
  EXPECT_FALSE(fs::exists(stale_partial));
  EXPECT_EQ(journal_files(folder), 1u);
  // And this process may not start one of its own there.
  bool written = false;
  Outcome o = journal.begin(project.dir.string(), [&] { return written = true, ok(); });
  EXPECT_EQ(o.payload, media::kExportBusy);
  EXPECT_FALSE(written);
  EXPECT_EQ(project.left(), kAll);
}

// A process that dies by SIGKILL at each step of an export: the next start
// (a new journal over the same folder) removes everything it made.
TEST(ExportJournal, AnExportKilledAtAnyStepIsRemovedAtTheNextStart) {
  enum Step { Frames, Mix, Assembly };
  for (Step step : {Frames, Mix, Assembly}) {
    TempDir tmp;
    const fs::path folder = tmp.path() / "journal";
    const fs::path project = tmp.path() / "p";
    fs::create_directories(project);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ExportJournal journal(folder.string());
      journal.begin(project.string(), [&] {
        fs::create_directories(project / media::kExportFramesDir);
        write_file(project / media::kExportFramesDir / "000000.png", "frame");
        return ok();
      });
      if (step >= Mix) journal.write(project.string(), [&] { return write_file(project / media::kExportAudioMix, "mix"), ok(); });
      if (step >= Assembly) {
        const std::string partial = tmp.str(platform::temp_file_name(".part.mp4"));
        journal.assembling(project.string(), partial);
        write_file(project / media::kExportVideoOnly, "video");
        write_file(partial, "half");
      }
      ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(journal_files(folder), 1u) << step;
    // A journal file was being replaced when the process was killed.
    write_file(folder / ".reelmint-2147483632-9.tmp", "{");
    ExportJournal(folder.string()).sweep();
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(tmp.path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"journal", "p"})) << step;
  }
}

// An export of this process that has begun, with every intermediate there.
class ABegunExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(journal.begin(p, ok).ok);
    ASSERT_EQ(journal_files(folder), 1u);
  }
  TempDir tmp;
  const fs::path folder = tmp.path() / "journal";
  const Project project{tmp.path() / "p"};
  const std::string p = project.dir.string();
  ExportJournal journal{folder.string()};
};

TEST_F(ABegunExport, ThePageGoingRemovesItAndRefusesWhatItStillSends) {
  journal.page_gone();
  EXPECT_EQ(project.left(), kNone);
  EXPECT_EQ(journal_files(folder), 0u);
  bool written = false;
  EXPECT_EQ(journal.write(p, [&] { return written = true, ok(); }).payload, media::kExportAbandoned);
  EXPECT_FALSE(journal.assembling(p));
  EXPECT_FALSE(written);

  // The next page's export of the project runs as any.
  ASSERT_TRUE(journal.begin(p, ok).ok);
  EXPECT_TRUE(journal.write(p, [&] { return written = true, ok(); }).ok);
  EXPECT_TRUE(written);
}

TEST(ExportJournal, AnAssemblyRunningWhenThePageGoesKeepsItsFilesUntilItEnds) {
  TempDir tmp;
  const fs::path folder = tmp.path() / "journal";
  for (bool success : {false, true}) {
    const Project project(tmp.path() / (success ? "ok" : "failed"));
    const std::string p = project.dir.string();
    ExportJournal journal(folder.string());
    ASSERT_TRUE(journal.begin(p, ok).ok);
    ASSERT_TRUE(journal.assembling(p));
    journal.page_gone();
    EXPECT_EQ(project.left(), kAll);
    // Not even the next page may start over it meanwhile.
    EXPECT_EQ(journal.begin(p, ok).payload, media::kExportBusy);
    if (success) media::remove_intermediates(project.dir);
    journal.assembled(p, success);
    EXPECT_EQ(project.left(), kNone) << success;
    EXPECT_EQ(journal_files(folder), 0u) << success;
  }
}

TEST_F(ABegunExport, AFailedAssemblyKeepsItsFilesForTheNextExportOfTheProcess) {
  ASSERT_TRUE(journal.assembling(p, tmp.str(".reelmint-1-1.part.mp4")));
  journal.assembled(p, false);
  EXPECT_EQ(project.left(), kAll);
  ASSERT_EQ(journal_files(folder), 1u);
  // The journal no longer names the temporary file, which the assembly removed.
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().rfind("export-", 0) != 0) continue;
    EXPECT_EQ(json::parse(read_file_or_empty(e.path()))["partial"], "");
  }
  EXPECT_TRUE(journal.begin(p, ok).ok);
}

TEST_F(ABegunExport, ADiscardedExportLosesItsFilesAtOnceAndWhatItStillSends) {
  journal.discard(p);
  EXPECT_EQ(project.left(), kNone);
  EXPECT_EQ(journal_files(folder), 0u);
  bool written = false;
  EXPECT_EQ(journal.write(p, [&] { return written = true, ok(); }).payload, media::kExportDiscarded);
  EXPECT_FALSE(journal.assembling(p));
  EXPECT_FALSE(written);

  // The next export of the project runs as any.
  ASSERT_TRUE(journal.begin(p, ok).ok);
  EXPECT_TRUE(journal.write(p, [&] { return written = true, ok(); }).ok);
  EXPECT_TRUE(written);
}

TEST_F(ABegunExport, AnExportDiscardedWhileItIsAssembledLosesItsFilesWhenTheAssemblyFails) {
  ASSERT_TRUE(journal.assembling(p));
  journal.discard(p);
  EXPECT_EQ(project.left(), kAll);  // ffmpeg still reads them
  journal.assembled(p, false);
  EXPECT_EQ(project.left(), kNone);
  EXPECT_EQ(journal_files(folder), 0u);
}

TEST(ExportJournal, ADiscardOfAProjectThisProcessDoesNotExportKeepsItsFiles) {
  TempDir tmp;
  const Project project(tmp.path() / "p");
  ExportJournal journal((tmp.path() / "journal").string());
  journal.discard(project.dir.string());
  EXPECT_EQ(project.left(), kAll);
}

TEST(ExportTarget, AMissingTargetIsNeverCreatedWhileItIsChecked) {
  TempDir tmp;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(::inotify_add_watch(fd, tmp.str().c_str(), IN_CREATE), 0);
  ASSERT_TRUE(media::check_export_target(tmp / "new.mp4").ok);
  alignas(inotify_event) char buf[4096];
  std::vector<std::string> created;
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
    for (char* at = buf; at < buf + n;) {
      auto* ev = reinterpret_cast<inotify_event*>(at);
      created.push_back(ev->len ? ev->name : "");
      at += sizeof(inotify_event) + ev->len;
    }
  }
  ::close(fd);
  // A kill at any instant leaves no empty file under the user's name.
  for (const std::string& name : created) EXPECT_NE(name, "new.mp4");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
}  // namespace rm
