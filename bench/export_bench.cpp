// Export back end:
// 1. save_export_frame's back-end share: 100 calls with a 1920x1080 PNG data
//    URL of about 3.5 MB (already parsed arguments, so without the bridge),
//    median milliseconds per frame.
// 2. assemble_exported_video for 300 frames of 1920x1080 with a 10 s mix,
//    against the same two ffmpeg runs started directly (output to /dev/null),
//    alternating, median of each and their ratio.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media/export_assembly.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "testing/support.h"

// Times two parts of the export back end, using fixtures that ffmpeg makes once in a temporary
// directory. The first part stores one large PNG data URL a hundred times and times the full
// command, the function behind it and the Base64 decoding separately. The second part lays out the
// same intermediates before each run, then lets the bare ffmpeg runs and the command take turns on
// them. A failed fixture, call or run ends the program with 1, so medians are printed only for
// complete series.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// These figures depend on each other: 300 frames at 30 fps last the 10 s of kDuration. The sine
// fixture and the "-t" value of the bare run repeat that length as literals, so change them
// together.
constexpr int kFrames = 300;
constexpr int kUniqueFrames = 30;  // one second of test pattern, linked ten times
constexpr int kFps = 30;
constexpr double kDuration = 10.0;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs ffmpeg directly, its output and error to /dev/null; true on exit 0.
bool bare_ffmpeg(const std::vector<std::string>& args) {
  // The argument vector holds pointers into `name` and `copy`, so both must stay alive and
  // unchanged until the spawn call returns. The copy is needed because the spawn interface takes
  // non-const char pointers.
  std::vector<char*> argv;
  std::string name = "ffmpeg";
  argv.push_back(name.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, "ffmpeg", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawnp returns the error number itself; on failure there is no child to wait for.
  if (rc != 0) return false;
  int status = 0;
  // A signal can interrupt the wait, so it is repeated until the child's status has been
  // collected.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  // An ffmpeg ended by a signal has no exit code and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Lays the intermediates of one export into `project` (hard links: cheap).
void lay_intermediates(const fs::path& cache, const fs::path& project) {
  // `project` must not hold these files yet, because create_hard_link throws when the target name
  // exists; main therefore removes the directory after each run. Hard links also need `cache` and
  // `project` on one file system, and both lie under the same temporary root.
  fs::create_directories(project / "export_frames");
  // The remainder repeats the pattern: frame 29 links to cached picture 29, frame 30 to picture 0
  // again, and frame 299 to picture 29.
  for (int i = 0; i < kFrames; ++i)
    fs::create_hard_link(cache / rm::media::frame_file_name(static_cast<uint32_t>(i % kUniqueFrames)),
                         project / "export_frames" / rm::media::frame_file_name(static_cast<uint32_t>(i)));
  fs::create_hard_link(cache / "mix.wav", project / "export_audio_mix.wav");
}

// Takes a copy, so the caller's series keeps its order. The series must not be empty. With 100
// values the result is the mean of sorted items 49 and 50; with 3 it is item 1.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and max raises it to 1, so the medians below have
  // at least one value.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  rm::testing::TempDir tmp;
  const fs::path& root = tmp.path();
  const fs::path cache = root / "cache";
  const fs::path project = root / "project";
  fs::create_directories(cache);

  // Numbering starts at 0 and uses six digits because lay_intermediates looks these pictures up by
  // frame_file_name, beginning with index 0.
  auto made = rm::platform::run_blocking(
      "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30", "-frames:v",
                 std::to_string(kUniqueFrames), "-start_number", "0", (cache / "%06d.png").string()});
  auto mixed = rm::platform::run_blocking("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=10", "-ac",
                                                 "2", "-ar", "44100", "-c:a", "pcm_s16le",
                                                 (cache / "mix.wav").string()});
  if (!made.success() || !mixed.success()) {
    std::fprintf(stderr, "could not make the fixtures: %s%s\n", made.err.c_str(), mixed.err.c_str());
    return 1;
  }

  // 1. Frames one after another.
  {
    // Noise compresses badly, which makes this PNG far larger than the plain test pattern would
    // be.
    auto big = rm::platform::run_blocking(
        "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1920x1080", "-vf", "noise=alls=12:allf=t",
                   "-frames:v", "1", (cache / "big.png").string()});
    if (!big.success()) {
      std::fprintf(stderr, "could not make the frame: %s\n", big.err.c_str());
      return 1;
    }
    std::string png;
    if (int err = rm::platform::read_file(cache / "big.png", png)) {
      std::fprintf(stderr, "could not read the frame: %s\n", rm::platform::os_error_text(err).c_str());
      return 1;
    }
    const std::string url = "data:image/png;base64," + rm::platform::base64_encode(png);
    const fs::path frames_project = root / "frames";
    std::vector<double> per_frame, body_only, decode_only;
    for (int i = 0; i < 100; ++i) {
      // The arguments are built before the clock starts, so copying the URL into the JSON is not
      // counted.
      rm::json args = {{"projectPath", frames_project.string()}, {"frameIndex", i}, {"pngBase64", url}};
      auto t0 = std::chrono::steady_clock::now();
      rm::Outcome o = rm::testing::call("save_export_frame", args);
      per_frame.push_back(seconds_since(t0) * 1000);
      if (!o.ok) {
        std::fprintf(stderr, "save_export_frame failed: %s\n", o.payload.c_str());
        return 1;
      }
      // The same picture goes in under the same project and index, now by a direct call, so the
      // gap to the first figure is the cost of the command layer.
      t0 = std::chrono::steady_clock::now();
      rm::media::save_export_frame(frames_project.string(), static_cast<uint32_t>(i), url);
      body_only.push_back(seconds_since(t0) * 1000);
      std::string bytes, err;
      // Decoding alone, with the extraction of the payload from the URL inside the timed span.
      t0 = std::chrono::steady_clock::now();
      rm::platform::base64_decode(rm::media::payload_text(url), bytes, err);
      decode_only.push_back(seconds_since(t0) * 1000);
    }
    fs::remove_all(frames_project);
    std::printf("save_export_frame, 100 frames of a %s MB PNG data URL (back end only, no bridge)\n",
                rm::platform::fixed_decimal(url.size() / 1e6, 2).c_str());
    std::printf("  median per frame through dispatch_command: %s ms\n",
                rm::platform::fixed_decimal(median(per_frame), 2).c_str());
    std::printf("  median per frame, body alone: %s ms (of which Base64 decoding %s ms)\n",
                rm::platform::fixed_decimal(median(body_only), 2).c_str(),
                rm::platform::fixed_decimal(median(decode_only), 2).c_str());
    std::fflush(stdout);
  }

  // 2. The assembly.
  const std::string p = project.string();
  const std::string target = (root / "out.mp4").string();
  // These two lists are the yardstick for the ratio: one encodes the frames, the other copies that
  // video and adds AAC sound. The comparison only means something while they match the work the
  // command does.
  const std::vector<std::string> first = {"-y", "-framerate", std::to_string(kFps), "-i",
                                          p + "/export_frames/%06d.png", "-c:v", "libx264", "-preset", "fast",
                                          "-crf", "18", "-pix_fmt", "yuv420p", "-vf", "scale=1920:1080",
                                          p + "/export_video_only.mp4"};
  const std::vector<std::string> second = {"-y",   "-i",   p + "/export_video_only.mp4", "-i",
                                           p + "/export_audio_mix.wav", "-c:v", "copy", "-c:a", "aac",
                                           "-b:a", "192k", "-t", "10.000000", target};

  std::vector<double> ours, bare;
  for (int r = 0; r < rounds; ++r) {
    lay_intermediates(cache, project);
    auto t0 = std::chrono::steady_clock::now();
    // The second run reads the video the first one writes, so it starts only after a success.
    bool ok = bare_ffmpeg(first) && bare_ffmpeg(second);
    bare.push_back(seconds_since(t0));
    if (!ok) {
      std::fprintf(stderr, "the bare ffmpeg runs failed\n");
      return 1;
    }
    // Clears the links and the intermediate video, so the command starts from the same state as
    // the bare runs and the links can be laid again.
    fs::remove_all(project);

    lay_intermediates(cache, project);
    // Each round gets a new backend, set up before the clock starts.
    rm::testing::Backend backend;
    rm::json args = {{"projectPath", p}, {"targetPath", target}, {"fps", kFps},
                     {"duration", kDuration}, {"width", 1920}, {"height", 1080}};
    t0 = std::chrono::steady_clock::now();
    rm::Outcome o = backend.call("assemble_exported_video", args);
    ours.push_back(seconds_since(t0));
    if (!o.ok) {
      std::fprintf(stderr, "assemble_exported_video failed: %s\n", o.payload.c_str());
      return 1;
    }
    fs::remove_all(project);
    std::printf("round %d: assemble_exported_video %s s, bare ffmpeg runs %s s\n", r + 1,
                rm::platform::fixed_decimal(ours.back(), 3).c_str(),
                rm::platform::fixed_decimal(bare.back(), 3).c_str());
    std::fflush(stdout);
  }

  // The ratio divides the two medians and is not a median of per-round ratios: 10.2 s against 10.0
  // s gives 1.020.
  const double m_ours = median(ours), m_bare = median(bare);
  std::printf("assemble_exported_video, %d frames 1920x1080 at %d fps + 10 s mix, %d rounds\n", kFrames, kFps,
              rounds);
  std::printf("  median assemble_exported_video: %s s\n", rm::platform::fixed_decimal(m_ours, 3).c_str());
  std::printf("  median bare ffmpeg runs:        %s s\n", rm::platform::fixed_decimal(m_bare, 3).c_str());
  std::printf("  ratio: %s (goal <= 1.05)\n", rm::platform::fixed_decimal(m_ours / m_bare, 3).c_str());
  return 0;
}
