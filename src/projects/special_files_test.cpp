// Pipes, devices and folders where the commands expect a file to read whole:
// every command answers at once with its usual failure for an unreadable
// file, and never waits on the pipe or reads the device without end.
#include <sys/wait.h>

#include "platform/text.h"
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
