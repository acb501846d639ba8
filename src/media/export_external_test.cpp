/*
 * Tests the exporter road at two levels: export_config_text() and progress_value() are called
 * directly on literal inputs, while the export_video and cancel_export commands run through a
 * Registry against a shell script written beside the test executable. A test steers that script
 * with files in a project folder, and the script leaves there what it was given. What the program
 * makes of the run comes back as captured standard output, recorded app events and the exporter
 * handle in the shared state. The script runs in parallel with the test, so tests wait with
 * ended() or pid_of() until the run has reached a known point.
 */
#include "media/commands.h"
#include "media/export_external.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "media/export_state.h"
#include "media/media_text.h"
#include "testing/export_support.h"
#include "testing/support.h"

namespace rm {
namespace {

namespace fs = std::filesystem;
using testing::CapturedStdout;
using testing::read_file_or_empty;
using testing::TempDir;
using testing::wait_for;
using testing::write_file;

// ---- the job file -------------------------------------------------------------

TEST(ExportConfig, PrettyFormWithKeysInAscendingOrderAtEveryLevel) {
  // Width stands before height here and after it in the expected text, so the sorting is checked
  // in nested objects too.
  const json dimensions = json::parse(R"({"width":1920,"height":1080})");
  // The numbers sit at the edges of their types: 12345678901234567890 is too large for a signed
  // 64-bit integer, and -9007199254740993 is one beyond what a double holds exactly, so a detour
  // through double would change its digits.
  const json clips = json::parse(R"([
    {"z":1,"a":{"y":[],"b":{},"m":[1,2.5,-3]},"text":"a\"b\\c\n\t\u0001é\u007f"},
    {"big":12345678901234567890,"neg":-9007199254740993,"f":1e20,"g":1e-7,"h":100.0,"i":0.1,"j":1e15,"k":1e16,"l":1.5e-5,"o":-0.000123,"p":2.5e300,"q":123456.789,"r":0.0,"n":null,"t":true,"u":false},
    []
  ])");
  // The exponent form begins between neighbouring inputs: 1e15 is written out with ".0" while 1e16
  // stays as it is, and 1.5e-5 becomes 0.000015 while 1e-7 stays. U+0001 is escaped, but é and the
  // 0x7f byte go out raw.
  const std::string expected =
      "{\n"
      "  \"clips\": [\n"
      "    {\n"
      "      \"a\": {\n"
      "        \"b\": {},\n"
      "        \"m\": [\n"
      "          1,\n"
      "          2.5,\n"
      "          -3\n"
      "        ],\n"
      "        \"y\": []\n"
      "      },\n"
      "      \"text\": \"a\\\"b\\\\c\\n\\t\\u0001é\x7f\",\n"
      "      \"z\": 1\n"
      "    },\n"
      "    {\n"
      "      \"big\": 12345678901234567890,\n"
      "      \"f\": 1e20,\n"
      "      \"g\": 1e-7,\n"
      "      \"h\": 100.0,\n"
      "      \"i\": 0.1,\n"
      "      \"j\": 1000000000000000.0,\n"
      "      \"k\": 1e16,\n"
      "      \"l\": 0.000015,\n"
      "      \"n\": null,\n"
      "      \"neg\": -9007199254740993,\n"
      "      \"o\": -0.000123,\n"
      "      \"p\": 2.5e300,\n"
      "      \"q\": 123456.789,\n"
      "      \"r\": 0.0,\n"
      "      \"t\": true,\n"
      "      \"u\": false\n"
      "    },\n"
      "    []\n"
      "  ],\n"
      "  \"export_path\": \"/out/film.mp4\",\n"
      "  \"project_dimensions\": {\n"
      "    \"height\": 1080,\n"
      "    \"width\": 1920\n"
      "  },\n"
      "  \"project_path\": \"/p/Meu projeto\",\n"
      "  \"reelmint_settings\": \"/s\"\n"
      "}";
  EXPECT_EQ(media::export_config_text("/p/Meu projeto", "/out/film.mp4", "/s", dimensions, clips), expected);
  // Empty containers stay on one line as {} and [], and empty strings keep their keys.
  EXPECT_EQ(media::export_config_text("", "", "", json::object(), json::array()),
            "{\n  \"clips\": [],\n  \"export_path\": \"\",\n  \"project_dimensions\": {},\n"
            "  \"project_path\": \"\",\n  \"reelmint_settings\": \"\"\n}");
}

// ---- progress lines ---------------------------------------------------------------

struct ProgressCase {
  const char* line;      // as the exporter writes it (before trimming)
  // A signed 64-bit type holds both the -1 marker and 4294967295, the largest uint32_t.
  long long percent;     // -1: not a progress line
};

// Two tests read these rows: LineRule passes them to progress_value() one by one, and the relay
// test has the script write them to its standard error, so a row must not contain a line feed.
// 4294967296 is one past the 32-bit range, and "PERCENT:1 PERCENT:2" fails because the text after
// the first mark, "1 PERCENT:2", is not digits only.
const ProgressCase kProgressCases[] = {
    {"PERCENT:42", 42},
    {"   PERCENT:42  \t", 42},
    {"\xC2\xA0PERCENT:43\xE3\x80\x80", 43},  // Unicode blanks around the line
    {"step 3 PERCENT:7", 7},
    {"PERCENT:+8", 8},
    {"PERCENT:007", 7},
    {"PERCENT:0", 0},
    {"PERCENT:4294967295", 4294967295LL},
    {"PERCENT: 42", -1},
    {"PERCENT:42%", -1},
    {"PERCENT:-5", -1},
    {"PERCENT:", -1},
    {"PERCENT:+", -1},
    {"PERCENT:4294967296", -1},
    {"PERCENT:1 PERCENT:2", -1},
    {"percent:5", -1},
    {"Progress 50%", -1},
};

TEST(ExportProgress, LineRule) {
  for (const auto& c : kProgressCases) {
    // progress_value() expects a trimmed line; the blanks after "PERCENT:42" would otherwise count
    // as part of the number.
    auto v = media::progress_value(media::trim_unicode(c.line));
    if (c.percent < 0) {
      EXPECT_FALSE(v.has_value()) << c.line;
    } else {
      // Stops the test on an empty result, since the next line dereferences it.
      ASSERT_TRUE(v.has_value()) << c.line;
      EXPECT_EQ(*v, static_cast<uint32_t>(c.percent)) << c.line;
    }
  }
}

// ---- the exporter stand-in ----------------------------------------------------------

// A stand-in `exporter` beside the test executable, for the time of a test. It
// reads its job file and acts on files its test puts beside that file:
// exporter_stderr.txt (written to its standard error), exporter_wait (keeps it
// running until exporter_release appears) and exporter_code (its exit code).
class ExternalExport : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    // readlink() adds no terminating zero, so the path is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    exporter_ = fs::path(std::string(buf, static_cast<size_t>(n))).parent_path() / "exporter";
    write_file(exporter_,
               "#!/bin/sh\n"
               "cfg=\"$1\"\n"
               "dir=\"${cfg%/*}\"\n"
               "cat \"$cfg\" > \"$dir/exporter_seen.json\"\n"
               "printf '%s' \"$cfg\" > \"$dir/exporter_arg\"\n"
               "printf '%s' \"$PYTHONUNBUFFERED\" > \"$dir/exporter_env\"\n"
               "echo $$ > \"$dir/exporter_pid\"\n"
               "[ -p /dev/stdin ] && echo pipe > \"$dir/exporter_stdin\"\n"
               "[ -f \"$dir/exporter_stderr.txt\" ] && cat \"$dir/exporter_stderr.txt\" >&2\n"
               "if [ -f \"$dir/exporter_wait\" ]; then\n"
               "  while [ ! -e \"$dir/exporter_release\" ]; do sleep 0.02; done\n"
               "fi\n"
               "code=0\n"
               "[ -f \"$dir/exporter_code\" ] && code=$(cat \"$dir/exporter_code\")\n"
               "exit $code\n");
    // Without the execute permission the script could not be started as a program.
    fs::permissions(exporter_, fs::perms::owner_all);
    project_ = tmp_.path() / "projeto";
    fs::create_directories(project_);
    // Held in an optional so that TearDown() can end the capture before the fixture is destroyed.
    console_.emplace(tmp_.path() / "stdout.txt");
  }
  void TearDown() override {
    // Failure messages printed during the test went into the capture too.
    const std::string captured = console();
    // The capture has to end first, or the printf below would land in the captured file instead of
    // the test's output.
    console_.reset();
    if (HasFailure()) std::printf("captured standard output:\n%s\n", captured.c_str());
    // FailureTexts has removed the script already; with an error code, neither that nor a failed
    // removal throws out of TearDown().
    std::error_code ec;
    fs::remove(exporter_, ec);
  }

  // Gives equal values for the same project at each call, so a test can rebuild from it the job
  // file it expects.
  json args(const fs::path& project) const {
    return {{"projectPath", project.string()},
            {"exportPath", "/out/film.mp4"},
            {"reelmintSettings", "/settings"},
            {"projectDimensions", {{"width", 1920}, {"height", 1080}}},
            {"clips", json::array({{{"id", "c1"}, {"start", 0.5}}})}};
  }
  // Answers once the exporter is started, not when it ends: with exporter_wait in the folder the
  // script is still running afterwards.
  Outcome start(const fs::path& project) {
    return testing::call(registry_, "export_video", args(project));
  }
  Outcome cancel() { return testing::call(registry_, "cancel_export", json::object()); }

  std::string console() const { return console_->text(); }
  size_t count(const std::string& needle) const {
    std::string text = console();
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }
  // The text searched for stops before the code, so "Some(0)" and "None" endings both count. The
  // count covers the whole test: after two starts, ended(2) waits for both.
  bool ended(size_t how_many = 1) const {
    return wait_for([&] { return count("Renderização concluída com código: ") >= how_many; });
  }
  int pid_of(const fs::path& project) {
    // The shell creates the file before it writes the id. Waiting for the line feed makes sure the
    // whole number is there, as std::stoi throws on an empty text.
    EXPECT_TRUE(wait_for([&] { return read_file_or_empty(project / "exporter_pid").find('\n') != std::string::npos; }));
    return std::stoi(read_file_or_empty(project / "exporter_pid"));
  }

  TempDir tmp_;
  fs::path exporter_, project_;
  std::optional<CapturedStdout> console_;
  testing::RecordingApp app_;
  ExportState state_;
  // Members are initialized in the order of declaration, so app_ and state_ must stay above this
  // one, whose initializer uses them.
  Registry registry_ = [this] {
    Registry r;
    register_media_commands(r, app_, state_);
    return r;
  }();
};

TEST_F(ExternalExport, StartsTheExporterWithItsJobFile) {
  Outcome o = start(project_);
  ASSERT_TRUE(o.ok) << o.payload;
  EXPECT_EQ(o.payload, "null");
  ASSERT_TRUE(ended());
  EXPECT_EQ(read_file_or_empty(project_ / "export_config.json"),
            media::export_config_text(project_.string(), "/out/film.mp4", "/settings",
                                      args(project_)["projectDimensions"], args(project_)["clips"]));
  // The script copied the job file as it started, so equal texts show that the file was complete
  // by then.
  EXPECT_EQ(read_file_or_empty(project_ / "exporter_seen.json"), read_file_or_empty(project_ / "export_config.json"));
  // Checks the key order against a literal, independently of export_config_text(), which made the
  // expected text above.
  EXPECT_NE(read_file_or_empty(project_ / "export_config.json").find("\"height\": 1080,\n    \"width\": 1920"),
            std::string::npos);
  EXPECT_EQ(read_file_or_empty(project_ / "exporter_arg"), (project_ / "export_config.json").string());
  EXPECT_EQ(read_file_or_empty(project_ / "exporter_env"), "1");
  EXPECT_EQ(read_file_or_empty(project_ / "exporter_stdin"), "pipe\n");
  // Comparing the whole output also shows that a run without progress lines prints nothing else.
  EXPECT_EQ(console(), "Renderização concluída com código: Some(0)\n");
  EXPECT_TRUE(app_.taken().empty());
}

TEST_F(ExternalExport, RelaysProgressLinesAsEventsAndConsoleLines) {
  std::string lines, expected_console;
  std::vector<std::pair<std::string, std::string>> expected_events;
  for (const auto& c : kProgressCases) {
    lines += std::string(c.line) + "\n";
    if (c.percent >= 0) {
      // The event carries the number printed anew, not the text of the line: "PERCENT:007" arrives
      // as "7" and "PERCENT:+8" as "8".
      expected_events.emplace_back("export-progress", std::to_string(c.percent));
      expected_console += "Progresso Real: " + std::to_string(c.percent) + "%\n";
    }
  }
  lines += "PERCENT:99\r\n";  // a carriage return before the line feed
  // A byte that is not valid UTF-8 must not cost the line its percentage.
  lines += "bad \xFF bytes PERCENT:5\n";
  lines += "PERCENT:100";  // no final line feed
  expected_events.emplace_back("export-progress", "99");
  expected_events.emplace_back("export-progress", "5");
  expected_events.emplace_back("export-progress", "100");
  expected_console += "Progresso Real: 99%\nProgresso Real: 5%\nProgresso Real: 100%\n";
  write_file(project_ / "exporter_stderr.txt", lines);
  write_file(project_ / "exporter_code", "3");

  ASSERT_TRUE(start(project_).ok);
  ASSERT_TRUE(ended());
  EXPECT_EQ(app_.taken(), expected_events);
  // The exact match also fixes the order: the exit code comes after the last progress line, even
  // though that line had no line feed.
  EXPECT_EQ(console(), expected_console + "Renderização concluída com código: Some(3)\n");
}

TEST_F(ExternalExport, CancelWithoutAnExporterAnswersNull) {
  Outcome o = cancel();
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.payload, "null");
  EXPECT_EQ(cancel().payload, "null");
}

TEST_F(ExternalExport, CancelKillsTheRunningExporter) {
  write_file(project_ / "exporter_wait", "");
  ASSERT_TRUE(start(project_).ok);
  const int pid = pid_of(project_);
  // Signal 0 delivers nothing and only asks whether the process exists.
  EXPECT_EQ(::kill(pid, 0), 0);  // still running

  Outcome o = cancel();
  EXPECT_TRUE(o.ok) << o.payload;
  EXPECT_EQ(o.payload, "null");
  ASSERT_TRUE(ended());
  // A process ended by a signal has no exit code, hence "None".
  EXPECT_EQ(console(), "Renderização concluída com código: None\n");
  {
    // The block gives the mutex back before the next cancel() works on the same state.
    std::lock_guard<std::mutex> lock(state_.mutex);
    EXPECT_FALSE(state_.exporter.has_value());
  }
  EXPECT_EQ(cancel().payload, "null");  // a second cancel finds nothing
}

// The state keeps the handle of an exporter that ended by itself; cancelling
// then signals nothing (its id may belong to another program by now).
TEST_F(ExternalExport, CancelAfterTheExporterEndedOnItsOwn) {
  ASSERT_TRUE(start(project_).ok);
  ASSERT_TRUE(ended());
  {
    std::lock_guard<std::mutex> lock(state_.mutex);
    ASSERT_TRUE(state_.exporter.has_value());
    EXPECT_FALSE(state_.exporter->running());
  }
  Outcome o = cancel();
  EXPECT_TRUE(o.ok) << o.payload;
  EXPECT_EQ(o.payload, "null");
  std::lock_guard<std::mutex> lock(state_.mutex);
  EXPECT_FALSE(state_.exporter.has_value());
}

// The state holds a single exporter, so the second start replaces the first one's handle and a
// cancel reaches only the second.
TEST_F(ExternalExport, CancelStopsOnlyTheLatestExporter) {
  const fs::path second = tmp_.path() / "segundo";
  fs::create_directories(second);
  write_file(project_ / "exporter_wait", "");
  write_file(second / "exporter_wait", "");
  write_file(project_ / "exporter_stderr.txt", "PERCENT:10\n");
  write_file(second / "exporter_stderr.txt", "PERCENT:20\n");
  ASSERT_TRUE(start(project_).ok);
  const int first_pid = pid_of(project_);
  ASSERT_TRUE(start(second).ok);
  const int second_pid = pid_of(second);
  // Both relays have passed their exporter's line on before the cancel: what
  // a killed exporter wrote and nobody read yet is lost with it.
  ASSERT_TRUE(wait_for([&] { return count("Progresso Real: 10%\n") == 1 && count("Progresso Real: 20%\n") == 1; }));

  EXPECT_EQ(cancel().payload, "null");
  ASSERT_TRUE(ended());
  EXPECT_EQ(count("Renderização concluída com código: None\n"), 1u);
  // A killed child that nobody has waited for still answers signal 0, so a failure here means that
  // it was reaped too.
  EXPECT_NE(::kill(second_pid, 0), 0);
  EXPECT_EQ(::kill(first_pid, 0), 0);  // the first runs on, out of reach

  // Lets the first script leave its waiting loop and end by itself with code 0.
  write_file(project_ / "exporter_release", "");
  ASSERT_TRUE(ended(2));
  EXPECT_EQ(count("Renderização concluída com código: Some(0)\n"), 1u);
  EXPECT_EQ(count("Progresso Real: 10%\n"), 1u);  // both relays spoke
  EXPECT_EQ(count("Progresso Real: 20%\n"), 1u);
  EXPECT_EQ(app_.taken().size(), 2u);
}

TEST_F(ExternalExport, FailureTexts) {
  // Nothing at the project path.
  Outcome o = start(tmp_.path() / "nada");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.payload, "A pasta do projeto não existe: " + (tmp_.path() / "nada").string());

  // A file where the project folder should be: the job file cannot be written.
  write_file(tmp_.path() / "arquivo", "");
  // The path exists, so the folder check passes, and the error comes from opening a file beneath
  // something that is not a folder (ENOTDIR, 20 on Linux).
  o = start(tmp_.path() / "arquivo");
  EXPECT_EQ(o.payload, "Erro ao gravar export_config.json no projeto: Not a directory (os error 20)");

  // No exporter beside the executable: the job file stays, the state is unchanged.
  write_file(project_ / "exporter_wait", "");
  // A running exporter gives the state a handle that the failed start below must leave in place.
  ASSERT_TRUE(start(project_).ok);
  const int pid = pid_of(project_);
  const fs::path other = tmp_.path() / "outro";
  fs::create_directories(other);
  // The shell that runs the first export has the script open, so removing its name does not
  // disturb it.
  fs::remove(exporter_);
  o = start(other);
  EXPECT_EQ(o.payload, "Falha ao iniciar processo Python: No such file or directory (os error 2)");
  EXPECT_TRUE(fs::exists(other / "export_config.json"));
  {
    std::lock_guard<std::mutex> lock(state_.mutex);
    ASSERT_TRUE(state_.exporter.has_value());
    EXPECT_EQ(state_.exporter->pid(), pid);
  }
  // Ends the waiting script, which would otherwise outlive the test.
  EXPECT_EQ(cancel().payload, "null");
  ASSERT_TRUE(ended());
}

}  // namespace
}  // namespace rm
