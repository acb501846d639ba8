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
#include <sys/mount.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <thread>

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
std::string snapshot_text(uint64_t k) { return std::string((8u << 20) + k, static_cast<char>('a' + k % 26)); }

bool is_temporary(const std::string& name) { return name.rfind(".reelmint-", 0) == 0; }

// Saves are stamped as the editor stamps them, in milliseconds since 1970:
// every stamp has as many digits, so the newest also has the greatest name.
constexpr uint64_t kEpochMs = 1'765'000'000'000;

TEST(KilledSaves, NoSnapshotIsLeftHalfWrittenAndTheirTemporaryFilesGoAtTheNextSave) {
  TempDir p;
  uint64_t next = 1;
  size_t killed_mid_write = 0;
  for (int round = 0; round < 6; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (uint64_t k = next;; ++k) save_project_data(p.str(), snapshot_text(k), kEpochMs + k);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(60 + 45 * round));
    kill(child, SIGKILL);
    int status;
    waitpid(child, &status, 0);
    for (const std::string& name : entries(p.str())) {
      if (is_temporary(name)) continue;
      SCOPED_TRACE(name);
      const uint64_t k = std::stoull(name.substr(4)) - kEpochMs;
      ASSERT_TRUE(read_file(p / name) == snapshot_text(k)) << "a snapshot is not whole";
      next = std::max(next, k + 1);
    }
    for (const std::string& name : entries(p.str())) killed_mid_write += is_temporary(name) ? 1 : 0;
  }
  std::printf("%zu of 6 kills left a temporary file; %llu snapshots saved whole\n", killed_mid_write,
              static_cast<unsigned long long>(next - 1));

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
