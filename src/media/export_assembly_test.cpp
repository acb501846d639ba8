/*
 * Exercises the frame-by-frame export from saved frames and mix to the finished MP4, largely
 * through the registered commands, so argument names and error texts are covered too. Real ffmpeg
 * makes the fixtures once and ffprobe inspects the results; the ExportAssemblyArguments tests swap
 * in a shell script that records what it was asked to do. Each test works in its own temporary
 * folder. Tests that change PATH must save their frames first, because the first use of media()
 * itself needs the real ffmpeg.
 */
#include "media/export_assembly.h"
#include "media/export_journal.h"

#include <sys/stat.h>

#include <future>

#include <gtest/gtest.h>

#include "platform/base64.h"
#include "platform/process.h"
#include "testing/export_support.h"
#include "testing/support.h"

namespace rm {
namespace {

namespace fs = std::filesystem;
using testing::read_file_or_empty;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// ---- fixtures made once with ffmpeg ---------------------------------------------

struct Media {
  // Holds the files ffmpeg writes; the tests work from the copies in memory below.
  TempDir dir;
  std::vector<std::string> frames;  // PNG bytes, 64x48
  std::string wav;                  // 2 s, stereo, 44,100 Hz, 16-bit PCM
};

// Makes the fixtures on the first call and hands out the same object afterwards. The EXPECT checks
// do not stop the function, so after a failed ffmpeg run the later calls still get whatever was
// read.
const Media& media() {
  static Media m;  // removed at exit with its folder
  static bool made = [] {
    // testsrc2 has no end of its own, so "-frames:v 8" is what stops the run. At 10 frames a
    // second the eight frames stand for 0.8 s, the length the assembly tests compare with.
    auto r = platform::run_blocking(
        "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x48:r=10", "-frames:v", "8", "-start_number", "0",
                   (m.dir.path() / "%06d.png").string()});
    EXPECT_TRUE(r.success()) << r.err;
    // frame_file_name gives the names that ffmpeg's "%06d.png" pattern produced, counted from 0
    // because of "-start_number 0".
    for (int i = 0; i < 8; ++i)
      m.frames.push_back(read_file_or_empty(m.dir.path() / media::frame_file_name(static_cast<uint32_t>(i))));
    r = platform::run_blocking("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=2", "-ac", "2",
                                          "-ar", "44100", "-c:a", "pcm_s16le",
                                          (m.dir.path() / "mix.wav").string()});
    EXPECT_TRUE(r.success()) << r.err;
    m.wav = read_file_or_empty(m.dir.path() / "mix.wav");
    return true;
  }();
  (void)made;
  return m;
}

// Streams and frame counts of a file, as ffprobe reports them.
json probe(const fs::path& file) {
  // "-count_frames" makes ffprobe decode the streams and fill nb_read_frames. It reports that
  // count and the durations as JSON strings, so the tests convert them with stoi and stod, while
  // width and height are numbers.
  auto r = platform::run_blocking(
      "ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                  "stream=codec_type,codec_name,width,height,nb_read_frames,duration:format=duration", "-of",
                  "json", file.string()});
  EXPECT_TRUE(r.success()) << r.err;
  // With exceptions turned off, unreadable output gives a discarded JSON value instead of a throw.
  return json::parse(r.out, nullptr, false);
}

// The keys are the argument names the command is registered with; a refused argument is reported
// under the same name.
json frame_args(const fs::path& project, uint32_t index, const std::string& payload) {
  return {{"projectPath", project.string()}, {"frameIndex", index}, {"pngBase64", payload}};
}

// Saves the first count fixture frames the way the page does, with a data URL prefix. There are
// eight fixtures and the index is not checked, so count must not exceed 8. Frame 0 goes first and
// thereby begins a new export, which clears what an earlier one left in the project. The first
// failure ends the loop and is returned.
Outcome save_frames(const fs::path& project, int count) {
  for (int i = 0; i < count; ++i) {
    Outcome o = testing::call("save_export_frame",
                              frame_args(project, static_cast<uint32_t>(i),
                                         "data:image/png;base64," + platform::base64_encode(media().frames[i])));
    if (!o.ok) return o;
  }
  return Outcome::null();
}

json assemble_args(const fs::path& project, const fs::path& target, uint32_t fps, double duration,
                   uint32_t width, uint32_t height) {
  return {{"projectPath", project.string()}, {"targetPath", target.string()}, {"fps", fps},
          {"duration", duration},            {"width", width},                {"height", height}};
}

// symlink_status does not follow links, so a dangling link still counts as present. The error code
// overload keeps a missing path from throwing.
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// ---- names and payloads ---------------------------------------------------------

TEST(ExportFrames, FileNamesArePaddedToSixDigits) {
  // Six digits are a minimum, not a limit: 123 gets three zeros in front, 1000000 keeps its seven
  // digits, and the largest 32-bit index comes out whole.
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "000000.png"},       {123, "000123.png"},         {999999, "999999.png"},
      {1000000, "1000000.png"}, {4294967295u, "4294967295.png"},
  };
  for (const auto& [index, name] : cases) EXPECT_EQ(media::frame_file_name(index), name);
}

TEST(ExportFrames, PayloadIsTheTextAfterTheLastComma) {
  TempDir tmp;
  const fs::path project = tmp.path() / "p";
  const std::string bytes = "\x89PNG\r\n\x1a\n some frame";
  // A comma is not in the Base64 alphabet, so cutting at the last one cannot damage the data. The
  // last two rows leave nothing to decode, which is accepted and stores an empty file.
  const std::pair<std::string, std::string> cases[] = {
      {"data:image/png;base64," + platform::base64_encode(bytes), bytes},
      {platform::base64_encode(bytes), bytes},
      {"a,b,c," + platform::base64_encode(bytes), bytes},
      {"data:image/png;base64,", ""},
      {"", ""},
  };
  uint32_t index = 1;  // frame 0 would clear the folder
  for (const auto& [payload, stored] : cases) {
    Outcome o = testing::call("save_export_frame", frame_args(project, index, payload));
    ASSERT_TRUE(o.ok) << payload << ": " << o.payload;
    EXPECT_EQ(o.payload, "null");
    const fs::path file = project / "export_frames" / media::frame_file_name(index);
    EXPECT_EQ(read_file_or_empty(file), stored) << payload;
    // fs::file_size throws when the file is missing, so the rows with an empty payload also prove
    // that an empty file was made.
    EXPECT_EQ(fs::file_size(file), stored.size());
    ++index;
  }
  // The mix follows the same rule.
  ASSERT_TRUE(testing::call("save_export_audio", {{"projectPath", project.string()},
                                                  {"wavBase64", "x,y," + platform::base64_encode(bytes)}}).ok);
  EXPECT_EQ(read_file_or_empty(project / "export_audio_mix.wav"), bytes);
  // The same bytes without any prefix, written over the mix that is already there.
  ASSERT_TRUE(testing::call("save_export_audio", {{"projectPath", project.string()},
                                                  {"wavBase64", platform::base64_encode(bytes)}}).ok);
  EXPECT_EQ(read_file_or_empty(project / "export_audio_mix.wav"), bytes);
}

TEST(ExportFrames, BadBase64IsRefusedAndNothingIsWritten) {
  TempDir tmp;
  const fs::path project = tmp.path() / "p";
  // The length is judged before the characters: "Zm9v\nYmFy" has 9, one more than a multiple of 4,
  // so the remainder is reported and not the line break. "Zm 9" has 4, so its space (byte 32) is
  // found at offset 2, counted from behind the comma. In "Zh==" the "h" stands for 33, binary
  // 100001, whose low four bits do not fit into the one decoded byte and must be zero.
  const std::pair<std::string, std::string> cases[] = {
      {"data:image/png;base64,Zm9vYg", "Invalid padding"},
      {"Zm9v\nYmFy", "Encoded text cannot have a 6-bit remainder."},
      {"Zm9v YmE=", "Encoded text cannot have a 6-bit remainder."},
      {"data:,Zm 9", "Invalid byte 32, offset 2."},
      {"Zh==", "Invalid last symbol 104, offset 1."},
  };
  for (const auto& [payload, description] : cases) {
    // Frame 7 goes through the journal's write path; only index 0 would begin an export.
    Outcome o = testing::call("save_export_frame", frame_args(project, 7, payload));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.payload, "Erro ao decodificar base64 do frame 7: " + description);
    o = testing::call("save_export_audio", {{"projectPath", project.string()}, {"wavBase64", payload}});
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.payload, "Erro ao decodificar base64 do WAV: " + description);
  }
  EXPECT_TRUE(fs::is_directory(project / "export_frames"));  // created before decoding
  EXPECT_TRUE(fs::is_empty(project / "export_frames"));
  EXPECT_FALSE(present(project / "export_audio_mix.wav"));
}

TEST(ExportTarget, IsCheckedWithoutLeavingAFileOrTouchingAnExistingOne) {
  TempDir tmp;
  const fs::path out = tmp.path() / "out";
  // Makes out as well as a folder that bears the name of a target.
  fs::create_directories(out / "folder.mp4");
  write_file(out / "old.mp4", "old");
  write_file(tmp.path() / "file", "");
  // Links to special files: the check looks at what a link leads to, so the harmless name in out
  // must not hide the device.
  fs::create_symlink("/dev/null", out / "null.mp4");
  fs::create_symlink("/proc/self/pagemap", out / "pagemap.mp4");
  const auto check = [](const std::string& target) {
    return testing::call("check_export_target", {{"targetPath", target}});
  };
  struct Case {
    std::string target, error;  // an empty error: the target can be written
  };
  const std::string p = "Cannot write the export file ";
  // The rows stop at different steps. "missing/a.mp4" first fails to open with ENOENT, and then
  // the temporary file beside it cannot be made either. "file/a.mp4" fails at the first open,
  // since a plain file stands where a folder is needed. "folder.mp4" gets past the special file
  // test, which leaves folders out, and the open for writing refuses it. "a.mp4" is turned down
  // before the file system is asked.
  const Case cases[] = {
      {(out / "new.mp4").string(), ""},
      {(out / "old.mp4").string(), ""},
      {(out / "missing" / "a.mp4").string(),
       p + (out / "missing" / "a.mp4").string() + ": No such file or directory (os error 2)"},
      {(tmp.path() / "file" / "a.mp4").string(),
       p + (tmp.path() / "file" / "a.mp4").string() + ": Not a directory (os error 20)"},
      {(out / "folder.mp4").string(), p + (out / "folder.mp4").string() + ": Is a directory (os error 21)"},
      {"a.mp4", p + "a.mp4: the path is not absolute"},
      // The export would replace a device or a kernel file, never write it.
      {"/dev/null", p + "/dev/null: not a regular file"},
      {(out / "null.mp4").string(), p + (out / "null.mp4").string() + ": not a regular file"},
      {(out / "pagemap.mp4").string(), p + (out / "pagemap.mp4").string() + ": not a regular file"},
  };
  for (const Case& c : cases) {
    Outcome o = check(c.target);
    EXPECT_EQ(o.ok, c.error.empty()) << c.target;
    EXPECT_EQ(o.payload, c.error.empty() ? "null" : c.error) << c.target;
  }
  // The missing target was tried through a temporary file of another name, so its own name must
  // not appear; the existing one was opened without truncation and keeps its text.
  EXPECT_FALSE(present(out / "new.mp4"));
  EXPECT_EQ(read_file_or_empty(out / "old.mp4"), "old");
}

TEST(ExportFrames, FileSystemFailuresCarryTheOperatingSystemText) {
  TempDir tmp;
  // The frame command creates the whole chain; the mix needs the project folder.
  const fs::path deep = tmp.path() / "a" / "b" / "c";
  // Frame 0 is saved into a project of which no folder exists yet; create_dir_all makes the chain
  // down to export_frames.
  EXPECT_TRUE(testing::call("save_export_frame", frame_args(deep, 0, platform::base64_encode("x"))).ok);
  EXPECT_EQ(read_file_or_empty(deep / "export_frames" / "000000.png"), "x");
  // store_mix creates no folder, so a missing project ends in ENOENT and stays missing.
  Outcome o = testing::call("save_export_audio",
                            {{"projectPath", (tmp.path() / "missing").string()}, {"wavBase64", platform::base64_encode("x")}});
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.payload, "Erro ao salvar WAV: No such file or directory (os error 2)");
  EXPECT_FALSE(present(tmp.path() / "missing"));

  // A file where the project folder should be.
  write_file(tmp.path() / "file", "");
  // Creating export_frames below a plain file fails before the payload is decoded.
  o = testing::call("save_export_frame", frame_args(tmp.path() / "file", 3, platform::base64_encode("x")));
  EXPECT_EQ(o.payload, "Erro ao criar pasta de frames: Not a directory (os error 20)");

  // A folder where the frame file should be.
  fs::create_directories(deep / "export_frames" / "000003.png");
  // Index 3 matters: frame 0 would first empty export_frames and remove the folder that is meant
  // to be in the way.
  o = testing::call("save_export_frame", frame_args(deep, 3, platform::base64_encode("x")));
  EXPECT_EQ(o.payload, "Erro ao salvar frame 3: Is a directory (os error 21)");

  // A stale intermediate that cannot be removed stops the new export at frame 0.
  fs::create_directories(deep / "export_audio_mix.wav" / "inside");
  // Clearing empties export_frames, then unlinks the mix. unlink does not remove a folder, and an
  // error other than ENOENT stops the export before the new frame is written.
  o = testing::call("save_export_frame", frame_args(deep, 0, platform::base64_encode("x")));
  EXPECT_EQ(o.payload, "Erro ao limpar arquivos da exportação anterior: Is a directory (os error 21)");
}

TEST(ExportFrames, FractionalNumbersAreRefusedByTheArgumentCheck) {
  TempDir tmp;
  json args = frame_args(tmp.path(), 0, "");
  // A JSON number with a fraction cannot become the unsigned index, so the call ends before
  // save_export_frame runs.
  args["frameIndex"] = 1.5;
  Outcome o = testing::call("save_export_frame", args);
  EXPECT_FALSE(o.ok);
  // Compares the start alone: command and argument name are fixed here, the reason that follows is
  // left open.
  EXPECT_EQ(o.payload.rfind("invalid args `frameIndex` for command `save_export_frame`: ", 0), 0u) << o.payload;
  json assemble = assemble_args(tmp.path(), tmp.path() / "o.mp4", 24, 1, 2, 2);
  assemble["fps"] = 29.97;
  o = testing::call("assemble_exported_video", assemble);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.payload.rfind("invalid args `fps` for command `assemble_exported_video`: ", 0), 0u) << o.payload;
}

TEST(ExportFrames, FrameZeroClearsWhatAnEarlierExportLeft) {
  TempDir tmp;
  const fs::path project = tmp.path() / "p";
  const fs::path frames = project / "export_frames";
  fs::create_directories(frames);
  // Eight old frames, 0 to 7. Number 7 is the witness below, because the test never writes that
  // one itself.
  for (uint32_t i = 0; i < 8; ++i) write_file(frames / media::frame_file_name(i), "old");
  write_file(project / "export_audio_mix.wav", "old mix");
  write_file(project / "export_video_only.mp4", "old video");
  write_file(project / "keep.txt", "not an intermediate");

  // A later frame does not clear anything.
  ASSERT_TRUE(testing::call("save_export_frame", frame_args(project, 5, platform::base64_encode("new 5"))).ok);
  EXPECT_TRUE(present(frames / "000007.png"));
  EXPECT_TRUE(present(project / "export_audio_mix.wav"));
  // A frame 0 that cannot be decoded does not either.
  ASSERT_FALSE(testing::call("save_export_frame", frame_args(project, 0, "Zg")).ok);
  EXPECT_TRUE(present(frames / "000007.png"));

  ASSERT_TRUE(testing::call("save_export_frame", frame_args(project, 0, platform::base64_encode("new 0"))).ok);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(frames)) left.push_back(e.path().filename());
  // The "new 5" saved above is gone too: frame 0 clears the whole folder, whatever put the files
  // there. With a single entry left, the unspecified order of directory_iterator does not matter.
  EXPECT_EQ(left, std::vector<std::string>{"000000.png"});
  EXPECT_EQ(read_file_or_empty(frames / "000000.png"), "new 0");
  EXPECT_FALSE(present(project / "export_audio_mix.wav"));
  EXPECT_FALSE(present(project / "export_video_only.mp4"));
  // Clearing goes by the known names of the intermediates, so other files of the project stay.
  EXPECT_EQ(read_file_or_empty(project / "keep.txt"), "not an intermediate");
}

// ---- the assembly ------------------------------------------------------------------

TEST(ExportAssembly, BuildsTheTargetFromFramesAndMixThenCleansUp) {
  TempDir tmp;
  const fs::path project = tmp.path() / "p";
  const fs::path target = tmp.path() / "out.mp4";
  write_file(target, "an older file");  // overwritten without a question
  ASSERT_TRUE(save_frames(project, 8).ok);
  ASSERT_TRUE(testing::call("save_export_audio",
                            {{"projectPath", project.string()}, {"wavBase64", platform::base64_encode(media().wav)}}).ok);

  // Backend brings a recording app along, whose events are checked at the end; testing::call is
  // used where no events matter.
  testing::Backend backend;
  testing::RecordingApp& app = backend.app;
  // The frames are 64x48 and the target is asked for at 32x24, so the size found below can only
  // come from the scale filter.
  Outcome o = backend.call("assemble_exported_video", assemble_args(project, target, 10, 0.5, 32, 24));
  ASSERT_TRUE(o.ok) << o.payload;
  EXPECT_EQ(o.payload, "null");

  json info = probe(target);
  ASSERT_EQ(info["streams"].size(), 2u) << info.dump();
  const json& video = info["streams"][0];
  const json& audio = info["streams"][1];
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["width"], 32);  // the scale filter
  EXPECT_EQ(video["height"], 24);
  // The mix (2 s) and the frames (0.8 s) are cut at 0.5 s; the copied video
  // stream is cut at a packet boundary near it.
  const int frames = std::stoi(video["nb_read_frames"].get<std::string>());
  // 0.5 s at 10 frames a second is 5 frames; all 8 would mean that the cut had no effect.
  EXPECT_GE(frames, 5);
  EXPECT_LT(frames, 8);
  EXPECT_EQ(audio["codec_type"], "audio");
  EXPECT_EQ(audio["codec_name"], "aac");
  // The sound is encoded again, so its cut is finer than the video's: an AAC frame of 1024 samples
  // at 44,100 Hz lasts about 0.023 s, inside the tolerance of 0.03.
  EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), 0.5, 0.03);
  EXPECT_LT(std::stod(info["format"]["duration"].get<std::string>()), 0.8);

  // The three intermediates go after the rename has succeeded; the project folder itself must
  // survive.
  EXPECT_FALSE(present(project / "export_frames"));
  EXPECT_FALSE(present(project / "export_video_only.mp4"));
  EXPECT_FALSE(present(project / "export_audio_mix.wav"));
  EXPECT_TRUE(fs::is_directory(project));
  auto events = app.taken();
  // One event for the whole assembly: "100" is sent after the target is in place and the clean-up
  // is done.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "export-progress");
  EXPECT_EQ(events[0].second, "100");
}

// Without a mix the target is the frame sequence alone, at its own length. The
// project folder's name holds "%" signs, which ffmpeg must read literally.
TEST(ExportAssembly, WithoutMixTheVideoHasTheLengthOfTheFrames) {
  TempDir tmp;
  // frame_pattern turns this name into "100%%d 50%%06d %%", so the only active pattern left is the
  // "/%06d.png" added at the end. The target's "%d" does not reach ffmpeg at all, which writes to
  // a temporary name that is then renamed.
  const fs::path project = tmp.path() / "100%d 50%06d %";
  const fs::path target = tmp.path() / "out%d.mp4";
  ASSERT_TRUE(save_frames(project, 6).ok);

  testing::Backend backend;
  testing::RecordingApp& app = backend.app;
  // The duration of 99 s must have no effect: "-t" is passed only along with a mix. Six frames at
  // 10 a second give the 0.6 s expected below.
  Outcome o = backend.call("assemble_exported_video", assemble_args(project, target, 10, 99, 64, 48));
  ASSERT_TRUE(o.ok) << o.payload;
  json info = probe(target);
  ASSERT_EQ(info["streams"].size(), 1u) << info.dump();
  EXPECT_EQ(info["streams"][0]["codec_type"], "video");
  EXPECT_EQ(info["streams"][0]["nb_read_frames"], "6");
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 0.6, 0.05);
  EXPECT_FALSE(present(project / "export_frames"));
  EXPECT_FALSE(present(project / "export_video_only.mp4"));
  EXPECT_EQ(app.taken().size(), 1u);
}

// Frames of an earlier, longer export that failed must not follow the new ones.
TEST(ExportAssembly, AnEarlierFailedExportLeavesNothingInTheNextOne) {
  TempDir tmp;
  const fs::path project = tmp.path() / "p";
  ASSERT_TRUE(save_frames(project, 8).ok);
  ASSERT_TRUE(testing::call("save_export_audio",
                            {{"projectPath", project.string()}, {"wavBase64", platform::base64_encode(media().wav)}}).ok);
  // That export fails (odd width) and leaves its intermediates.
  ASSERT_FALSE(testing::call("assemble_exported_video",
                             assemble_args(project, tmp.path() / "a.mp4", 10, 0.8, 33, 24)).ok);
  ASSERT_TRUE(present(project / "export_frames" / "000007.png"));

  // The next one is shorter and has no sound.
  ASSERT_TRUE(save_frames(project, 3).ok);
  const fs::path target = tmp.path() / "b.mp4";
  Outcome o = testing::call("assemble_exported_video", assemble_args(project, target, 10, 0.3, 64, 48));
  ASSERT_TRUE(o.ok) << o.payload;
  json info = probe(target);
  ASSERT_EQ(info["streams"].size(), 1u) << info.dump();  // no stale mix muxed in
  EXPECT_EQ(info["streams"][0]["nb_read_frames"], "3");
}

TEST(ExportAssembly, AnExportThatEndsWithoutItsTargetIsDiscardedWithEverythingItMade) {
  TempDir tmp;
  const fs::path project = tmp.path() / "p";
  ASSERT_TRUE(save_frames(project, 6).ok);
  ASSERT_TRUE(testing::call("save_export_audio",
                            {{"projectPath", project.string()}, {"wavBase64", platform::base64_encode(media().wav)}}).ok);
  // Nothing has been assembled yet, so the frames and the mix are what the discard has to remove.
  Outcome o = testing::call("discard_export", {{"projectPath", project.string()}});
  ASSERT_TRUE(o.ok) << o.payload;
  EXPECT_EQ(o.payload, "null");
  EXPECT_FALSE(present(project / "export_frames"));
  EXPECT_FALSE(present(project / "export_audio_mix.wav"));
  // A frame of it still on its way is not written again.
  o = testing::call("save_export_frame", frame_args(project, 6, platform::base64_encode(media().frames[6])));
  EXPECT_EQ(o.payload, media::kExportDiscarded);
  EXPECT_FALSE(present(project / "export_frames"));
  // The next export of the project starts with its frame 0.
  ASSERT_TRUE(save_frames(project, 1).ok);
  EXPECT_TRUE(present(project / "export_frames" / "000000.png"));
}

TEST(ExportAssembly, OddSizeFailsInTheFirstRunAndKeepsTheIntermediates) {
  TempDir tmp;
  const fs::path project = tmp.path() / "p";
  ASSERT_TRUE(save_frames(project, 2).ok);
  testing::Backend backend;
  testing::RecordingApp& app = backend.app;
  Outcome o = backend.call("assemble_exported_video",
                            assemble_args(project, tmp.path() / "out.mp4", 10, 0.2, 33, 24));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.payload.rfind("FFmpeg (frames→video) erro: ", 0), 0u) << o.payload;
  // ffmpeg_failure_text has to pick the encoder's own reason out of the error output, where it
  // stands among many other lines.
  EXPECT_NE(o.payload.find("divisible by 2"), std::string::npos) << o.payload;
  EXPECT_EQ(o.payload.find('\n'), std::string::npos) << o.payload;  // ffmpeg's cause alone, not its banner
  // ffmpeg may leave an empty output behind; there is no video in it.
  EXPECT_TRUE(!present(project / "export_video_only.mp4") || fs::file_size(project / "export_video_only.mp4") == 0);
  // The clean-up runs only after a finished mux, so a failed first run leaves the frames for
  // another attempt.
  EXPECT_TRUE(present(project / "export_frames" / "000001.png"));
  EXPECT_FALSE(present(tmp.path() / "out.mp4"));
  EXPECT_TRUE(app.taken().empty());
}

TEST(ExportAssembly, MuxFailureKeepsTheSilentVideo) {
  TempDir tmp;
  const fs::path project = tmp.path() / "p";
  ASSERT_TRUE(save_frames(project, 2).ok);
  testing::Backend backend;
  testing::RecordingApp& app = backend.app;
  // The first run writes into the project and succeeds. The mux then writes its temporary file
  // beside the target, in a folder that does not exist, so the error comes from the second run.
  Outcome o = backend.call("assemble_exported_video",
                            assemble_args(project, tmp.path() / "no such folder" / "out.mp4", 10, 0.2, 64, 48));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.payload.rfind("FFmpeg (mux final) erro: ", 0), 0u) << o.payload;
  EXPECT_NE(o.payload.find("No such file or directory"), std::string::npos) << o.payload;
  EXPECT_TRUE(present(project / "export_video_only.mp4"));
  EXPECT_TRUE(present(project / "export_frames" / "000000.png"));
  EXPECT_TRUE(app.taken().empty());
}

TEST(ExportAssembly, FfmpegMissingFromTheSearchPath) {
  TempDir tmp;
  const fs::path project = tmp.path() / "p";
  // Has to come before PATH changes: the first use of media() starts the real ffmpeg. The fixtures
  // are made only once, so a failure there would spoil the later tests too.
  ASSERT_TRUE(save_frames(project, 1).ok);
  // An empty payload stores an empty mix. That is enough here, since ffmpeg never starts and only
  // the file's survival is checked.
  ASSERT_TRUE(testing::call("save_export_audio", {{"projectPath", project.string()}, {"wavBase64", ""}}).ok);
  fs::create_directories(tmp.path() / "empty");
  ScopedEnv path("PATH", (tmp.path() / "empty").string());
  Outcome o = testing::call("assemble_exported_video", assemble_args(project, tmp.path() / "out.mp4", 10, 1, 64, 48));
  EXPECT_FALSE(o.ok);
  // "falhou" marks a program that could not be started; "erro" is used when ffmpeg ran and
  // reported a failure.
  EXPECT_EQ(o.payload, "FFmpeg (frames→video) falhou: No such file or directory (os error 2)");
  EXPECT_TRUE(present(project / "export_frames" / "000000.png"));
  EXPECT_TRUE(present(project / "export_audio_mix.wav"));
}

// A stand-in ffmpeg on the search path records the argument lists.
class ExportAssemblyArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin());
    write_file(bin() / "ffmpeg",
               "#!/bin/sh\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log().string() + "'; done\n"
               "printf -- '--\\n' >> '" + log().string() + "'\n"
               "for last; do :; done; : > \"$last\"\n"
               "while [ -e '" + hold().string() + "' ]; do /bin/sleep 0.02; done\n");
    // The script needs the execute permission to be started as a program.
    fs::permissions(bin() / "ffmpeg", fs::perms::owner_all);
  }
  fs::path bin() const { return tmp.path() / "bin"; }
  fs::path log() const { return tmp.path() / "args.log"; }
  fs::path hold() const { return tmp.path() / "hold"; }
  // Returns one string per recorded run, each argument followed by "|": "-y", "-i" and "a" give
  // "-y|-i|a|". An argument that is itself "--" would be taken for the end of a run. The log is
  // removed afterwards, so the next call sees only newer runs.
  std::vector<std::string> runs() {
    std::vector<std::string> out;
    std::string text = read_file_or_empty(log()), cur;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line == "--") {
        out.push_back(cur);
        cur.clear();
      } else {
        cur += line + "|";
      }
    }
    fs::remove(log());
    return out;
  }
  TempDir tmp;
};

TEST_F(ExportAssemblyArguments, BothRunsInTheirExactOrder) {
  const fs::path project = tmp.path() / "my 100% project";
  const std::string p = project.string();
  ASSERT_TRUE(save_frames(project, 1).ok);
  ScopedEnv path("PATH", bin().string());

  struct Case {
    uint32_t fps;
    double duration;
    const char* cut;
  };
  const fs::path target_dir = tmp.path() / "target dir";
  fs::create_directories(target_dir);
  const std::string made_in = target_dir.string() + "/.reelmint-";
  // The mux writes beside the target under a temporary name, renamed over it at the end.
  const auto mux_output = [&](const std::string& run) {
    // Cuts out the last argument. The search starts before the closing bar: in "a|bc|" it begins
    // at index 3, finds the bar at 1, and the two characters from index 2 give "bc".
    const size_t end = run.rfind('|', run.size() - 2) + 1;
    return run.substr(end, run.size() - 1 - end);
  };
  // The cut is written with six decimals and rounded: 0.1234567 becomes "0.123457".
  for (const Case& c : {Case{24, 10, "10.000000"}, Case{30, 12.5, "12.500000"}, Case{60, 0.1234567, "0.123457"}}) {
    write_file(project / "export_audio_mix.wav", "mix");
    fs::create_directories(project / "export_frames");
    testing::Backend backend;
    testing::RecordingApp& app = backend.app;
    Outcome o = backend.call("assemble_exported_video",
                              assemble_args(project, target_dir / "out.mp4", c.fps, c.duration, 1920, 1080));
    ASSERT_TRUE(o.ok) << o.payload;
    auto r = runs();
    ASSERT_EQ(r.size(), 2u);
    // The "%" is doubled only in the frame pattern; the silent video's path is a plain file name
    // and keeps its single "%".
    EXPECT_EQ(r[0], "-y|-framerate|" + std::to_string(c.fps) + "|-i|" + "" + tmp.path().string() +
                        "/my 100%% project/export_frames/%06d.png|-c:v|libx264|-preset|fast|-crf|18|"
                        "-pix_fmt|yuv420p|-vf|scale=1920:1080|" + p + "/export_video_only.mp4|");
    const std::string partial = mux_output(r[1]);
    // The temporary file must lie in the target's own folder, because a rename cannot cross file
    // systems.
    EXPECT_EQ(partial.rfind(made_in, 0), 0u) << partial;
    EXPECT_TRUE(partial.ends_with(".part.mp4")) << partial;
    EXPECT_EQ(r[1], "-y|-i|" + p + "/export_video_only.mp4|-i|" + p +
                        "/export_audio_mix.wav|-c:v|copy|-c:a|aac|-b:a|192k|-t|" + c.cut + "|" + partial + "|");
    EXPECT_TRUE(present(target_dir / "out.mp4"));
    // The rename moves the temporary file, so nothing is left under its name.
    EXPECT_FALSE(present(partial));
    EXPECT_EQ(app.taken().size(), 1u);
    EXPECT_FALSE(present(project / "export_audio_mix.wav"));
  }

  // Without the mix: the video is copied whole.
  Outcome o = testing::call("assemble_exported_video", assemble_args(project, target_dir / "b.mp4", 25, 3, 1080, 1920));
  ASSERT_TRUE(o.ok) << o.payload;
  auto r = runs();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NE(r[0].find("|-framerate|25|"), std::string::npos);
  EXPECT_NE(r[0].find("|scale=1080:1920|"), std::string::npos);
  EXPECT_EQ(r[1], "-y|-i|" + p + "/export_video_only.mp4|-c|copy|" + mux_output(r[1]) + "|");
  EXPECT_EQ(mux_output(r[1]).rfind(made_in, 0), 0u);
  EXPECT_TRUE(present(target_dir / "b.mp4"));
}

// The runs are awaited on the runner's threads: the caller's thread (a worker,
// through the registry) is free while ffmpeg works.
TEST_F(ExportAssemblyArguments, TheCallerIsNotHeldWhileFfmpegRuns) {
  const fs::path project = tmp.path() / "p";
  ASSERT_TRUE(save_frames(project, 1).ok);
  ScopedEnv path("PATH", bin().string());
  // Must exist before the assembly starts, or the first run could end before the test looks.
  write_file(hold(), "");
  std::promise<Outcome> answer;
  // Calls the body directly, not through the registry, so that the return of the function itself
  // is observed. With a null app no progress event is sent.
  media::assemble_exported_video(project.string(), "/out.mp4", 24, 1, 64, 48, nullptr,
                                 [&](Outcome o) { answer.set_value(o); });
  // Returned while the first run is still held.
  ASSERT_TRUE(testing::wait_for([&] { return present(log()); }));
  auto result = answer.get_future();
  // A wait of zero only asks for the state: the log proves that the first run has started, and the
  // timeout that done has not been called.
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // Frees the first run; the second finds no hold file and ends by itself.
  fs::remove(hold());
  // get blocks until done has run, which also keeps answer, captured by reference, alive long
  // enough.
  EXPECT_EQ(result.get().payload, "null");
  EXPECT_EQ(runs().size(), 2u);
}

// Only absolute paths reach ffmpeg: "http://…" would send the video to a
// network address, "-…" would be read as an option.
TEST_F(ExportAssemblyArguments, RefusesPathsThatAreNotAbsolute) {
  const fs::path project = tmp.path() / "p";
  ASSERT_TRUE(save_frames(project, 1).ok);
  ScopedEnv path("PATH", bin().string());
  // Each refusal repeats the rejected path after the colon, so the empty target ends in a bare
  // space. The last row has a valid target, which leaves the project path as the only cause.
  const std::pair<json, std::string> cases[] = {
      {assemble_args(project, "http://example.invalid/out.mp4", 24, 1, 64, 48),
       "O caminho de destino precisa ser absoluto: http://example.invalid/out.mp4"},
      {assemble_args(project, "-f", 24, 1, 64, 48), "O caminho de destino precisa ser absoluto: -f"},
      {assemble_args(project, "out.mp4", 24, 1, 64, 48), "O caminho de destino precisa ser absoluto: out.mp4"},
      {assemble_args(project, "", 24, 1, 64, 48), "O caminho de destino precisa ser absoluto: "},
      {assemble_args("relative/p", "/out.mp4", 24, 1, 64, 48),
       "O caminho do projeto precisa ser absoluto: relative/p"},
  };
  for (const auto& [args, text] : cases) {
    Outcome o = testing::call("assemble_exported_video", args);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.payload, text);
  }
  EXPECT_FALSE(present(log()));  // nothing ran
  EXPECT_TRUE(present(project / "export_frames" / "000000.png"));
}

}  // namespace
// A mux that stops halfway (a full disk, a killed run) leaves the file the
// user chose as it was, and no part of the cut file beside it.
TEST_F(ExportAssemblyArguments, AMuxCutShortLeavesTheTargetAsItWas) {
  const fs::path project = tmp.path() / "p";
  ASSERT_TRUE(save_frames(project, 1).ok);
  // This script writes "cut" to its output in both runs but reports success only for the silent
  // video. The first run therefore passes, and the mux fails after it has already written a part.
  write_file(bin() / "ffmpeg",
             "#!/bin/sh\n"
             "for last; do :; done\n"
             "printf 'cut' > \"$last\"\n"
             "case \"$last\" in *export_video_only.mp4) exit 0;; esac\n"
             "exit 1\n");
  ScopedEnv path("PATH", bin().string());
  const fs::path out_dir = tmp.path() / "out";
  fs::create_directories(out_dir);
  write_file(out_dir / "film.mp4", "an older file");
  Outcome o = testing::call("assemble_exported_video", assemble_args(project, out_dir / "film.mp4", 10, 1, 64, 48));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.payload.rfind("FFmpeg (mux final) erro: ", 0), 0u) << o.payload;
  // The part went to the temporary name and the rename was never reached, so the older file keeps
  // its text.
  EXPECT_EQ(read_file_or_empty(out_dir / "film.mp4"), "an older file");
  // Counts the folder's entries: only film.mp4 may remain, since a failed mux unlinks its
  // temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(out_dir), fs::directory_iterator()), 1);
}

}  // namespace rm
