// Media tools benchmark: get_video_frame on a 1080p H.264 file at 10 s and at
// 120 s, and get_waveform_data of a 10-minute audio file with 2,000 samples,
// each against the same ffmpeg command run directly from a shell (output to
// /dev/null, standard input empty as in the runner). Prints medians and
// ratios; runs alternate so that both sides see the same machine load.
//
// Goals: frame grab ratio <= 1.05, waveform ratio <= 1.10. The waveform is
// also compared with a bare run that keeps its output in a tmpfs file, since
// writing 19.2 MB somewhere costs more than discarding it to /dev/null.
//
// `media_bench waveform-memory [file]` instead reports the peak resident
// memory of one get_waveform_data of a 3-hour sound (made at 8 kbit/s when
// no file is given): the decoded stream is 345.6 MB, which must never be
// held whole.
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testing/support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Single-quoted for sh.
std::string sh_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Runs `sh -c script` and waits; returns the elapsed milliseconds.
double shell_run(const std::string& script) {
  auto t0 = Clock::now();
  pid_t pid;
  const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
  if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::fprintf(stderr, "cannot start sh\n");
    std::exit(1);
  }
  int status;
  waitpid(pid, &status, 0);
  return ms_since(t0);
}

void make(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  auto r = rm::platform::run_blocking("ffmpeg", all);
  if (!r.success()) {
    std::fprintf(stderr, "fixture failed: %s%s\n", r.start_error.c_str(), r.err.c_str());
    std::exit(1);
  }
}

struct Figures {
  double command = 0, bare = 0;          // medians
  double command_min = 0, bare_min = 0;  // fastest runs (least disturbed by other load)
};

// Alternates the command and the bare run `reps` times (after one warm-up
// of each) and answers both medians.
template <class Command>
Figures measure(int reps, Command&& command, const std::string& bare_script) {
  command();
  shell_run(bare_script);
  std::vector<double> a, b;
  for (int i = 0; i < reps; ++i) {
    auto t0 = Clock::now();
    command();
    a.push_back(ms_since(t0));
    b.push_back(shell_run(bare_script));
  }
  return {median(a), median(b), *std::min_element(a.begin(), a.end()), *std::min_element(b.begin(), b.end())};
}

void report(const char* name, const Figures& f, double goal) {
  double ratio = f.command / f.bare;
  std::printf("%-34s median %7.1f ms   bare ffmpeg %7.1f ms   ratio %.3f  (goal <= %.2f: %s)   "
              "fastest %.1f / %.1f ms = %.3f\n",
              name, f.command, f.bare, ratio, goal, ratio <= goal ? "met" : "NOT met", f.command_min, f.bare_min,
              f.command_min / f.bare_min);
}

long peak_rss_mib() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

int waveform_memory(const char* given) {
  rm::testing::TempDir tmp;
  std::string audio = given ? given : (tmp.path() / "3h.mp3").string();
  if (!given) {
    std::printf("making a 3-hour sound ...\n");
    std::fflush(stdout);
    make({"-f", "lavfi", "-i", "sine=frequency=440:duration=10800", "-ac", "1", "-ar", "8000", "-c:a", "libmp3lame",
          "-b:a", "8k", audio});
  }
  long before = peak_rss_mib();
  auto t0 = Clock::now();
  auto o = rm::testing::call("get_waveform_data", {{"path", audio}, {"samples", 200}});
  double ms = ms_since(t0);
  if (!o.ok || o.payload.size() < 100) {
    std::fprintf(stderr, "get_waveform_data failed: %s\n", o.payload.substr(0, 200).c_str());
    return 1;
  }
  std::printf("get_waveform_data of 3 h, 200 peaks: %.1f s, peak resident memory %ld MiB (%ld MiB before)\n",
              ms / 1000, peak_rss_mib(), before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "waveform-memory") return waveform_memory(argc > 2 ? argv[2] : nullptr);
  rm::testing::TempDir tmp;
  const fs::path& dir = tmp.path();
  std::string video = (dir / "1080p.mp4").string();
  std::string audio = (dir / "10min.mp3").string();

  auto t0 = Clock::now();
  std::printf("making fixtures in %s ...\n", dir.c_str());
  std::fflush(stdout);
  // 125 s of 1080p H.264 at 25 frames per second (keyframe every 250 frames,
  // the encoder's default), and 10 minutes of MP3 sound.
  make({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=125", "-c:v", "libx264", "-preset",
        "ultrafast", "-pix_fmt", "yuv420p", video});
  make({"-f", "lavfi", "-i", "sine=frequency=440:duration=600", "-c:a", "libmp3lame", "-q:a", "2", audio});
  std::printf("fixtures made in %.1f s\n", ms_since(t0) / 1000);

  const int reps = 15;
  for (double seconds : {10.0, 120.0}) {
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.3f", seconds);
    rm::json args = {{"path", video}, {"timeMs", seconds * 1000}};
    auto f = measure(
        reps,
        [&] {
          auto o = rm::testing::call("get_video_frame", args);
          if (!o.ok) {
            std::fprintf(stderr, "get_video_frame failed: %s\n", o.payload.c_str());
            std::exit(1);
          }
        },
        std::string("ffmpeg -ss ") + seek + " -i " + sh_quote(video) +
            " -frames:v 1 -f image2 -vcodec mjpeg pipe:1 </dev/null >/dev/null 2>/dev/null");
    std::string name = std::string("get_video_frame at ") + seek + " s";
    report(name.c_str(), f, 1.05);
  }

  rm::json wargs = {{"path", audio}, {"samples", 2000}};
  auto waveform = [&] {
    auto o = rm::testing::call("get_waveform_data", wargs);
    if (!o.ok || o.payload.size() < 100) {
      std::fprintf(stderr, "get_waveform_data failed: %s\n", o.payload.substr(0, 200).c_str());
      std::exit(1);
    }
  };
  const std::string decode = "ffmpeg -i " + sh_quote(audio) + " -ar 8000 -ac 1 -f f32le - </dev/null ";
  auto w = measure(9, waveform, decode + ">/dev/null 2>/dev/null");
  report("get_waveform_data 10 min, 2000", w, 1.10);
  // The same, against a bare run whose 19.2 MB of output is kept (a file on
  // tmpfs) rather than thrown away: the command has to hold that output.
  fs::path shm = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : dir;
  std::string kept = (shm / ("rm_media_bench_" + std::to_string(getpid()) + ".f32")).string();
  auto k = measure(9, waveform, decode + ">" + sh_quote(kept) + " 2>/dev/null");
  std::error_code rm_ec;
  fs::remove(kept, rm_ec);
  report("  (bare run keeping its output)", k, 1.10);

  std::printf("total %.1f s\n", ms_since(t0) / 1000);
  return 0;
}
