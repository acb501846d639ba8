/*
 * Exercises the media commands, mostly by name through `call` with JSON arguments, and checks the
 * answer's success flag, its exact payload and the files it leaves. Tests on real media run the
 * installed ffmpeg and ffprobe on shared fixtures; the others put short shell scripts in their
 * place, which fixes what the tool prints and lets the test read back the arguments it was given.
 * Derived-file tests work in a throwaway project folder, so they can replace, delete or age a
 * source freely. The recorded arguments outlive a single call, so a test that must show that
 * nothing ran calls `forget` first or checks a script that has not run yet. The peak reducer is
 * also tested directly, without any tool.
 */
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "media/image_header.h"
#include "media/media_text.h"
#include "media/media_tools.h"
#include "platform/base64.h"
#include "platform/text.h"
#include "testing/idle_pipe.h"
#include "testing/media_fixtures.h"
#include "testing/support.h"

namespace rm {
namespace {

namespace fs = std::filesystem;
using testing::fixtures;
using testing::read_file_or_empty;
using testing::ScopedEnv;
using testing::StandIns;
using testing::TempDir;
using testing::write_file;
using testing::call;
using Strings = std::vector<std::string>;

// The text of errno 2 serves for two different failures: a file that cannot be found, and a
// program that cannot be started because PATH does not hold it.
const char* kMissing = "No such file or directory (os error 2)";

// The fixtures are made before any test changes PATH.
class FixtureEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { fixtures(); }
};
// A namespace-scope constant, so that the registration happens during static initialisation,
// before gtest runs the first test. gtest takes ownership of the environment, so nothing here
// deletes it.
const auto* const kFixtureEnvironment = ::testing::AddGlobalTestEnvironment(new FixtureEnvironment);

// The payload is compared as text, not as parsed JSON, so the spelling of numbers counts: `2.0`
// passes where `2` would not. A text answer carries its JSON quotes, which is why callers write
// "\"clip.mp3\"" or dump a path through nlohmann::json. `what` names the table row in the failure
// message.
void expect_ok(const Outcome& o, const std::string& payload, const std::string& what = "") {
  EXPECT_TRUE(o.ok) << what << ": " << o.payload;
  EXPECT_EQ(o.payload, payload) << what;
}
// An error's payload is the bare message without JSON quotes, unlike that of a success, so the
// expected text is passed as it is.
void expect_error(const Outcome& o, const std::string& text, const std::string& what = "") {
  EXPECT_FALSE(o.ok) << what << ": " << o.payload;
  EXPECT_EQ(o.payload, text) << what;
}

// The bytes of a "data:…;base64," answer.
std::string data_url_bytes(const Outcome& o, const std::string& prefix) {
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so work only
  // in void functions. Meant for answers expected to succeed: an error's payload is plain text, on
  // which the JSON parse below throws.
  EXPECT_TRUE(o.ok) << o.payload;
  std::string url = nlohmann::json::parse(o.payload).get<std::string>();
  EXPECT_EQ(url.substr(0, prefix.size()), prefix);
  std::string bytes, err;
  // The prefix was checked just above, so what follows it is the base64 part alone; for an empty
  // file that part is empty and decodes to no bytes.
  EXPECT_TRUE(platform::base64_decode(url.substr(prefix.size()), bytes, err)) << err;
  return bytes;
}

// The size of JPEG or PNG bytes, read by the image-header reader.
std::pair<uint32_t, uint32_t> picture_size(const std::string& bytes, media::ImageFormat format) {
  // The reader takes a path, so the bytes go through a temporary file. Its name needs no
  // extension, since the caller states the format.
  TempDir t;
  write_file(t.path() / "p", bytes);
  auto s = media::read_image_size(t.str("p"), format);
  EXPECT_TRUE(s.ok) << s.error;
  return {s.width, s.height};
}

// A project folder with the fixture video (and friends) in `videos`.
struct Project {
  // Declared before `path` because members are initialised in declaration order and `path` is
  // taken from `dir`.
  TempDir dir;
  std::string path;
  Project() : path(dir.str()) {
    fs::create_directories(dir.path() / "videos");
    // A copy, not a link: tests overwrite, rename and delete clip.mp4, and the shared fixture must
    // survive that for the tests that follow.
    fs::copy_file(fixtures().video, dir.path() / "videos" / "clip.mp4");
  }
  // Builds the path only; the file need not exist, which tests use to name sources that are still
  // to be made or are absent on purpose.
  std::string videos(const std::string& name) const { return dir.str("videos/" + name); }
};

// Entries of a folder (names), sorted, leaving out the folder that holds the
// stamps of derived files.
Strings entries(const fs::path& folder) {
  Strings out;
  // With an error code the iterator of a folder that cannot be opened is simply at its end, so a
  // missing folder gives an empty list instead of an exception. An expected `Strings{}` therefore
  // means "no files", whether or not the folder was made.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().filename() != ".sources") out.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted before they are compared with a fixed
  // list. Hidden temporary files other than `.sources` stay in the list, so one left behind fails
  // the comparison.
  std::sort(out.begin(), out.end());
  return out;
}

// ---- probes ---------------------------------------------------------------------

TEST(MediaProbes, RealFiles) {
  const auto& f = fixtures();
  // The audio duration is compared exactly, while the video's may be off by a tenth of a second.
  expect_ok(call("get_duration", {{"path", f.audio}}), "{\"duration\":2.0}", "audio duration");
  auto video = call("get_duration", {{"path", f.video}});
  ASSERT_TRUE(video.ok) << video.payload;
  EXPECT_NEAR(nlohmann::json::parse(video.payload)["duration"].get<double>(), 2.0, 0.1);

  expect_ok(call("get_asset_dimensions", {{"path", f.video}}), "{\"x\":320.0,\"y\":240.0}", "video");
  // The same answer is expected from two routes: png, jpg, bmp and webp extensions go to the
  // image-header reader, while gif is not in that table and is measured by ffprobe.
  for (const auto& p : {f.png, f.jpg, f.bmp, f.webp, f.webp_lossless, f.gif})
    expect_ok(call("get_asset_dimensions", {{"path", p}}), "{\"x\":33.0,\"y\":17.0}", p);

  // Upper-case picture extensions go to the image-header reader too.
  TempDir t;
  fs::copy_file(f.png, t.path() / "UPPER.PNG");
  fs::copy_file(f.jpg, t.path() / "mixed.Jpeg");
  expect_ok(call("get_asset_dimensions", {{"path", t.str("UPPER.PNG")}}), "{\"x\":33.0,\"y\":17.0}");
  expect_ok(call("get_asset_dimensions", {{"path", t.str("mixed.Jpeg")}}), "{\"x\":33.0,\"y\":17.0}");

  // ffprobe selects stream v:0 and prints nothing when there is none. Splitting the empty text
  // gives one piece, fewer than the two needed, hence the "unknown" text rather than a parse
  // error.
  expect_error(call("get_asset_dimensions", {{"path", f.audio}}),
               "Não foi possível determinar as dimensões do vídeo", "audio has no video stream");
  // A missing file passes the input check, so ffprobe does run; it prints no number and the empty
  // text fails to parse.
  expect_error(call("get_duration", {{"path", t.str("missing.mp4")}}), "Failed to parse duration");
  expect_error(call("get_asset_dimensions", {{"path", t.str("missing.mp4")}}),
               "Não foi possível determinar as dimensões do vídeo");
  // With a picture extension the file is opened by the image-header reader, so the answer carries
  // the system's own error text instead of the general one for videos.
  expect_error(call("get_asset_dimensions", {{"path", t.str("missing.png")}}),
               std::string("Erro ao ler imagem: ") + kMissing);
  // The extension alone picks the reader: a .webp name sends this plain text to the WebP reader,
  // which rejects its first bytes.
  write_file(t.path() / "fake.webp", "not a picture at all");
  expect_error(call("get_asset_dimensions", {{"path", t.str("fake.webp")}}),
               "Erro ao ler imagem: not a WebP file (bad RIFF signature)");
}

TEST(MediaProbes, DurationReadsFfprobeOutput) {
  StandIns s;
  // The whole trimmed output has to be one number. Spaces and the final newline around "  3 \n"
  // are dropped, but the newline inside "1.5\n2.5\n" remains and makes the parse fail, so two
  // durations are refused rather than the first one taken.
  struct Case {
    const char* out;
    Outcome expected;
  } cases[] = {
      {"12.5\\n", Outcome::raw_json("{\"duration\":12.5}")},
      {"  3 \\n", Outcome::raw_json("{\"duration\":3.0}")},
      {"1e21", Outcome::raw_json("{\"duration\":1e21}")},
      {"N/A\\n", Outcome::error("Failed to parse duration")},
      {"", Outcome::error("Failed to parse duration")},
      {"1.5\\n2.5\\n", Outcome::error("Failed to parse duration")},
  };
  for (const auto& c : cases) {
    // Each script exits with 1 although some print a valid number: get_duration looks at standard
    // output and not at the exit status, so 12.5 is still answered. The doubled backslash in the
    // table leaves `\n` for the shell's printf to turn into a newline.
    s.add("ffprobe", std::string("printf '") + c.out + "'; exit 1");
    auto o = call("get_duration", {{"path", "/media/a b.mp4"}});
    EXPECT_EQ(o.ok, c.expected.ok) << c.out;
    EXPECT_EQ(o.payload, c.expected.payload) << c.out;
  }
  // Read after the loop, so these are the arguments of the last run. The path with a space comes
  // through as one argument, since no shell splits it.
  EXPECT_EQ(s.args("ffprobe"), (Strings{"-v", "error", "-show_entries", "format=duration", "-of",
                                        "default=noprint_wrappers=1:nokey=1", "/media/a b.mp4"}));
}

TEST(MediaProbes, DimensionsReadFfprobeOutput) {
  StandIns s;
  const std::string unknown = "Não foi possível determinar as dimensões do vídeo";
  // Rows follow the order of checks in get_asset_dimensions: split at commas, parse the width,
  // parse the height, refuse zero. "1920" gives one piece and is "unknown", whereas "1920," gives
  // two, the second empty, and is a height parse error. A third piece such as "extra" is not
  // looked at.
  struct Case {
    const char* out;
    Outcome expected;
  } cases[] = {
      {"1920,1080\\n", Outcome::raw_json("{\"x\":1920.0,\"y\":1080.0}")},
      {"1920,1080,extra\\n", Outcome::raw_json("{\"x\":1920.0,\"y\":1080.0}")},
      {"640.5,480", Outcome::raw_json("{\"x\":640.5,\"y\":480.0}")},
      {"1920,abc", Outcome::error("Erro ao parsear height: invalid float literal")},
      {"x,1080", Outcome::error("Erro ao parsear width: invalid float literal")},
      {",1080", Outcome::error("Erro ao parsear width: cannot parse float from empty string")},
      {"1920,", Outcome::error("Erro ao parsear height: cannot parse float from empty string")},
      {"0,1080", Outcome::error(unknown)},
      {"1920,0.0", Outcome::error(unknown)},
      {"1920", Outcome::error(unknown)},
      {"", Outcome::error(unknown)},
  };
  for (const auto& c : cases) {
    s.add("ffprobe", std::string("printf '") + c.out + "'");
    auto o = call("get_asset_dimensions", {{"path", "/media/clip.mkv"}});
    EXPECT_EQ(o.ok, c.expected.ok) << c.out;
    EXPECT_EQ(o.payload, c.expected.payload) << c.out;
  }
  EXPECT_EQ(s.args("ffprobe"), (Strings{"-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=width,height", "-of", "csv=p=0", "/media/clip.mkv"}));

  // Which files go to ffprobe and which are refused before anything runs.
  s.add("ffprobe", "printf '5,6'");
  // What matters is whether the name has an extension, not whether it is a known one. "/m/name."
  // has an empty extension and goes on to ffprobe, while a leading dot alone, as in "/m/.hidden",
  // does not start one. None of these paths needs to exist, because the tool is scripted.
  struct Route {
    const char* path;
    bool ffprobe;
  } routes[] = {{"/m/name.", true},     {"/m/anim.gif", true},  {"/m/scan.tiff", true},
                {"/m/noext", false},    {"/m/.hidden", false},  {"/m/dir.d/", true}};
  for (const auto& r : routes) {
    // Clears the arguments kept from the previous route; otherwise a refused path would still seem
    // to have reached ffprobe.
    s.forget("ffprobe");
    auto o = call("get_asset_dimensions", {{"path", r.path}});
    EXPECT_EQ(s.args("ffprobe").has_value(), r.ffprobe) << r.path;
    if (r.ffprobe) expect_ok(o, "{\"x\":5.0,\"y\":6.0}", r.path);
    else expect_error(o, "Arquivo sem extensão válida", r.path);
  }
}

// ---- frame and image grabs ---------------------------------------------------------

TEST(MediaGrabs, VideoAndPreviewFramesOfARealVideo) {
  const auto& f = fixtures();
  auto frame = call("get_video_frame", {{"path", f.video}, {"timeMs", 1000.0}});
  std::string jpeg = data_url_bytes(frame, "data:image/jpeg;base64,");
  // The plain grab adds no scale filter, so the JPEG keeps the video's own 320x240.
  EXPECT_EQ(picture_size(jpeg, media::ImageFormat::Jpeg), std::make_pair(320u, 240u));

  auto preview = call("get_preview_frame", {{"path", f.video}, {"timeMs", 500.0}, {"width", 160}});
  jpeg = data_url_bytes(preview, "data:image/jpeg;base64,");
  // Width 160 becomes `scale=160:-1`, where ffmpeg derives the height from the aspect ratio: 240 *
  // 160 / 320 = 120.
  EXPECT_EQ(picture_size(jpeg, media::ImageFormat::Jpeg), std::make_pair(160u, 120u));

  TempDir t;
  // Ten seconds into a two-second video no frame is left to write. Standard output stays empty,
  // and that emptiness is what get_video_frame turns into its error.
  expect_error(call("get_video_frame", {{"path", f.video}, {"timeMs", 10000.0}}),
               "Unable to read the video frame", "past the end");
  expect_error(call("get_video_frame", {{"path", t.str("missing.mp4")}, {"timeMs", 0}}),
               "Unable to read the video frame", "missing file");
  expect_error(call("get_video_frame", {{"path", f.audio}, {"timeMs", 0}}), "Unable to read the video frame",
               "no video");
  expect_error(call("get_preview_frame", {{"path", f.video}, {"timeMs", 10000.0}}),
               "Unable to read the preview frame", "past the end");
}

TEST(MediaGrabs, FrameArgumentsAndSeekTimes) {
  TempDir t;
  const std::string clip = (t.path() / "clip.mp4").string();
  // The content does not matter to a scripted ffmpeg, but the file has to exist: both grabs answer
  // their error before starting ffmpeg when the path is not there.
  write_file(clip, "");
  StandIns s;
  // "abc" is YWJj in base64, so the expected answer shows that the tool's output is passed on byte
  // for byte.
  s.add("ffmpeg", "printf 'abc'");
  // The seek starts the decoder a quarter second early; the filters keep the
  // last frame that starts by the instant (a millisecond of slack, never
  // before the start) and end there.
  struct Case {
    // Times are in milliseconds, the expected texts in seconds. 1234 gives 1.234 + 0.001 = 1.235
    // for the filter and 1.235 - 0.25 = 0.985 for the seek. 40 gives 0.041, and its seek would be
    // negative, so it is held at zero. -500 is raised to zero before the slack is added, hence
    // 0.001 and not a negative instant.
    double ms;
    const char* seek;
    const char* instant;
  } cases[] = {{0, "0.000000", "0.001000"},        {1234, "0.985000", "1.235000"},
               {40, "0.000000", "0.041000"},       {1999.9999, "1.751000", "2.001000"},
               {-500, "0.000000", "0.001000"},    {12.3456, "0.000000", "0.013346"},
               {99.99999999999, "0.000000", "0.101000"}};
  for (const auto& c : cases) {
    expect_ok(call("get_video_frame", {{"path", clip}, {"timeMs", c.ms}}),
              "\"data:image/jpeg;base64,YWJj\"", c.instant);
    // The order is part of the check: `-ss` stands before `-i` so that it seeks in the input, and
    // the output target comes last.
    EXPECT_EQ(s.args("ffmpeg"),
              (Strings{"-ss", c.seek, "-noaccurate_seek", "-copyts", "-start_at_zero", "-i", clip, "-frames:v", "1",
                       "-vf", std::string("fps=fps=1000000:start_time=") + c.instant + ":round=down,trim=end_frame=1", "-f",
                       "image2", "-vcodec", "mjpeg", "pipe:1"}));
  }
  // A missing width and a null one both mean 320. At 2500 ms the instant is 2.501 and the seek
  // 2.251.
  struct Preview {
    nlohmann::json args;
    const char* scale;
  } previews[] = {
      {{{"path", clip}, {"timeMs", 2500}}, "scale=320:-1"},
      {{{"path", clip}, {"timeMs", 2500}, {"width", nullptr}}, "scale=320:-1"},
      {{{"path", clip}, {"timeMs", 2500}, {"width", 640}}, "scale=640:-1"},
  };
  for (const auto& p : previews) {
    expect_ok(call("get_preview_frame", p.args), "\"data:image/jpeg;base64,YWJj\"", p.scale);
    // The scale filter follows `trim`, so only the one chosen frame is resized, and the quality
    // option stands with the encoder's arguments before the output.
    EXPECT_EQ(s.args("ffmpeg"),
              (Strings{"-ss", "2.251000", "-noaccurate_seek", "-copyts", "-start_at_zero", "-i", clip, "-frames:v",
                       "1", "-vf", std::string("fps=fps=1000000:start_time=2.501000:round=down,trim=end_frame=1,") + p.scale, "-f",
                       "image2", "-vcodec", "mjpeg", "-q:v", "5", "pipe:1"}));
  }
  // Whatever a failing ffmpeg wrote is answered as the picture.
  s.add("ffmpeg", "printf 'xy'; exit 1");
  expect_ok(call("get_video_frame", {{"path", clip}, {"timeMs", 0}}), "\"data:image/jpeg;base64,eHk=\"");
}

// The grey level of a grabbed JPEG (its first pixel), read back by ffmpeg.
int grabbed_grey(const Outcome& o) {
  std::string jpeg = data_url_bytes(o, "data:image/jpeg;base64,");
  TempDir t;
  write_file(t.path() / "f.jpg", jpeg);
  // Raw grey output holds one byte per pixel and no header, so byte 0 is the top left pixel.
  auto r = platform::run_blocking("ffmpeg", {"-v", "error", "-i", t.str("f.jpg"), "-frames:v", "1", "-f", "rawvideo",
                                             "-pix_fmt", "gray", "pipe:1"});
  EXPECT_TRUE(r.success() && !r.out.empty()) << r.err;
  // The cast keeps levels above 127 from turning negative where char is signed. -1 marks a failed
  // read and lies outside the range of grey levels.
  return r.out.empty() ? -1 : static_cast<unsigned char>(r.out[0]);
}

TEST(MediaGrabs, AGrabShowsTheFrameOnDisplayAtTheInstant) {
  // 2 s at 24 fps, keyframes every half second, B-frames: frame n is the
  // solid grey of luma 20 + 4n, which the (full-range) JPEG carries as
  // (luma - 16) * 255 / 219.
  TempDir t;
  const std::string clip = t.str("grey24.mp4");
  // The luma runs from 20 for frame 0 to 20 + 4 * 47 = 208 for frame 47, the last of 2 s at 24
  // fps, so each frame has a grey of its own. `-g 12` sets the half-second keyframes and `-bf 2`
  // allows B-frames, which make decoding order differ from display order.
  testing::make_with_ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x48:r=24:d=2,geq=lum='20+N*4':cb=128:cr=128",
                             "-c:v", "libx264", "-preset", "ultrafast", "-bf", "2", "-g", "12", "-pix_fmt",
                             "yuv420p", clip});
  // Undoes the two conversions. Frame 3 has luma 32, which the JPEG shows as about 19; 19 * 219 /
  // 255 + 16 - 20 = 12.3, and a quarter of that rounds to 3. Neighbouring frames lie about 4.7
  // grey levels apart, so rounding absorbs a coding error of up to about two levels.
  auto frame_of = [](int grey) { return static_cast<int>(std::lround((grey * 219.0 / 255.0 + 16 - 20) / 4)); };
  struct Case {
    double ms;
    int frame;
  } cases[] = {
      {0, 0},
      {100, 2},                   // 0.1 s lies within frame 2 (0.083 … 0.125 s)
      {125, 3},                   // on frame 3's time
      {124.99999999999, 3},       // the same instant, as floating point may reckon it
      {1000.0 * 5 / 24, 5},       // on frame 5's time (a third of a millisecond)
      {1000.0 * 31 / 30, 24},     // 30 fps instant 31: 1.033 s, within frame 24 (1.0 … 1.042 s)
      {490, 11},                  // just before a keyframe
      {500, 12},
      {1990, 47},                 // within the last frame's time
      {-500, 0},                  // before the start: the first frame
  };
  for (const auto& c : cases) {
    auto o = call("get_video_frame", {{"path", clip}, {"timeMs", c.ms}});
    // ASSERT stops here on an error answer, whose payload grabbed_grey could not parse; it also
    // names the instant that failed.
    ASSERT_TRUE(o.ok) << c.ms << ": " << o.payload;
    EXPECT_EQ(frame_of(grabbed_grey(o)), c.frame) << c.ms << " ms";
  }
  expect_error(call("get_video_frame", {{"path", clip}, {"timeMs", 2100.0}}), "Unable to read the video frame",
               "past the end");
}

TEST(MediaGrabs, AMissingFileIsAnsweredWithoutAnFfmpegRun) {
  TempDir t;
  // An absolute path to nothing: it passes the check on the form of the path, so the refusal comes
  // from the separate test that the file exists.
  const std::string gone = (t.path() / "gone.mp4").string();
  StandIns s;
  s.add("ffmpeg", "printf 'abc'");
  expect_error(call("get_video_frame", {{"path", gone}, {"timeMs", 0}}), "Unable to read the video frame");
  expect_error(call("get_preview_frame", {{"path", gone}, {"timeMs", 0}}), "Unable to read the preview frame");
  // nullopt means that the script was not run at all, as opposed to being run with an empty
  // argument list.
  EXPECT_EQ(s.args("ffmpeg"), std::nullopt);
}

TEST(MediaGrabs, ImageData) {
  const auto& f = fixtures();
  TempDir t;
  fs::copy_file(f.png, t.path() / "SHOT.PNG");
  fs::copy_file(f.webp, t.path() / "pic.webp");
  write_file(t.path() / "empty.jpg", "");
  // The type in the answer follows the last four characters of the lower-cased path: SHOT.PNG is
  // image/png, and any other ending, .webp included, is sent as image/jpeg. The bytes are the
  // file's own in each case, without conversion.
  struct Case {
    std::string path;
    std::string prefix;
    std::string bytes;
  } cases[] = {
      {f.png, "data:image/png;base64,", read_file_or_empty(f.png)},
      {t.str("SHOT.PNG"), "data:image/png;base64,", read_file_or_empty(f.png)},
      {f.jpg, "data:image/jpeg;base64,", read_file_or_empty(f.jpg)},
      {t.str("pic.webp"), "data:image/jpeg;base64,", read_file_or_empty(f.webp)},
      {t.str("empty.jpg"), "data:image/jpeg;base64,", ""},
  };
  for (const auto& c : cases) {
    auto o = call("get_image_data", {{"path", c.path}});
    EXPECT_EQ(data_url_bytes(o, c.prefix), c.bytes) << c.path;
  }
  expect_ok(call("get_image_data", {{"path", t.str("empty.jpg")}}), "\"data:image/jpeg;base64,\"");
  expect_error(call("get_image_data", {{"path", t.str("missing.png")}}), kMissing);
  // A folder is answered with the system's error 21 from reading it, not with an empty picture.
  expect_error(call("get_image_data", {{"path", t.str()}}), "Is a directory (os error 21)");
}

// ---- tools missing, unsafe paths ------------------------------------------------------

TEST(MediaTools, FfmpegAndFfprobeMissingFromThePath) {
  TempDir empty;
  // The project is set up before PATH is changed, so its fixture video is a real one when the
  // tools go missing.
  Project p;
  ScopedEnv path("PATH", empty.str());
  std::string os = kMissing;
  // The same failed start is worded differently by command: some answer the system's text alone
  // and others put their own words before it. extract_audio has no prefix for a failed start,
  // though it has one for a failed run.
  struct Case {
    const char* name;
    nlohmann::json args;
    std::string text;
  } cases[] = {
      {"get_duration", {{"path", fixtures().video}}, os},
      {"get_asset_dimensions", {{"path", fixtures().video}}, "Erro ao executar ffprobe: " + os},
      {"get_video_frame", {{"path", fixtures().video}, {"timeMs", 0}}, "Erro ao executar ffmpeg: " + os},
      {"get_preview_frame", {{"path", fixtures().video}, {"timeMs", 0}}, "Erro ao executar ffmpeg: " + os},
      {"generate_thumbnail", {{"projectPath", p.path}, {"fileName", "clip.mp4"}, {"timeSeconds", 1}},
       "Failed to run ffmpeg: " + os},
      {"extract_audio", {{"projectPath", p.path}, {"fileName", "clip.mp4"}}, os},
      {"get_waveform_data", {{"path", fixtures().audio}, {"samples", 200}}, os},
  };
  for (const auto& c : cases) expect_error(call(c.name, c.args), c.text, c.name);
  // Nothing was put in place by the failed derived-file runs.
  EXPECT_EQ(entries(p.dir.path() / "thumbnails"), Strings{});
  // Both folders exist by now, since they are created before ffmpeg is started; they must hold
  // neither an output nor a temporary file.
  EXPECT_EQ(entries(p.dir.path() / "extracted_audios"), Strings{});
  // Pictures never need ffprobe.
  expect_ok(call("get_asset_dimensions", {{"path", fixtures().png}}), "{\"x\":33.0,\"y\":17.0}");
}

TEST(MediaTools, PathsThatAreNotAbsoluteNeverReachTheTools) {
  StandIns s;
  // The scripts print output that would make a believable answer. If a path got past the check,
  // the command would succeed, or return something other than "[]", and the comparison would show
  // it.
  s.add("ffmpeg", "printf 'abcd'");
  s.add("ffprobe", "printf '1,2'");
  for (const std::string& path : Strings{"-version", "http://127.0.0.1/x.mp4", "concat:/a.mp4|/b.mp4", "relative.mp4",
                                 "", "file:/etc/passwd.mp4", "./clip.mp4"}) {
    // For the dimensions "x.mp4" is appended, so that the path has an extension. Without it, "" or
    // "-version" would be refused for lacking one, and the check for an absolute path would not be
    // reached.
    struct Case {
      const char* name;
      nlohmann::json args;
      Outcome expected;
    } cases[] = {
        {"get_duration", {{"path", path}}, Outcome::error("Failed to parse duration")},
        {"get_asset_dimensions", {{"path", path + "x.mp4"}},
         Outcome::error("Não foi possível determinar as dimensões do vídeo")},
        {"get_video_frame", {{"path", path}, {"timeMs", 0}}, Outcome::error("Unable to read the video frame")},
        {"get_preview_frame", {{"path", path}, {"timeMs", 0}}, Outcome::error("Unable to read the preview frame")},
        {"get_waveform_data", {{"path", path}, {"samples", 10}}, Outcome::raw_json("[]")},
    };
    for (const auto& c : cases) {
      auto o = call(c.name, c.args);
      EXPECT_EQ(o.ok, c.expected.ok) << c.name << " " << path;
      EXPECT_EQ(o.payload, c.expected.payload) << c.name << " " << path;
    }
  }
  // A path with a NUL byte is refused before any command runs.
  const std::string nul_path("/media/a\0b.mp4", 14);
  // The explicit length of 14 keeps what follows the NUL: 8 bytes, the NUL itself, then 5 more.
  // One argument object serves all five commands, so some are given keys they have no use for.
  for (const char* name : {"get_duration", "get_asset_dimensions", "get_video_frame", "get_preview_frame",
                           "get_waveform_data"}) {
    expect_error(call(name, {{"path", nul_path}, {"timeMs", 0}, {"samples", 10}}),
                 "Invalid path: it contains a NUL byte", name);
  }
  EXPECT_FALSE(s.args("ffmpeg").has_value());
  EXPECT_FALSE(s.args("ffprobe").has_value());

  // The derived-file commands: a project path that is not absolute.
  TempDir cwd;
  // The working folder is moved to an empty one, so that a folder made relative to it by mistake
  // would show up there. It is put back before `cwd` is destroyed at the end of the test.
  auto old = fs::current_path();
  fs::current_path(cwd.path());
  // The source path is checked before the output folder is created, which is why the refusal
  // leaves no trace on disk.
  expect_error(call("generate_thumbnail", {{"projectPath", "proj"}, {"fileName", "clip.mp4"}, {"timeSeconds", 1}}),
               "proj/videos/clip.mp4: the path is not absolute");
  expect_error(call("extract_audio", {{"projectPath", "-proj"}, {"fileName", "clip.mp4"}}),
               "Error extracting audio: -proj/videos/clip.mp4: the path is not absolute");
  fs::current_path(old);
  EXPECT_EQ(entries(cwd.path()), Strings{});  // no folder made relative to the working folder
  EXPECT_FALSE(s.args("ffmpeg").has_value());
}

TEST(MediaTools, PipesAndDevicesNeverReachTheToolsNorAreReadWhole) {
  StandIns s;
  s.add("ffmpeg", "printf 'abcd'");
  s.add("ffprobe", "printf '1,2'");
  TempDir t;
  // The names choose the route: .mp4 leads to the checks before ffmpeg and ffprobe, .png to the
  // image-header reader. Opening a pipe that has no writer can block, so a refusal has to come
  // before any open that would wait.
  rm::testing::IdlePipe pipe(t.str("pipe.mp4"));
  rm::testing::IdlePipe picture(t.str("pipe.png"));
  fs::create_directory(t.path() / "folder.mp4");
  // A link with an ordinary name to a device that yields zeros without end: the check has to judge
  // what the link points to, not the link.
  fs::create_symlink("/dev/zero", t.path() / "zero.mp4");
  for (const std::string& path : Strings{pipe.path(), t.str("folder.mp4"), t.str("zero.mp4")}) {
    struct Case {
      const char* name;
      nlohmann::json args;
      Outcome expected;
    } cases[] = {
        {"get_duration", {{"path", path}}, Outcome::error("Failed to parse duration")},
        {"get_asset_dimensions", {{"path", path}}, Outcome::error("Não foi possível determinar as dimensões do vídeo")},
        {"get_video_frame", {{"path", path}, {"timeMs", 0}}, Outcome::error("Unable to read the video frame")},
        {"get_preview_frame", {{"path", path}, {"timeMs", 0}}, Outcome::error("Unable to read the preview frame")},
        {"get_waveform_data", {{"path", path}, {"samples", 10}}, Outcome::raw_json("[]")},
    };
    for (const auto& c : cases) {
      auto o = call(c.name, c.args);
      EXPECT_EQ(o.ok, c.expected.ok) << c.name << " " << path;
      EXPECT_EQ(o.payload, c.expected.payload) << c.name << " " << path;
    }
  }
  EXPECT_FALSE(s.args("ffmpeg").has_value());
  EXPECT_FALSE(s.args("ffprobe").has_value());

  // Files read by the back end itself.
  const std::string invalid = "Invalid argument (os error 22)";
  // These two commands read files themselves, without a tool, and answer a pipe or device with the
  // system's "Invalid argument" instead of waiting or reading on.
  expect_error(call("get_image_data", {{"path", picture.path()}}), invalid);
  expect_error(call("get_image_data", {{"path", "/dev/zero"}}), invalid);
  expect_error(call("get_asset_dimensions", {{"path", picture.path()}}), "Erro ao ler imagem: " + invalid);

  // Derived files of a source that is a pipe.
  Project p;
  // The copied video is removed first because the pipe takes over its name.
  fs::remove(p.videos("clip.mp4"));
  rm::testing::IdlePipe source(p.videos("clip.mp4"));
  // The derived-file commands check only the form of the source path at first. This refusal comes
  // later, from make_derived, before it makes a temporary name or starts ffmpeg.
  expect_error(call("generate_thumbnail", {{"projectPath", p.path}, {"fileName", "clip.mp4"}, {"timeSeconds", 1}}),
               p.videos("clip.mp4") + ": not a regular file");
  expect_error(call("extract_audio", {{"projectPath", p.path}, {"fileName", "clip.mp4"}}),
               "Error extracting audio: " + p.videos("clip.mp4") + ": not a regular file");
  EXPECT_FALSE(s.args("ffmpeg").has_value());
  // One sum covers all three pipes, as none of them may have kept anything waiting.
  EXPECT_EQ(pipe.released() + picture.released() + source.released(), 0) << "something waited on a pipe";
}

TEST(MediaDerived, NamesNearTheLongestAllowedAreWrittenThroughShortTemporaryNames) {
  // 80 Japanese characters: 240 bytes, 244 with the extension.
  std::string title;
  // Three bytes each. The thumbnail's name adds "-1.png" to the 244 bytes of the file name, for
  // 250 in all, and common Linux file systems allow 255. A temporary name formed by lengthening
  // that one would not fit, so it has to be independent of the output's name.
  for (int i = 0; i < 80; ++i) title += "\xE5\x8B\x95";  // 動
  const std::string file = title + ".mp4";
  Project p;
  fs::copy_file(fixtures().video, p.videos(file));
  auto thumb = call("generate_thumbnail", {{"projectPath", p.path}, {"fileName", file}, {"timeSeconds", 1}});
  expect_ok(thumb, nlohmann::json(p.dir.str("thumbnails/" + file + "-1.png")).dump());
  expect_ok(call("extract_audio", {{"projectPath", p.path}, {"fileName", file}}), nlohmann::json(title + ".mp3").dump());
  EXPECT_EQ(entries(p.dir.path() / "thumbnails"), Strings{file + "-1.png"});
  EXPECT_EQ(entries(p.dir.path() / "extracted_audios"), Strings{title + ".mp3"});
}

TEST(MediaDerived, TemporaryFilesOfKilledRunsAreRemovedWhenTheFolderIsNextWritten) {
  StandIns s;
  // Loops over its arguments to find the last one, which is where ffmpeg's output path stands, and
  // writes there.
  s.add("ffmpeg", "for a; do last=$a; done; printf 'OUT' > \"$last\"");
  Project p;
  // A child that exits at once and is waited for supplies the number of a process that is no
  // longer running. It leaves through _exit, so that it runs no test code or exit handlers of the
  // parent.
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  int status;
  ::waitpid(dead, &status, 0);
  // The process number inside the name tells the two files apart: one belongs to the ended child
  // and must go, the other to this running process and must stay, since a run in progress could
  // still be writing it.
  const std::string stale = ".reelmint-" + std::to_string(dead) + "-1.part";
  const std::string own = ".reelmint-" + std::to_string(::getpid()) + "-99999.part.png";
  for (const char* folder : {"thumbnails", "extracted_audios"}) {
    fs::create_directories(p.dir.path() / folder);
    write_file(p.dir.path() / folder / (stale + ".png"), "half");
    write_file(p.dir.path() / folder / own, "in use");
  }
  ASSERT_TRUE(call("generate_thumbnail", {{"projectPath", p.path}, {"fileName", "clip.mp4"}, {"timeSeconds", 1}}).ok);
  ASSERT_TRUE(call("extract_audio", {{"projectPath", p.path}, {"fileName", "clip.mp4"}}).ok);
  // The kept file comes first because '.' sorts before letters. The stale one is gone from both
  // folders after a single successful call for each.
  EXPECT_EQ(entries(p.dir.path() / "thumbnails"), (Strings{own, "clip.mp4-1.png"}));
  EXPECT_EQ(entries(p.dir.path() / "extracted_audios"), (Strings{own, "clip.mp3"}));
}

// ---- thumbnails -------------------------------------------------------------------------

TEST(MediaThumbnails, RealRunThenCacheHit) {
  Project p;
  auto o = call("generate_thumbnail", {{"projectPath", p.path}, {"fileName", "clip.mp4"}, {"timeSeconds", 1}});
  // The output's name is the full source name, a hyphen, the time and .png, so clip.mp4 and
  // clip.mov do not share thumbnails, and neither do two times in one video.
  std::string expected = p.dir.str("thumbnails/clip.mp4-1.png");
  expect_ok(o, nlohmann::json(expected).dump());
  EXPECT_EQ(picture_size(read_file_or_empty(expected), media::ImageFormat::Png), std::make_pair(320u, 240u));
  EXPECT_EQ(entries(p.dir.path() / "thumbnails"), Strings{"clip.mp4-1.png"});

  // A second call answers the same path without running ffmpeg (none on PATH).
  TempDir empty;
  // With no ffmpeg to be found a new run could only fail, so a success here proves that the
  // existing file was answered.
  ScopedEnv no_tools("PATH", empty.str());
  expect_ok(call("generate_thumbnail", {{"projectPath", p.path}, {"fileName", "clip.mp4"}, {"timeSeconds", 1}}),
            nlohmann::json(expected).dump());
}

TEST(MediaThumbnails, PastTheEndIsAFailureNotACacheEntry) {
  Project p;
  nlohmann::json args = {{"projectPath", p.path}, {"fileName", "clip.mp4"}, {"timeSeconds", 10}};
  // The second attempt matters: an empty or partial file left by the first would be found in the
  // folder and answered as a success.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto o = call("generate_thumbnail", args);
    EXPECT_FALSE(o.ok) << o.payload;
    EXPECT_NE(o.payload.find("Output file is empty"), std::string::npos) << o.payload;
    EXPECT_EQ(entries(p.dir.path() / "thumbnails"), Strings{});
  }
}

TEST(MediaThumbnails, ArgumentsNamesAndTemporaryFile) {
  StandIns s;
  // Writes the image to its last argument, like ffmpeg.
  s.add("ffmpeg", "for a; do last=$a; done; printf 'PNG' > \"$last\"");
  // The project has no `videos` folder at all. make_derived does not refuse an absent source; it
  // leaves the report to the tool, and this script succeeds without reading any input.
  TempDir project;
  std::string proj = project.str() + "/";  // a trailing "/" joins the same way
  struct Case {
    double t;
    // The time is written in plain digits without an exponent, so 1e21 and 1e-7 are spelled out. A
    // negative time keeps its sign after the separating hyphen, which gives "clip.mp4--3.png".
    const char* name;
  } cases[] = {{2, "clip.mp4-2.png"}, {2.5, "clip.mp4-2.5.png"}, {0.5, "clip.mp4-0.5.png"},
               {1.25, "clip.mp4-1.25.png"}, {1e21, "clip.mp4-1000000000000000000000.png"},
               {1e-7, "clip.mp4-0.0000001.png"}, {-3, "clip.mp4--3.png"}};
  for (const auto& c : cases) {
    auto o = call("generate_thumbnail", {{"projectPath", proj}, {"fileName", "clip.mp4"}, {"timeSeconds", c.t}});
    expect_ok(o, nlohmann::json(project.str("thumbnails/") + c.name).dump(), c.name);
    auto args = s.args("ffmpeg");
    ASSERT_TRUE(args.has_value());
    // ASSERT, because the slice of nine arguments and the use of the last one below rely on this
    // count.
    ASSERT_EQ(args->size(), 10u);
    // Cuts the time out of the expected name: 9 characters of "clip.mp4-" go at the front and 4 of
    // ".png" at the end. "clip.mp4-2.5.png" has 16, so 16 - 13 = 3 remain, "2.5". The same text
    // must follow `-ss`, so that name and seek agree.
    std::string seek = std::string(c.name).substr(9, std::strlen(c.name) - 13);
    EXPECT_EQ(Strings(args->begin(), args->begin() + 9),
              (Strings{"-ss", seek, "-i", project.str("videos/clip.mp4"), "-frames:v", "1", "-update", "1", "-y"}));
    // Written under another name in the same folder, keeping the extension.
    fs::path temp = args->back();
    EXPECT_EQ(temp.parent_path(), project.path() / "thumbnails");
    EXPECT_NE(temp.filename().string(), c.name);
    EXPECT_EQ(temp.extension(), ".png");
    // The temporary name no longer exists because the finished file was renamed, not copied, to
    // the expected one.
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(read_file_or_empty(project.path() / "thumbnails" / c.name), "PNG");
  }
  EXPECT_EQ(entries(project.path() / "thumbnails").size(), std::size(cases));  // no leftovers
}

TEST(MediaThumbnails, FailedOrInterruptedRunsLeaveNothingBehind) {
  StandIns s;
  Project p;
  nlohmann::json args = {{"projectPath", p.path}, {"fileName", "clip.mp4"}, {"timeSeconds", 1}};
  // The three ways to fail: an error exit, death by a signal, and a clean exit without output. The
  // first two leave a partial file to be deleted; the third is caught only by checking that a
  // non-empty file was written.
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      // Half-written output, then an error exit.
      {"for a; do last=$a; done; printf 'P' > \"$last\"; printf 'boom\\n' >&2; exit 1", "boom"},
      // Half-written output, then killed.
      {"for a; do last=$a; done; printf 'P' > \"$last\"; printf 'killed' >&2; kill -KILL $$", "killed"},
      // Success without any file.
      {"printf 'nothing written' >&2; exit 0", "nothing written"},
  };
  for (const auto& c : cases) {
    s.add("ffmpeg", c.body);
    // The answer is what the tool wrote on standard error, without its final newline, and a
    // thumbnail failure has no prefix before it.
    expect_error(call("generate_thumbnail", args), c.error, c.body);
    EXPECT_EQ(entries(p.dir.path() / "thumbnails"), Strings{}) << c.body;
  }
  // The next good run is not answered from a stale file.
  s.add("ffmpeg", "for a; do last=$a; done; printf 'GOOD' > \"$last\"");
  EXPECT_TRUE(call("generate_thumbnail", args).ok);
  EXPECT_EQ(read_file_or_empty(p.dir.path() / "thumbnails" / "clip.mp4-1.png"), "GOOD");
}

TEST(MediaThumbnails, SameOutputAtOnceRunsOnce) {
  StandIns s;
  std::string runs = s.file("runs");
  // Each run appends one "x", so the length of `runs` is the number of runs. The pause keeps the
  // first run busy while the other calls arrive and wait for the output's lock. `sleep` is given
  // by its full path, so that it is found whatever PATH holds.
  s.add("ffmpeg", "printf 'x' >> '" + runs + "'; /bin/sleep 0.3; for a; do last=$a; done; printf 'PNG' > \"$last\"");
  Project p;
  nlohmann::json args = {{"projectPath", p.path}, {"fileName", "clip.mp4"}, {"timeSeconds", 3}};
  std::vector<std::future<Outcome>> calls;
  // std::launch::async puts each call on its own thread. Without it the library may defer the
  // calls and run them one after another in get(), and nothing would compete for the lock.
  for (int i = 0; i < 4; ++i) calls.push_back(std::async(std::launch::async, [&] { return call("generate_thumbnail", args); }));
  for (auto& c : calls) expect_ok(c.get(), nlohmann::json(p.dir.str("thumbnails/clip.mp4-3.png")).dump());
  // The three waiting calls look for the output again once they hold the lock, find it current by
  // its stamp and answer it without a run.
  EXPECT_EQ(read_file_or_empty(runs), "x");
}

TEST(MediaDerived, FileNameMustBeASingleName) {
  StandIns s;
  s.add("ffmpeg", "exit 0");
  Project p;
  // The list covers empty, the two dot names, separators at the front, inside and at the end, and
  // an embedded NUL, for which the length 3 is given so that the string does not stop at it.
  for (const std::string& name : Strings{"", ".", "..", "a/b.mp4", "../clip.mp4", "/etc/passwd", "videos/",
                                 std::string("a\0b", 3)}) {
    std::string text = "Invalid file name " + platform::debug_quote(name) +
                       ": it must be a single file name, without \"/\"";
    expect_error(call("generate_thumbnail", {{"projectPath", p.path}, {"fileName", name}, {"timeSeconds", 1}}),
                 text, name);
    expect_error(call("extract_audio", {{"projectPath", p.path}, {"fileName", name}}), text, name);
  }
  EXPECT_FALSE(s.args("ffmpeg").has_value());
  // The name is checked before anything else, so neither output folder has been created.
  EXPECT_EQ(entries(p.dir.path()), Strings{"videos"});
}

TEST(MediaDerived, FolderThatCannotBeCreated) {
  TempDir t;
  write_file(t.path() / "file", "");
  // Creating a folder below a regular file fails with ENOTDIR, number 20. The error is answered
  // before ffmpeg is involved, and without extract_audio's usual prefix.
  std::string project = t.str("file");  // a file where the project folder should be
  expect_error(call("generate_thumbnail", {{"projectPath", project}, {"fileName", "clip.mp4"}, {"timeSeconds", 1}}),
               "Not a directory (os error 20)");
  expect_error(call("extract_audio", {{"projectPath", project}, {"fileName", "clip.mp4"}}),
               "Not a directory (os error 20)");
  // Missing parents are created.
  StandIns s;
  s.add("ffmpeg", "for a; do last=$a; done; printf 'x' > \"$last\"");
  std::string deep = t.str("new/project");
  EXPECT_TRUE(call("generate_thumbnail", {{"projectPath", deep}, {"fileName", "c.mp4"}, {"timeSeconds", 1}}).ok);
  EXPECT_TRUE(call("extract_audio", {{"projectPath", deep}, {"fileName", "c.mp4"}}).ok);
  // Both output folders and their parents were made, but no `videos` folder: the commands read
  // from it and do not create it.
  EXPECT_EQ(entries(t.path() / "new" / "project"), (Strings{"extracted_audios", "thumbnails"}));
}

// ---- extracted audio ----------------------------------------------------------------------

TEST(MediaExtractAudio, RealRunSharedNameAndSilentVideo) {
  Project p;
  // The same video under an upper-case extension: the output's name comes from the stem, so the
  // case of the extension plays no part in it.
  fs::copy_file(fixtures().video, p.videos("holiday.MOV"));
  fs::copy_file(fixtures().silent, p.videos("mute.mp4"));
  expect_ok(call("extract_audio", {{"projectPath", p.path}, {"fileName", "holiday.MOV"}}), "\"holiday.mp3\"");
  std::string mp3 = read_file_or_empty(p.dir.path() / "extracted_audios" / "holiday.mp3");
  EXPECT_GT(mp3.size(), 1000u);
  auto d = call("get_duration", {{"path", p.dir.str("extracted_audios/holiday.mp3")}});
  ASSERT_TRUE(d.ok) << d.payload;
  EXPECT_NEAR(nlohmann::json::parse(d.payload)["duration"].get<double>(), 2.0, 0.2);

  // clip.mp4 and clip.mov share clip.mp3: the second call finds the first's sound.
  expect_ok(call("extract_audio", {{"projectPath", p.path}, {"fileName", "clip.mp4"}}), "\"clip.mp3\"");
  {
    // The project holds no clip.mov. make_derived finds clip.mp3 in place and no source to compare
    // it with, so it answers the existing file. The empty PATH shows that no run was needed.
    TempDir empty;
    ScopedEnv no_tools("PATH", empty.str());
    expect_ok(call("extract_audio", {{"projectPath", p.path}, {"fileName", "clip.mov"}}), "\"clip.mp3\"");
  }

  auto o = call("extract_audio", {{"projectPath", p.path}, {"fileName", "mute.mp4"}});
  EXPECT_FALSE(o.ok);
  // rfind with position 0 tests whether the text starts with the prefix; the rest is ffmpeg's own
  // wording, so only a phrase of it is looked for.
  EXPECT_EQ(o.payload.rfind("Error extracting audio: ", 0), 0u) << o.payload;
  EXPECT_NE(o.payload.find("does not contain any stream"), std::string::npos) << o.payload;
  EXPECT_EQ(entries(p.dir.path() / "extracted_audios"), (Strings{"clip.mp3", "holiday.mp3"}));
}

TEST(MediaExtractAudio, ArgumentsNamesAndFailures) {
  StandIns s;
  s.add("ffmpeg", "for a; do last=$a; done; printf 'MP3' > \"$last\"");
  Project p;
  struct Case {
    const char* file;
    // The stem ends at the last dot unless that dot is the first character: ".hidden" stays whole
    // and gives ".hidden.mp3", while "..x" has the stem "." and gives "..mp3".
    const char* name;
  } cases[] = {{"clip.mp4", "clip.mp3"}, {"a.b.mov", "a.b.mp3"}, {".hidden", ".hidden.mp3"},
               {"noext", "noext.mp3"},   {"x.", "x.mp3"},        {"..x", "..mp3"}};
  for (const auto& c : cases) {
    expect_ok(call("extract_audio", {{"projectPath", p.path}, {"fileName", c.file}}), nlohmann::json(c.name).dump(),
              c.file);
    auto args = s.args("ffmpeg");
    ASSERT_TRUE(args.has_value());
    ASSERT_EQ(args->size(), 8u);
    EXPECT_EQ(Strings(args->begin(), args->begin() + 7),
              (Strings{"-i", p.videos(c.file), "-vn", "-acodec", "libmp3lame", "-q:a", "2"}));
    fs::path temp = args->back();
    EXPECT_EQ(temp.parent_path(), p.dir.path() / "extracted_audios");
    EXPECT_EQ(temp.extension(), ".mp3");
    EXPECT_NE(temp.filename().string(), c.name);
    EXPECT_EQ(read_file_or_empty(p.dir.path() / "extracted_audios" / c.name), "MP3");
  }
  EXPECT_EQ(entries(p.dir.path() / "extracted_audios").size(), std::size(cases));

  // The middle case is killed without a word on standard error. This command has no text for that,
  // so the prefix stands alone.
  struct Failure {
    const char* body;
    const char* error;
  } failures[] = {
      {"for a; do last=$a; done; printf 'M' > \"$last\"; printf 'no audio\\n' >&2; exit 1",
       "Error extracting audio: no audio"},
      {"for a; do last=$a; done; printf 'M' > \"$last\"; kill -KILL $$", "Error extracting audio: "},
      {"printf 'done?' >&2", "Error extracting audio: done?"},
  };
  for (const auto& f : failures) {
    s.add("ffmpeg", f.body);
    // fresh.mp4 is used by none of the cases above. A name with an existing mp3 and no source in
    // the project would be answered from that file, and the failing script would not run.
    expect_error(call("extract_audio", {{"projectPath", p.path}, {"fileName", "fresh.mp4"}}), f.error, f.body);
    EXPECT_FALSE(fs::exists(p.dir.path() / "extracted_audios" / "fresh.mp3"));
    EXPECT_EQ(entries(p.dir.path() / "extracted_audios").size(), std::size(cases)) << "a temporary file was left";
  }
}

// ---- derived files of a replaced source ---------------------------------------------------

// The length in seconds of a media file, by ffprobe.
double duration_of(const std::string& path) {
  auto d = call("get_duration", {{"path", path}});
  EXPECT_TRUE(d.ok) << d.payload;
  // -1 on failure makes the caller's comparison fail, where parsing an error text as JSON would
  // throw.
  return d.ok ? nlohmann::json::parse(d.payload)["duration"].get<double>() : -1;
}

// The colour of the middle pixel of a picture file, as "r,g,b" (decoded by ffmpeg).
std::string middle_pixel(const std::string& picture) {
  // `crop=1:1` without a position takes the centre of the picture, and rgb24 output is three bytes
  // for that pixel.
  auto r = platform::run_blocking("ffmpeg", {"-v", "error", "-i", picture, "-vf", "crop=1:1", "-f", "rawvideo",
                                             "-pix_fmt", "rgb24", "-"});
  EXPECT_EQ(r.out.size(), 3u) << r.err;
  if (r.out.size() != 3) return "";
  // Dividing by 64 sorts each channel into four levels, so the small shifts of lossy video coding
  // do not matter: 250 gives 3 and 5 gives 0.
  auto c = [&](int i) { return std::to_string(static_cast<unsigned char>(r.out[i]) / 64); };
  return c(0) + "," + c(1) + "," + c(2);  // in quarters: 3,0,0 is red, 0,0,3 blue
}

// A video of one colour with a sine tone.
void make_video(const fs::path& path, const char* colour, int seconds, int frequency) {
  fs::create_directories(path.parent_path());
  std::string d = std::to_string(seconds);
  // Picture and tone get the same length, so the duration of the extracted sound tells which video
  // it was made from, as the colour does for the thumbnail.
  rm::testing::make_with_ffmpeg({"-f", "lavfi", "-i", std::string("color=c=") + colour + ":s=64x48:r=10:d=" + d,
                                 "-f", "lavfi", "-i", "sine=frequency=" + std::to_string(frequency) + ":duration=" + d,
                                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                 "-shortest", path.string()});
}

TEST(MediaDerived, AReplacedSourceGetsItsOwnSoundAndPictures) {
  TempDir outside;
  make_video(outside.path() / "same.mp4", "red", 3, 440);
  // Kept in a folder of its own because the import takes over the file's name, and this one has to
  // arrive as same.mp4 again.
  make_video(outside.path() / "v2" / "same.mp4", "blue", 6, 880);
  make_video(outside.path() / "other.mp4", "blue", 5, 660);
  struct Case {
    const char* how;
    std::function<void(const Project&)> replace;
    double seconds;
  } cases[] = {
      {"import over the same name",
       [&](const Project& p) {
         expect_ok(call("import_asset", {{"projectPath", p.path}, {"filePath", outside.str("v2/same.mp4")}}),
                   "\"same.mp4\"");
       },
       6},
      {"rename onto a freed name",  // other.mp4 was imported before same.mp4's files were made
       [&](const Project& p) {
         // Renaming keeps a file's modification time, so other.mp4 may be older than the mp3 and
         // png made from same.mp4. Comparing times would take those for current; the size, time
         // and inode recorded in the stamp show that the source is another file.
         expect_ok(call("delete_file", {{"path", p.videos("same.mp4")}}), "null");
         expect_ok(call("rename_file", {{"oldPath", p.videos("other.mp4")}, {"newPath", p.videos("same.mp4")}}),
                   "null");
       },
       5},
  };
  for (const auto& c : cases) {
    Project p;
    ASSERT_TRUE(call("import_asset", {{"projectPath", p.path}, {"filePath", outside.str("other.mp4")}}).ok);
    ASSERT_TRUE(call("import_asset", {{"projectPath", p.path}, {"filePath", outside.str("same.mp4")}}).ok);
    nlohmann::json audio = {{"projectPath", p.path}, {"fileName", "same.mp4"}};
    nlohmann::json thumb = {{"projectPath", p.path}, {"fileName", "same.mp4"}, {"timeSeconds", 1}};
    // Both outputs keep their paths through the replacement, so only their content can show that
    // they were made again.
    const std::string mp3 = p.dir.str("extracted_audios/same.mp3"), png = p.dir.str("thumbnails/same.mp4-1.png");
    expect_ok(call("extract_audio", audio), "\"same.mp3\"", c.how);
    expect_ok(call("generate_thumbnail", thumb), nlohmann::json(png).dump(), c.how);
    EXPECT_NEAR(duration_of(mp3), 3, 0.2) << c.how;
    EXPECT_EQ(middle_pixel(png), "3,0,0") << c.how;

    c.replace(p);
    expect_ok(call("extract_audio", audio), "\"same.mp3\"", c.how);
    expect_ok(call("generate_thumbnail", thumb), nlohmann::json(png).dump(), c.how);
    EXPECT_NEAR(duration_of(mp3), c.seconds, 0.2) << c.how;
    EXPECT_EQ(middle_pixel(png), "0,0,3") << c.how;
    // The new file took the old one's place: still one output per folder, with no temporary file
    // beside it.
    EXPECT_EQ(entries(p.dir.path() / "extracted_audios"), Strings{"same.mp3"}) << c.how;
    EXPECT_EQ(entries(p.dir.path() / "thumbnails"), Strings{"same.mp4-1.png"}) << c.how;

    // Unchanged now: answered from the files, without ffmpeg.
    TempDir empty;
    ScopedEnv no_tools("PATH", empty.str());
    expect_ok(call("extract_audio", audio), "\"same.mp3\"", c.how);
    expect_ok(call("generate_thumbnail", thumb), nlohmann::json(png).dump(), c.how);
  }
}

TEST(MediaDerived, WhenACachedFileIsAnsweredAsItIs) {
  StandIns s;
  s.add("ffmpeg", "for a; do last=$a; done; printf 'NEW' > \"$last\"");
  // A whole hour, so that the order of the two times does not depend on how finely the file system
  // stores them.
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto mp3 = [](const Project& p) { return p.dir.path() / "extracted_audios" / "clip.mp3"; };
  // Makes clip.mp3 carry a stamp that names clip.mov. The existing mp3 has to go first: its stamp
  // names clip.mp4, which is still there, so the call would answer it and leave the stamp as it
  // was.
  auto make_from_mov = [&](const Project& p) {
    write_file(p.videos("clip.mov"), "mov");
    fs::remove(mp3(p));
    expect_ok(call("extract_audio", {{"projectPath", p.path}, {"fileName", "clip.mov"}}), "\"clip.mp3\"");
    // Overwriting the output does not affect its stamp, which describes the source. "OLD" is a
    // marker that survives unless ffmpeg runs again.
    write_file(mp3(p), "OLD");
  };
  // Each case starts from clip.mp3, made from clip.mp4 and then holding "OLD".
  struct Case {
    const char* what;
    std::function<void(const Project&)> change;
    // Whether the second call must run ffmpeg, checked both by the file's content and by the
    // recorded arguments.
    bool remade;
  } cases[] = {
      {"nothing changed", [](const Project&) {}, false},
      {"the source is gone", [](const Project& p) { fs::remove(p.videos("clip.mp4")); }, false},
      {"the source's content changed in place", [](const Project& p) { write_file(p.videos("clip.mp4"), "other"); },
       true},
      {"made from clip.mov, still there (a shared name)", make_from_mov, false},
      {"made from clip.mov, now gone",
       [&](const Project& p) {
         make_from_mov(p);
         fs::remove(p.videos("clip.mov"));
       },
       true},
      // Files made before stamps were kept count while not older than the source.
      {"no stamp, newer than the source",
       [&](const Project& p) {
         // Without the stamp only the modification times are left to decide, so the source is set
         // back by an hour to make the output the newer of the two.
         fs::remove_all(p.dir.path() / "extracted_audios" / ".sources");
         fs::last_write_time(p.videos("clip.mp4"), hour_ago);
       },
       false},
      {"no stamp, older than the source",
       [&](const Project& p) {
         fs::remove_all(p.dir.path() / "extracted_audios" / ".sources");
         fs::last_write_time(mp3(p), hour_ago);
       },
       true},
  };
  for (const auto& c : cases) {
    Project p;
    nlohmann::json args = {{"projectPath", p.path}, {"fileName", "clip.mp4"}};
    expect_ok(call("extract_audio", args), "\"clip.mp3\"", c.what);
    write_file(mp3(p), "OLD");
    c.change(p);
    // Comes after the change, because make_from_mov runs ffmpeg itself and would otherwise be
    // counted as a new run for clip.mp4.
    s.forget("ffmpeg");
    expect_ok(call("extract_audio", args), "\"clip.mp3\"", c.what);
    EXPECT_EQ(read_file_or_empty(mp3(p)), c.remade ? "NEW" : "OLD") << c.what;
    EXPECT_EQ(s.args("ffmpeg").has_value(), c.remade) << c.what;
    // Whatever was decided, the next call finds the file current.
    s.forget("ffmpeg");
    // In the case without a stamp but with a newer output, the call before this one wrote the
    // missing stamp; in the remade cases the run did. Either way no later call has to decide
    // again.
    expect_ok(call("extract_audio", args), "\"clip.mp3\"", c.what);
    EXPECT_FALSE(s.args("ffmpeg").has_value()) << c.what;
  }

  // The file of an earlier source is gone even when making the new one fails.
  Project p;
  nlohmann::json args = {{"projectPath", p.path}, {"fileName", "clip.mp4"}};
  s.add("ffmpeg", "for a; do last=$a; done; printf 'NEW' > \"$last\"");
  expect_ok(call("extract_audio", args), "\"clip.mp3\"");
  // Changes both size and modification time, so the stamp no longer matches and the old mp3 is
  // deleted before the failing run starts.
  write_file(p.videos("clip.mp4"), "replaced");
  s.add("ffmpeg", "printf 'no sound' >&2; exit 1");
  for (int attempt = 0; attempt < 2; ++attempt)
    expect_error(call("extract_audio", args), "Error extracting audio: no sound");
  // Nothing is answered from the earlier sound, even though it was usable until the source
  // changed: after two failures the folder holds no file.
  EXPECT_EQ(entries(p.dir.path() / "extracted_audios"), Strings{});
}

// Runs `body` in a child process with a private mount table, in which a
// tmpfs of one page is mounted over `folder`; the child's exit status is
// answered (77 when the mount could not be made).
int with_full_disk_at(const fs::path& folder, const std::function<int()>& body) {
  // The mount point has to exist before tmpfs can cover it. The folder made here stays empty
  // underneath and is what the parent sees again afterwards.
  fs::create_directories(folder);
  pid_t pid = ::fork();
  if (pid == 0) {
    // unshare gives the child its own mount table, and marking everything private keeps the new
    // mount from spreading to the parent's. These calls need privileges that a test machine may
    // not grant, hence the separate status 77.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4k") != 0)
      ::_exit(77);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal is reported as 128 plus the signal number, as shells do, so it
  // cannot be taken for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(MediaDerived, ADiskFullWhileWritingLeavesNothingAndAnswersTheError) {
  struct Case {
    const char* folder;
    std::function<Outcome(const std::string&)> make;
    std::string prefix;
    std::string made;
  } cases[] = {
      {"extracted_audios", [](const std::string& p) { return media::extract_audio(p, "clip.mp4"); },
       "Error extracting audio: ", "clip.mp3"},
      {"thumbnails", [](const std::string& p) { return media::generate_thumbnail(p, "clip.mp4", 1); }, "",
       "clip.mp4-1.png"},
  };
  for (const auto& c : cases) {
    Project p;
    const fs::path folder = p.dir.path() / c.folder;
    // Placed outside the mounted folder: what is written inside the tmpfs is visible only to the
    // child and disappears with it, while this file can be read by the parent.
    const fs::path report = p.dir.path() / "report";
    int status = with_full_disk_at(folder, [&] {
      Outcome o = c.make(p.path);
      // Listed in the child, while the small file system is still mounted; the parent would see
      // the empty folder below it.
      Strings left = entries(folder);
      // The payload may hold line breaks, so the number of files goes last, after a newline of its
      // own, and is found again from the end of the text.
      write_file(report, std::string(o.ok ? "ok " : "error ") + o.payload + "\n" + std::to_string(left.size()));
      return 0;
    });
    if (status == 77) GTEST_SKIP() << "no private tmpfs can be mounted here";
    ASSERT_EQ(status, 0);
    std::string got = read_file_or_empty(report);
    EXPECT_EQ(got.rfind("error " + c.prefix, 0), 0u) << got;
    EXPECT_NE(got.find("No space left on device"), std::string::npos) << got;
    EXPECT_EQ(got.substr(got.rfind('\n') + 1), "0") << "something was left in the full folder: " << got;
    // ffmpeg's cause in one line, without its banner, naming no temporary file.
    const std::string told = got.substr(0, got.rfind('\n'));
    EXPECT_EQ(told.find('\n'), std::string::npos) << told;
    // make_derived replaces the temporary path in ffmpeg's message by the output's path, so the
    // user does not see a name that is gone by then.
    for (const char* banner : {"ffmpeg version", "configuration:", ".reelmint-"})
      EXPECT_EQ(told.find(banner), std::string::npos) << told;

    // With room again the file is made whole.
    Outcome o = c.make(p.path);
    EXPECT_TRUE(o.ok) << o.payload;
    // This run is in the parent, where the folder is an ordinary one with room. The full length or
    // picture size shows a complete file rather than merely a non-empty one.
    if (c.made.ends_with(".mp3")) EXPECT_NEAR(duration_of((folder / c.made).string()), 2.0, 0.2);
    else EXPECT_EQ(picture_size(read_file_or_empty(folder / c.made), media::ImageFormat::Png),
                   std::make_pair(320u, 240u));
  }
}

// ---- waveform -------------------------------------------------------------------------------

std::string floats(const std::vector<float>& v) {
  std::string out(v.size() * 4, '\0');
  for (size_t i = 0; i < v.size(); ++i) {
    uint32_t bits;
    std::memcpy(&bits, &v[i], 4);
    // Writes the lowest byte first whatever the machine's own byte order, to match the f32le
    // stream that the reducer puts together byte by byte.
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<char>((bits >> (8 * k)) & 0xFF);
  }
  return out;
}

TEST(MediaWaveform, PeaksOfTheDecodedStream) {
  StandIns s;
  std::string raw = s.file("raw.f32");
  s.add("ffmpeg", "exec /bin/cat '" + raw + "'");
  // The script prints whatever `raw` holds at that moment, so each use rewrites the file and then
  // calls the command. /m/a.wav need not exist: a path to nothing passes the input check.
  auto peaks = [&](const std::string& bytes, uint64_t samples) {
    write_file(raw, bytes);
    return call("get_waveform_data", {{"path", "/m/a.wav"}, {"samples", samples}});
  };

  const float nan = std::nanf("");
  // Six values for three peaks make chunks of two: 0.1 and -0.5 give 0.5, 0.25 and NaN give 0.25,
  // -1.0 and 0.75 give 1.0.
  expect_ok(peaks(floats({0.1f, -0.5f, 0.25f, nan, -1.0f, 0.75f}), 3), "[0.5,0.25,1.0]", "pairs, NaN skipped");
  // A peak starts at zero and NaN compares false against it, so a chunk of nothing but NaN is 0.0
  // and not null.
  expect_ok(peaks(floats({nan, nan}), 1), "[0.0]", "only NaN");
  expect_ok(peaks(floats({0.5f, 0.25f}) + "\x01\x02\x03", 2), "[0.5,0.25]", "leftover bytes ignored");
  expect_ok(peaks("\x01\x02\x03", 200), "[]", "fewer than 4 bytes");
  expect_ok(peaks("", 200), "[]", "nothing decoded");
  // 3 / 1000 is 0 in whole numbers and is raised to 1, so each value is its own peak and the
  // answer is shorter than asked.
  expect_ok(peaks(floats({-2.0f, 0.0f, 3.0f}), 1000), "[2.0,0.0,3.0]", "fewer floats than samples");
  EXPECT_EQ(s.args("ffmpeg"), (Strings{"-i", "/m/a.wav", "-ar", "8000", "-ac", "1", "-f", "f32le", "-"}));

  // The chunk size is n / samples rounded down, at least 1, and the peaks are n divided by it,
  // rounded up. 1001 / 200 gives chunks of 5 and 201 peaks; 399 / 200 gives chunks of 1 and 399.
  // So there can be nearly twice as many as asked for.
  struct Count {
    size_t n;
    uint64_t samples;
    size_t peaks;
  } counts[] = {{1000, 200, 200}, {1001, 200, 201}, {150, 200, 150}, {399, 200, 399}, {7, 1, 1}};
  for (const auto& c : counts) {
    std::vector<float> v(c.n);
    for (size_t i = 0; i < c.n; ++i) v[i] = static_cast<float>(i % 7) / 8.0f;
    auto o = peaks(floats(v), c.samples);
    ASSERT_TRUE(o.ok) << o.payload;
    EXPECT_EQ(nlohmann::json::parse(o.payload).size(), c.peaks) << c.n << "/" << c.samples;
  }
  // 1001 floats in chunks of 5: the last peak is of the last float alone.
  std::vector<float> v(1001, 0.125f);
  v[1000] = -0.75f;
  auto o = peaks(floats(v), 200);
  EXPECT_EQ(nlohmann::json::parse(o.payload).back().get<double>(), 0.75);

  // samples 0 is refused with a clear text, and nothing runs.
  s.forget("ffmpeg");
  // The zero is refused before the path is checked or ffmpeg started, since the chunk size is a
  // division by it.
  expect_error(peaks(floats({1.0f}), 0), "Invalid samples: at least 1 peak must be asked for");
  EXPECT_FALSE(s.args("ffmpeg").has_value());
}

// The peak loop alone, without a decoder.
TEST(MediaWaveform, PeakLoopOfRawFloats) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  // Infinity wins its chunk and is written as null, because JSON has no spelling for it. Four
  // values for three peaks make chunks of one and thus four peaks. Zero samples gives "[]" here,
  // where the command answers an error.
  struct Case {
    std::string bytes;
    uint64_t samples;
    const char* peaks;
  } cases[] = {
      {floats({0.1f, -0.5f, 0.25f, nan, -1.0f, 0.75f}), 3, "[0.5,0.25,1.0]"},
      {floats({nan, nan}), 1, "[0.0]"},
      {floats({0.5f, -inf, 0.25f}), 3, "[0.5,null,0.25]"},
      {floats({0.5f, 0.25f}) + "\x01\x02\x03", 2, "[0.5,0.25]"},
      {floats({-2.0f, 0.0f, 3.0f}), 1000, "[2.0,0.0,3.0]"},
      {floats({0.125f, 0.125f, 0.125f, -0.75f}), 3, "[0.125,0.125,0.125,0.75]"},
      {"\x01\x02\x03", 200, "[]"},
      {"", 1, "[]"},
      {floats({1.0f}), 0, "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(media::waveform_peaks(c.bytes, c.samples), c.peaks) << c.peaks;
}

// The stream arrives in pieces of any size; past the reducer's block limit,
// neighbouring values are merged into blocks and a chunk's edges may move by
// less than a block, while the number of peaks stays exact.
TEST(MediaWaveform, PeaksOfAStreamTakenInPieces) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> spikes(1001, 0.0f);
  // One spike at the middle of each hundred, with heights 1/16 to 10/16 and alternating signs, so
  // that a peak shows both its chunk and that the magnitude is taken. Sixteenths are exact in a
  // float, so the texts can be compared literally.
  for (int k = 0; k < 10; ++k) spikes[100 * k + 50] = (k % 2 ? -1.0f : 1.0f) * (k + 1) / 16.0f;
  std::string ten_spikes;
  for (int k = 1; k <= 10; ++k) ten_spikes += (k > 1 ? "," : "[") + platform::shortest_float(k / 16.0f);
  ten_spikes += "]";
  struct Case {
    std::string bytes;
    uint64_t samples, min_blocks;
    // Pieces of 1, 3, 5 and 7 bytes cut floats apart and so go through the carried bytes; 4000 is
    // the whole 1000-value stream in one call. The result must not depend on the cut.
    size_t piece;
    std::string peaks;
  } cases[] = {
      {floats({0.1f, -0.5f, 0.25f, nan, -1.0f, 0.75f}) + "\x01", 3, 1 << 20, 1, "[0.5,0.25,1.0]"},
      {floats({0.5f, -inf, 0.25f}), 3, 1 << 20, 3, "[0.5,null,0.25]"},
      {floats({0.125f, 0.125f, 0.125f, -0.75f}), 3, 1 << 20, 5, "[0.125,0.125,0.125,0.75]"},
      // 1000 values in at most 40 blocks: blocks of 32, chunks of 100.
      {floats(std::vector<float>(spikes.begin(), spikes.end() - 1)), 10, 8, 7, ten_spikes},
      {floats(std::vector<float>(spikes.begin(), spikes.end() - 1)), 10, 8, 4000, ten_spikes},
  };
  for (const Case& c : cases) {
    // With 10 samples and min_blocks 8 the limit is max(2, 8, 40) = 40 blocks. Each time 40 are
    // full and another value arrives they are merged in pairs, so 1000 values end in blocks of 32.
    // A chunk's edge moves by at most 31 values, and the spikes stand 50 from it.
    media::PeakReducer r(c.samples, c.min_blocks);
    for (size_t at = 0; at < c.bytes.size(); at += c.piece) r.feed(std::string_view(c.bytes).substr(at, c.piece));
    EXPECT_EQ(r.finish(), c.peaks) << c.piece;
  }
  // 1001 values: 11 peaks, the last of one value.
  media::PeakReducer r(10, 8);
  r.feed(floats(spikes));
  // The last chunk is value 1000 alone, and no block of 32 begins inside it. finish then takes the
  // block it lies in, 1000 / 32 = 31, so the eleventh peak is not lost.
  EXPECT_EQ(nlohmann::json::parse(r.finish()).size(), 11u);
}

TEST(MediaWaveform, ALongStreamIsReducedInBoundedMemory) {
  StandIns s;
  // 800 MB of silence: 200 million floats, 2 h 47 min of sound at 8,000 per second.
  s.add("ffmpeg", "exec /usr/bin/head -c 800000000 /dev/zero");
  // ru_maxrss is the highest memory use of the process so far, in KiB on Linux; the difference
  // between the two readings is therefore how far this call raised it.
  struct rusage before, after;
  ::getrusage(RUSAGE_SELF, &before);
  auto o = call("get_waveform_data", {{"path", "/m/long.wav"}, {"samples", 200}});
  ::getrusage(RUSAGE_SELF, &after);
  ASSERT_TRUE(o.ok) << o.payload.substr(0, 200);
  auto peaks = nlohmann::json::parse(o.payload);
  // 200 million values in chunks of one million: the count stays exact although the values have
  // been merged into blocks by then.
  EXPECT_EQ(peaks.size(), 200u);
  EXPECT_EQ(peaks.front(), 0.0);
  // Holding the stream whole would take some 800 MB. The reducer keeps at most 2^20 floats, 4 MiB,
  // and the rest of the allowance is for the vector's growth and the pipe's buffers.
  EXPECT_LT((after.ru_maxrss - before.ru_maxrss) / 1024, 64) << "MiB more at the peak";
}

TEST(MediaWaveform, RealFiles) {
  const auto& f = fixtures();
  auto o = call("get_waveform_data", {{"path", f.audio}, {"samples", 200}});
  ASSERT_TRUE(o.ok) << o.payload;
  auto peaks = nlohmann::json::parse(o.payload);
  ASSERT_EQ(peaks.size(), 200u);  // 2 s at 8000 per second: 16000 values, chunks of 80
  for (const auto& p : peaks) EXPECT_NEAR(p.get<double>(), 0.125, 0.01);  // the sine source's amplitude

  TempDir t;
  expect_ok(call("get_waveform_data", {{"path", t.str("missing.wav")}, {"samples", 200}}), "[]", "missing");
  // The picture has no sound to decode, so no float arrives. The command does not look at ffmpeg's
  // exit status and answers an empty list, as it does for the absent file.
  expect_ok(call("get_waveform_data", {{"path", f.png}, {"samples", 200}}), "[]", "a picture");
  expect_error(call("get_waveform_data", {{"path", f.audio}, {"samples", 0}}),
               "Invalid samples: at least 1 peak must be asked for");
}

}  // namespace
}  // namespace rm
