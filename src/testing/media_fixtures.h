// Shared by the media tests: a temporary folder, media fixtures made with
// ffmpeg at test time, stand-in programs on a test PATH.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "testing/export_support.h"
#include "testing/support.h"

namespace rm::testing {

namespace fs = std::filesystem;

// Runs ffmpeg (the real one) to make a fixture; fails the test when it cannot.
inline void make_with_ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  auto r = platform::run_blocking("ffmpeg", all);
  ASSERT_TRUE(r.success()) << r.start_error << r.err;
}

// The media fixtures, made once for the whole test program.
struct Fixtures {
  TempDir dir;
  std::string video;   // 2 s, 320x240, H.264 with a sine tone
  std::string silent;  // 2 s, 320x240, no sound
  std::string audio;   // 2 s sine tone, WAV
  std::string png, jpg, bmp, webp, webp_lossless, gif;  // 33x17 pictures

  Fixtures() {
    video = dir.str("video.mp4");
    silent = dir.str("silent.mp4");
    audio = dir.str("audio.wav");
    png = dir.str("picture.png");
    jpg = dir.str("picture.jpg");
    bmp = dir.str("picture.bmp");
    webp = dir.str("picture.webp");
    webp_lossless = dir.str("lossless.webp");
    gif = dir.str("picture.gif");
    const std::string pattern = "testsrc=size=320x240:rate=25:duration=2";
    make_with_ffmpeg({"-f", "lavfi", "-i", pattern, "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                      "-shortest", video});
    make_with_ffmpeg({"-f", "lavfi", "-i", pattern, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                      "yuv420p", silent});
    make_with_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", audio});
    for (const auto* p : {&png, &jpg, &bmp, &webp, &gif})
      make_with_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=33x17", "-frames:v", "1", *p});
    make_with_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=33x17", "-frames:v", "1", "-lossless", "1",
                      webp_lossless});
  }
};

inline const Fixtures& fixtures() {
  static Fixtures* f = new Fixtures();
  return *f;
}

// A folder holding stand-in programs and, while it lives, the only folder of
// PATH. Every stand-in records its arguments in <folder>/<name>.args
// (NUL-separated) before running its body (sh with builtins only: PATH has
// nothing else; use full paths such as /bin/sleep).
class StandIns {
 public:
  StandIns() : path_("PATH", dir_.str()) {}
  void add(const std::string& name, const std::string& body) {
    fs::path p = dir_.path() / name;
    std::string script = "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + args_file(name) + "'\n" + body + "\n";
    write_file(p, script);
    fs::permissions(p, fs::perms::owner_all);
  }
  std::string args_file(const std::string& name) const { return dir_.str(name + ".args"); }
  // The recorded arguments of the last run, or nothing when it did not run.
  std::optional<std::vector<std::string>> args(const std::string& name) const {
    if (!fs::exists(args_file(name))) return std::nullopt;
    std::string raw = read_file(args_file(name));
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\0') {
        out.push_back(raw.substr(start, i - start));
        start = i + 1;
      }
    }
    return out;
  }
  void forget(const std::string& name) { fs::remove(args_file(name)); }
  std::string file(const std::string& rel) const { return dir_.str(rel); }

 private:
  TempDir dir_;
  ScopedEnv path_;
};

}  // namespace rm::testing
