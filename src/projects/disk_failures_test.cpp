// A process killed while it saves, and a disk that fills up: no snapshot is
// ever left half written under its own name, earlier ones stay whole, the
// temporary files of a killed save go at the next save into the folder, and
// a full disk is answered with the system's text.
//
// The saves run in child processes: one to be killed, one with a small file
// system of its own (a tmpfs in a mount namespace, which needs the right to
// make one: the test is skipped without it). A child calls the bodies
// directly, since the worker pool's threads do not live on in it.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "media/export_assembly.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "projects/file_ops.h"
#include "projects/snapshots.h"
#include "testing/project_support.h"

namespace rm::projects {

using namespace rm::testing;
namespace {

// The content saved with timestamp `k`: its size and last byte tell it apart.
std::string snapshot_text(uint64_t k) { return std::string((1u << 20) + k, static_cast<char>('a' + k % 26)); }

bool is_temporary(const std::string& name) { return name.rfind(".reelmint-", 0) == 0; }

// Saves are stamped as the editor stamps them, in milliseconds since 1970:
// every stamp has as many digits, so the newest also has the greatest name.
constexpr uint64_t kEpochMs = 1'765'000'000'000;

// The write end of the pipe on which a child says that its save is stopped
// inside its write.
int g_inside_write_fd = -1;

// Runs when a write goes past the file size limit: the save is then inside
// its write, with the bytes up to the limit written. Says so and waits for
// the kill.
void stop_inside_the_write(int) {
  const char c = 'w';
  (void)!::write(g_inside_write_fd, &c, 1);
  for (;;) ::pause();
}

TEST(KilledSaves, NoSnapshotIsLeftHalfWrittenAndTheirTemporaryFilesGoAtTheNextSave) {
  TempDir p;
  uint64_t next = 1;
  std::set<uint64_t> whole_saves;
  // Each round, a child saves two snapshots whole and is then killed inside
  // the write of a third, after `written` of its bytes: a file size limit
  // stops that write there (its signal holds the child until the kill), so
  // every kill lands mid-write whatever the machine's speed.
  const size_t whole = snapshot_text(next).size();
  for (size_t written : {size_t{0}, size_t{1}, size_t{65537}, whole / 2, whole - 1}) {
    SCOPED_TRACE("killed after " + std::to_string(written) + " bytes");
    const uint64_t killed = next + 2;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      for (uint64_t k = next; k < killed; ++k)
        if (!save_project_data(p.str(), snapshot_text(k), kEpochMs + k).ok) _exit(1);
      g_inside_write_fd = fds[1];
      struct sigaction sa {};
      sa.sa_handler = stop_inside_the_write;
      sigaction(SIGXFSZ, &sa, nullptr);
      const struct rlimit limit = {written, written};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(1);
      save_project_data(p.str(), snapshot_text(killed), kEpochMs + killed);
      _exit(2);  // the save was not stopped inside its write
    }
    close(fds[1]);
    char c;
    const bool inside_write = read(fds[0], &c, 1) == 1;
    close(fds[0]);
    kill(child, SIGKILL);
    int status;
    waitpid(child, &status, 0);
    ASSERT_TRUE(inside_write) << "the child ended with status " << status << " before it was inside its write";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    // The snapshots saved whole are there and whole, the one killed is not
    // there under its own name, and its temporary file (the only one: the
    // last round's went at this round's first save) holds what was written.
    std::vector<std::string> temporary;
    std::set<uint64_t> saved;
    for (const std::string& name : entries(p.str())) {
      if (is_temporary(name)) {
        temporary.push_back(name);
        continue;
      }
      SCOPED_TRACE(name);
      const uint64_t k = std::stoull(name.substr(4)) - kEpochMs;
      ASSERT_TRUE(read_file(p / name) == snapshot_text(k)) << "a snapshot is not whole";
      saved.insert(k);
    }
    whole_saves.insert({next, next + 1});
    EXPECT_EQ(saved, whole_saves);
    ASSERT_EQ(temporary.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(p / temporary[0]), written);
    next = killed + 1;
  }

  ASSERT_TRUE(save_project_data(p.str(), "after the restart", kEpochMs + next).ok);
  for (const std::string& name : entries(p.str())) EXPECT_FALSE(is_temporary(name)) << name;
  EXPECT_EQ(ok_value(load_latest_project(p.str())).get<std::string>().substr(0, 40), "after the restart");
}

// Runs `work` in a child process that has a tmpfs of `size` mounted at
// `folder`, visible to it alone. Answers what `work` returns, keyed by what it
// did (or how the child ended, when it did not finish), or nothing when no
// mount namespace or tmpfs can be made here.
constexpr int kNoSmallDisk = 2;

std::optional<std::map<std::string, std::string>> on_small_disk(
    const std::string& folder, const char* size, const std::function<std::map<std::string, std::string>()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const std::string options = std::string("size=") + size;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
      _exit(kNoSmallDisk);
    const std::string answers = json(work()).dump();
    _exit(platform::write_all(fds[1], answers) == 0 ? 0 : 1);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoSmallDisk) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {{{"child", "ended with status " + std::to_string(status)}}};
  return json::parse(text).get<std::map<std::string, std::string>>();
}

std::string answer(const Outcome& o) { return (o.ok ? "ok: " : "error: ") + o.payload; }

TEST(FullDisk, SavesAndExportWritesFailClearlyAndEarlierSnapshotsStayWhole) {
  TempDir tmp;
  const std::string disk = tmp / "disk";
  make_dir(disk);
  auto got = on_small_disk(disk, "1m", [&] {
    const std::string p = disk + "/Film";
    platform::create_dir_all(p);
    const std::string big(2u << 20, 'x');
    std::map<std::string, std::string> out;
    out["first save"] = answer(save_project_data(p, "good", 1));
    out["save past the free room"] = answer(save_project_data(p, big, 2));
    out["frame past the free room"] =
        answer(media::save_export_frame(p, 0, "data:image/png;base64," + platform::base64_encode(big)));
    out["mix past the free room"] = answer(media::save_export_audio(p, platform::base64_encode(big)));
    out["snapshot kept"] = read_file(p + "/main1.project");
    std::string names;
    for (const std::string& n : entries(p)) names += n + " ";
    out["project folder"] = names;
    return out;
  });
  if (!got) GTEST_SKIP() << "no mount namespace with a tmpfs can be made here";
  const std::string full = "No space left on device (os error 28)";
  const std::map<std::string, std::string> expected = {
      {"first save", "ok: null"},
      {"save past the free room", "error: " + full},
      {"frame past the free room", "error: Erro ao salvar frame 0: " + full},
      {"mix past the free room", "error: Erro ao salvar WAV: " + full},
      {"snapshot kept", "good"},
      // The intermediates cut short stay for the next export's first frame to clear.
      {"project folder", "export_audio_mix.wav export_frames main1.project "},
  };
  EXPECT_EQ(*got, expected);
}

// A copy that the disk cannot hold (an import, the copy of a separated sound)
// fails with the system's text and leaves nothing in the media folder: no
// part of the new file, and an earlier file of the name stays whole.
TEST(FullDisk, AFailedCopyLeavesNothingBehind) {
  TempDir tmp;
  const std::string disk = tmp / "disk";
  make_dir(disk);
  const std::string big = tmp / "big.mp4";
  write_file(big, std::string(3u << 20, 'v'));
  auto got = on_small_disk(disk, "1m", [&] {
    const std::string p = disk + "/Film";
    platform::create_dir_all(p + "/videos");
    write_file(p + "/videos/kept.mp4", "the earlier file");
    std::map<std::string, std::string> out;
    out["import"] = answer(import_asset(p, big));
    out["import again"] = answer(import_asset(p, big));
    out["copy"] = answer(copy_file(big, p + "/videos/copy.mp4"));
    out["copy over a file"] = answer(copy_file(big, p + "/videos/kept.mp4"));
    out["kept"] = read_file(p + "/videos/kept.mp4");
    std::string names;
    for (const std::string& n : entries(p + "/videos")) names += n + " ";
    out["media folder"] = names;
    out["assets"] = list_assets(p).payload;
    return out;
  });
  if (!got) GTEST_SKIP() << "no mount namespace with a tmpfs can be made here";
  const std::string full = "No space left on device (os error 28)";
  const std::map<std::string, std::string> expected = {
      {"import", "error: " + full},
      {"import again", "error: " + full},
      {"copy", "error: Copy failed: " + full},
      {"copy over a file", "error: Copy failed: " + full},
      {"kept", "the earlier file"},
      {"media folder", "kept.mp4 "},
      {"assets", "[\"kept.mp4\"]"},
  };
  EXPECT_EQ(*got, expected);
}

}  // namespace
}  // namespace rm::projects
