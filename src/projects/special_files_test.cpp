// Pipes, devices and folders where the commands expect a file to read whole:
// every command answers at once with its usual failure for an unreadable
// file, and never waits on the pipe or reads the device without end.
#include <sys/wait.h>

#include <memory>

#include "platform/files.h"
#include "platform/text.h"
#include "testing/export_support.h"
#include "testing/idle_pipe.h"
#include "testing/project_support.h"

namespace rm::projects {

using namespace rm::testing;
namespace {

const char* kNotRegular = "the source path is neither a regular file nor a symlink to a regular file";
const char* kInvalid = "Invalid argument (os error 22)";

TEST(SpecialFiles, EveryReadingCommandAnswersAtOnce) {
  TempDir p;
  rm::testing::IdlePipe pipe(p / "pipe");
  make_dir(p / "videos");
  make_dir(p / "pipe-project");
  rm::testing::IdlePipe config(p / "pipe-project/projectConfig.json");
  rm::testing::IdlePipe newest(p / "zzz.project");  // sorts last: the newest snapshot
  write_file(p / "main1700000000000.project", "{}");
  ASSERT_EQ(symlink("/dev/zero", (p / "zero.project").c_str()), 0);

  struct Case {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      {"copy_file", {{"source", p / "pipe"}, {"destination", p / "copy"}}, std::string("Copy failed: ") + kNotRegular},
      {"copy_file", {{"source", "/dev/zero"}, {"destination", p / "copy"}}, std::string("Copy failed: ") + kNotRegular},
      {"import_asset", {{"projectPath", p.str()}, {"filePath", p / "pipe"}}, kNotRegular},
      {"read_specific_file", {{"projectPath", p.str()}, {"fileName", "pipe"}}, kInvalid},
      {"read_specific_file", {{"projectPath", "/dev"}, {"fileName", "zero"}}, kInvalid},
      {"load_specific_project", {{"projectPath", p.str()}, {"fileName", "pipe"}}, kInvalid},
      {"load_specific_project", {{"projectPath", p.str()}, {"fileName", "zero.project"}}, kInvalid},
      {"load_latest_project", {{"projectPath", p.str()}}, kInvalid},
      {"read_settings_file", {{"path", p / "pipe"}}, kInvalid},
      {"read_settings_file", {{"path", "/dev/zero"}}, kInvalid},
      {"load_project_config", {{"path", p / "pipe-project"}},
       std::string("Erro de leitura no disco: ") + kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    expect_error(call(c.command, c.args), c.error);
  }
  EXPECT_EQ(pipe.released() + config.released() + newest.released(), 0) << "a command waited on a pipe";
  EXPECT_FALSE(entry_exists(p / "copy"));
  EXPECT_EQ(entries(p / "videos"), std::vector<std::string>{});
}

// Pipes, devices and folders where a command writes a file: every one is
// refused with the command's usual failure for a file it cannot write, before
// anything is written into it (the pipes have a reader, so a write would go
// through at once instead of hanging the test).
TEST(SpecialFiles, EveryWritingCommandRefusesATargetThatIsNoRegularFile) {
  TempDir p;
  write_file(p / "source.mp4", "media");
  for (const char* folder : {"videos", "export_frames", "settings"}) make_dir(p / folder);
  std::vector<std::unique_ptr<ReadPipe>> pipes;
  for (const char* target : {"copy", "videos/source.mp4", "export_frames/000001.png", "export_audio_mix.wav",
                             "export_config.json", "settings/reelmint_settings.json", "main1.project",
                             "projectConfig.json"})
    pipes.push_back(std::make_unique<ReadPipe>(p / target));
  const std::string invalid = kInvalid;
  struct Case {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      {"copy_file", {{"source", p / "source.mp4"}, {"destination", p / "copy"}}, "Copy failed: " + invalid},
      {"copy_file", {{"source", p / "source.mp4"}, {"destination", "/dev/null"}}, "Copy failed: " + invalid},
      {"copy_file", {{"source", p / "source.mp4"}, {"destination", p / "videos"}}, "Copy failed: Is a directory (os error 21)"},
      {"import_asset", {{"projectPath", p.str()}, {"filePath", p / "source.mp4"}}, invalid},
      {"save_export_frame", {{"projectPath", p.str()}, {"frameIndex", 1}, {"pngBase64", "data:image/png;base64,iVBORw0KGgo="}},
       "Erro ao salvar frame 1: " + invalid},
      {"save_export_audio", {{"projectPath", p.str()}, {"wavBase64", "UklGRg=="}}, "Erro ao salvar WAV: " + invalid},
      {"export_video",
       {{"projectPath", p.str()}, {"exportPath", p / "out.mp4"}, {"reelmintSettings", p / "settings"},
        {"projectDimensions", {{"width", 2}, {"height", 2}}}, {"clips", json::array()}},
       "Erro ao gravar export_config.json no projeto: " + invalid},
      {"save_settings_file", {{"path", p / "settings/reelmint_settings.json"}, {"content", "{}"}}, invalid},
      {"save_project_data", {{"projectPath", p.str()}, {"data", "{}"}, {"timestamp", 1}}, invalid},
      {"save_project_config", {{"path", p.str()}, {"config", config(p.path().filename())}},
       "Erro ao gravar projectConfig.json: " + invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    expect_error(call(c.command, c.args), c.error);
  }
  for (const auto& pipe : pipes) {
    SCOPED_TRACE(pipe->path());
    EXPECT_EQ(pipe->received(), "");
    struct stat st;
    EXPECT_TRUE(lstat(pipe->path().c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "replaced";
  }
}

// Files of the kernel's own file systems look like regular files but tell no
// true size, and /proc/self/pagemap reads without end (terabytes): on every
// road by which a command reads, copies, probes or serves a file, such a file
// (named directly or through a link in the project) is refused at once as no
// regular file, and a copy leaves nothing behind.
TEST(SpecialFiles, FilesOfTheKernelsOwnFileSystemsAreNoSourceOnAnyRoad) {
  const std::string pagemap = "/proc/self/pagemap";
  TempDir p;
  make_dir(p / "videos");
  make_dir(p / "linked");
  for (const char* link : {"videos/pm.png", "videos/pm.mp4", "linked/main99.project", "linked/projectConfig.json",
                           "settings.json"})
    ASSERT_EQ(symlink(pagemap.c_str(), (p / link).c_str()), 0) << link;
  write_file(p / "linked/main1.project", "{}");  // an older, real snapshot
  const std::string not_regular = "the source path is neither a regular file nor a symlink to a regular file";
  const std::string pm_mp4 = p / "videos/pm.mp4";
  struct Case {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      // Copies.
      {"copy_file", {{"source", pagemap}, {"destination", p / "copy"}}, "Copy failed: " + not_regular},
      {"copy_file", {{"source", p / "videos/pm.png"}, {"destination", p / "copy"}}, "Copy failed: " + not_regular},
      {"import_asset", {{"projectPath", p.str()}, {"filePath", pagemap}}, not_regular},
      {"import_asset", {{"projectPath", p.str()}, {"filePath", "/sys/kernel/uevent_seqnum"}},
       not_regular},
      // Whole-file reads.
      {"load_latest_project", {{"projectPath", p / "linked"}}, kInvalid},
      {"load_specific_project", {{"projectPath", p / "linked"}, {"fileName", "main99.project"}}, kInvalid},
      {"read_specific_file", {{"projectPath", p / "linked"}, {"fileName", "main99.project"}}, kInvalid},
      {"read_settings_file", {{"path", pagemap}}, kInvalid},
      {"read_settings_file", {{"path", p / "settings.json"}}, kInvalid},
      {"load_project_config", {{"path", p / "linked"}}, std::string("Erro de leitura no disco: ") + kInvalid},
      {"get_image_data", {{"path", p / "videos/pm.png"}}, kInvalid},
      {"get_asset_dimensions", {{"path", p / "videos/pm.png"}}, std::string("Erro ao ler imagem: ") + kInvalid},
      // Probes and ffmpeg runs.
      {"get_asset_dimensions", {{"path", pm_mp4}}, "Não foi possível determinar as dimensões do vídeo"},
      {"get_duration", {{"path", pm_mp4}}, "Failed to parse duration"},
      {"get_video_frame", {{"path", pm_mp4}, {"timeMs", 0}}, "Unable to read the video frame"},
      {"get_preview_frame", {{"path", pm_mp4}, {"timeMs", 0}}, "Unable to read the preview frame"},
      {"generate_thumbnail", {{"projectPath", p.str()}, {"fileName", "pm.mp4"}, {"timeSeconds", 1}},
       pm_mp4 + ": not a regular file"},
      {"extract_audio", {{"projectPath", p.str()}, {"fileName", "pm.mp4"}},
       "Error extracting audio: " + pm_mp4 + ": not a regular file"},
  };
  {
    // No ffmpeg or ffprobe is run for such a file: one that were would say so.
    TempDir tools;
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
      write_file(tools / tool, std::string("#!/bin/sh\necho ") + tool + " >> '" + (tools / "ran") + "'\nexit 1\n");
      chmod((tools / tool).c_str(), 0755);
    }
    ScopedEnv path("PATH", tools.str() + ":/usr/bin:/bin");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
      expect_error(call(c.command, c.args), c.error);
    }
    // The waveform of such a file is empty.
    Outcome peaks = call("get_waveform_data", {{"path", pm_mp4}, {"samples", 10}});
    EXPECT_EQ(peaks.payload, "[]");
    EXPECT_FALSE(entry_exists(tools / "ran")) << "a tool was run: " << read_file(tools / "ran");
  }
  EXPECT_FALSE(entry_exists(p / "copy"));
  EXPECT_EQ(entries(p / "videos"), (std::vector<std::string>{"pm.mp4", "pm.png"}));
  EXPECT_FALSE(entry_exists(p / "thumbnails/pm.mp4-1.png"));
  EXPECT_FALSE(entry_exists(p / "extracted_audios/pm.mp3"));
}

// A file of `size` bytes that takes no room on disk.
void sparse_file(const std::string& path, off_t size) {
  write_file(path, "");
  ASSERT_EQ(truncate(path.c_str(), size), 0);
}

// Files read whole have a bound fitting their kind: past it the command
// answers at once that the file is too large, before reading it.
TEST(SpecialFiles, WholeFileReadsRefuseFilesOverTheirLimit) {
  TempDir p;
  sparse_file(p / "reelmint_settings.json", 4 * platform::kMiB + 1);
  make_dir(p / "project");
  sparse_file(p / "project/projectConfig.json", 4 * platform::kMiB + 1);
  sparse_file(p / "project/main1.project", 256 * platform::kMiB + 1);
  sparse_file(p / "picture.png", 256 * platform::kMiB + 1);
  const std::string settings = "File too large (os error 27): the limit is 4 MiB";
  const std::string snapshot = "File too large (os error 27): the limit is 256 MiB";
  struct Case {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      {"read_settings_file", {{"path", p / "reelmint_settings.json"}}, settings},
      {"load_project_config", {{"path", p / "project"}}, "Erro de leitura no disco: " + settings},
      {"load_latest_project", {{"projectPath", p / "project"}}, snapshot},
      {"load_specific_project", {{"projectPath", p / "project"}, {"fileName", "main1.project"}}, snapshot},
      {"read_specific_file", {{"projectPath", p / "project"}, {"fileName", "main1.project"}}, snapshot},
      {"get_image_data", {{"path", p / "picture.png"}}, "File too large (os error 27)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    expect_error(call(c.command, c.args), c.error);
  }
}

// The id of a process that has ended.
pid_t ended_process() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status;
  waitpid(pid, &status, 0);
  return pid;
}

TEST(SpecialFiles, ASaveRemovesTemporaryFilesOfKilledSavesOnly) {
  TempDir p;
  const std::string dead = platform::decimal(ended_process());
  const std::string live = platform::decimal(getpid());
  const std::string stale = ".reelmint-" + dead + "-3.tmp", own = ".reelmint-" + live + "-99999.tmp";
  write_file(p / stale, "half a snapshot");
  write_file(p / own, "in use");
  write_file(p / "notes.tmp", "keep");
  ASSERT_TRUE(call("save_project_data", {{"projectPath", p.str()}, {"data", "{}"}, {"timestamp", 1}}).ok);
  EXPECT_EQ(entries(p.str()), (std::vector<std::string>{own, "main1.project", "notes.tmp"}));

  // The settings file's folder is cleaned the same way.
  make_dir(p / "settings");
  write_file(p / ("settings/" + stale), "half");
  ASSERT_TRUE(call("save_settings_file", {{"path", p / "settings/reelmint_settings.json"}, {"content", "{}"}}).ok);
  EXPECT_EQ(entries(p / "settings"), std::vector<std::string>{"reelmint_settings.json"});
}

}  // namespace
}  // namespace rm::projects
