#include "online/video_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/stand_in_service.h"
#include "testing/support.h"

namespace {

using rm::json;
using rm::testing::call;
using rm::testing::folder_names;
using rm::testing::HttpReply;
using rm::testing::entry_exists;
using rm::testing::read_file;
using rm::testing::StandIn;
using rm::testing::write_file;
namespace fs = std::filesystem;

// The top-level name "invalid" is reserved and never resolves, so this address cannot lead to a
// real site.
const char* kVideoUrl = "https://video.example.invalid/watch?v=abc";
// U+FFFD in UTF-8, which takes the place of bytes that are not valid UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

// Written out here and not taken from download_arguments, so that a changed flag or order there
// makes the tests fail.
std::vector<std::string> download_args(const std::string& template_, const std::string& url) {
  return {"--prefer-free-formats",
          "--add-header",
          "User-Agent:Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/120.0.0.0 Safari/537.36",
          "-f",
          "bestvideo[height<=1080][ext=mp4]+bestaudio[ext=m4a]/bestvideo[height<=1080]+bestaudio/best[height<=1080]/best",
          "--merge-output-format",
          "mp4",
          "-o",
          template_,
          "--",
          url};
}

TEST(YtDlpHelpers, Sha256AndSumsFiles) {
  using rm::online::digest_from_sums;
  // The published digests of the empty text and of "abc"; the first covers input for which the
  // hashing loop does not run.
  EXPECT_EQ(rm::online::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(rm::online::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The same digest in both letter cases: a line in capitals must be answered in lower case.
  const std::string d(64, 'c'), D(64, 'C');
  // The rows without a result cover names that merely begin like the wanted one, a digest of 6
  // digits, and one of the right length whose letter g is not hexadecimal.
  struct Case {
    std::string sums;
    std::optional<std::string> want;
  } cases[] = {
      {d + "  yt-dlp_linux\n", d},
      {std::string(64, 'a') + "  yt-dlp\n" + d + "  yt-dlp_linux\n", d},
      {d + " *yt-dlp_linux\r\n", d},
      {D + "  yt-dlp_linux", d},
      {d + "  yt-dlp_linux_aarch64\n" + d + "  yt-dlp_linux.zip\n", std::nullopt},
      {"c0ffee  yt-dlp_linux\n", std::nullopt},
      {std::string(64, 'g') + "  yt-dlp_linux\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sums);
    EXPECT_EQ(digest_from_sums(c.sums, "yt-dlp_linux"), c.want);
  }
}

TEST(YtDlpHelpers, OutputTemplateReadsTheFolderLiterally) {
  using rm::online::output_template;
  EXPECT_EQ(output_template("/p/videos"), "/p/videos/%(title)s.%(ext)s");
  // A folder that itself contains "%(title)s" must not be filled in by yt-dlp, so its percent
  // signs are doubled and those of the file name are not.
  EXPECT_EQ(output_template("/p/100%/a%(title)s/videos"), "/p/100%%/a%%(title)s/videos/%(title)s.%(ext)s");
  EXPECT_EQ(output_template("/p/\xff/videos"), "/p/" + kReplacement + "/videos/%(title)s.%(ext)s");
}

// How the script behaves in one of its runs; the default is to succeed without any error output.
// The tables fill it by position, so the order of the fields matters.
struct Stage {
  int exit = 0;
  std::string err;
  bool big = false;      // 1 MiB on both pipes
  bool kill = false;     // ends by SIGKILL
  bool disable = false;  // takes its own execute bits away
};

// Each test gets its own service, state folder, project and settings path. Tests may point
// settings_ elsewhere between calls, because executable() and download() read it anew each time.
class VideoDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = env_.make_dir("state");
    // Inherited by the processes the command starts, so it has to be set before the first run.
    setenv("RM_STANDIN_YTDLP_STATE", state_.c_str(), 1);
    // The blank in the name would expose a command line that is split at blanks.
    project_ = env_.root + "/workspace/My Project";
    settings_ = env_.root + "/settings";
    // Only the project is made; the settings folder does not exist until the command or install()
    // creates it.
    fs::create_directories(project_);
  }
  // Taken out again so that later tests in the same process do not see it.
  void TearDown() override { unsetenv("RM_STANDIN_YTDLP_STATE"); }

  // Writes files only for values that differ from the default, and for the last three the mere
  // presence of the file is the signal. It removes nothing, so a table has to clear the state
  // folder between rows.
  void stage(const std::string& name, const Stage& s) {
    if (s.exit != 0) write_file(state_ + "/" + name + ".exit", std::to_string(s.exit));
    if (!s.err.empty()) write_file(state_ + "/" + name + ".stderr", s.err);
    if (s.big) write_file(state_ + "/" + name + ".big", "");
    if (s.kill) write_file(state_ + "/" + name + ".kill", "");
    if (s.disable) write_file(state_ + "/" + name + ".disable", "");
  }
  std::string executable() const { return settings_ + "/bin/yt-dlp"; }
  // Puts the script where the command looks for yt-dlp, so that no download takes place.
  void install() {
    fs::create_directories(settings_ + "/bin");
    write_file(executable(), env_.script);
    fs::permissions(executable(), fs::perms(0755));
  }
  // The argument lists of the stand-in's runs.
  std::vector<std::vector<std::string>> runs() const {
    std::vector<std::vector<std::string>> out;
    // No log means that the script has not run.
    if (!entry_exists(state_ + "/calls.log")) return out;
    std::vector<std::string> cur;
    std::string log = read_file(state_ + "/calls.log");
    size_t pos = 0;
    while (pos < log.size()) {
      size_t eol = log.find('\n', pos);
      std::string line = log.substr(pos, eol - pos);
      pos = eol + 1;
      // The log has one argument per line and this marker after each run: "-U" followed by
      // "--end--" is one run with a single argument.
      if (line == "--end--") {
        out.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(line);
      }
    }
    return out;
  }
  // Runs the command and keeps its console output in `console_`.
  rm::Outcome download(const std::string& url = kVideoUrl, const std::string& project = "") {
    ::testing::internal::CaptureStdout();
    // An empty `project` stands for project_, since a default argument cannot name a non-static
    // member.
    rm::Outcome out = call("download_youtube_video", {{"projectPath", project.empty() ? project_ : project},
                                                      {"settingsFolder", settings_},
                                                      {"url", url}});
    console_ = ::testing::internal::GetCapturedStdout();
    return out;
  }
  // The folder is put in as it is, which fits project paths without percent signs.
  std::string default_template() const { return project_ + "/videos/%(title)s.%(ext)s"; }

  StandIn env_;
  std::string state_, project_, settings_, console_;
};

TEST_F(VideoDownload, FirstUseInstallsAVerifiedExecutableAndDownloads) {
  rm::Outcome out = download();
  ASSERT_TRUE(out.ok) << out.payload;
  EXPECT_EQ(out.payload, "\"Download completed successfully\"");
  EXPECT_EQ(console_, "Binary not found. Starting download of official yt-dlp...\nyt-dlp download completed successfully.\n");

  // What is installed is exactly what the service sent.
  EXPECT_EQ(read_file(executable()), env_.script);
  struct stat st;
  ASSERT_EQ(stat(executable().c_str(), &st), 0);
  // The mask takes in the set-id and sticky bits, so the mode must be 0755 and nothing more.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // The temporary file of the installation must be gone.
  EXPECT_EQ(folder_names(settings_ + "/bin"), std::vector<std::string>{"yt-dlp"});
  auto binary = env_.server.requests_for(StandIn::kBinaryPath);
  ASSERT_EQ(binary.size(), 1u);
  // No User-Agent header is sent for this request.
  EXPECT_FALSE(binary[0].user_agent.has_value());
  EXPECT_EQ(env_.server.count(StandIn::kSumsPath), 1u);

  // After installing, the same call goes on to run the tool.
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0], download_args(default_template(), kVideoUrl));
  EXPECT_EQ(read_file(project_ + "/videos/Stand-in Video.mp4"), "video bytes");

  // Later calls use the installed executable as it is.
  fs::remove(state_ + "/ran_first");
  out = download();
  ASSERT_TRUE(out.ok) << out.payload;
  // Without an installation or an update nothing is printed.
  EXPECT_EQ(console_, "");
  // Still the one request of the first call; the log has grown to two runs.
  EXPECT_EQ(env_.server.count(StandIn::kBinaryPath), 1u);
  EXPECT_EQ(runs().size(), 2u);
}

TEST_F(VideoDownload, ArgumentListTable) {
  install();
  struct Case {
    const char* name;
    std::string project;
    std::string url;
    // The template as yt-dlp receives it. In the percent row it has "%%" where the folder on disk
    // has a single "%", and the video must still land in that folder.
    std::string template_;
    std::string written;  // where the stand-in put the video ("" to skip)
  } cases[] = {
      {"plain", project_, kVideoUrl, project_ + "/videos/%(title)s.%(ext)s", project_ + "/videos/Stand-in Video.mp4"},
      {"percent in the project path", env_.root + "/100% done/p%(title)s", kVideoUrl,
       env_.root + "/100%% done/p%%(title)s/videos/%(title)s.%(ext)s",
       env_.root + "/100% done/p%(title)s/videos/Stand-in Video.mp4"},
      {"address like an option", project_, "-U", default_template(), project_ + "/videos/Stand-in Video.mp4"},
      {"address like an option with a value", project_, "--exec=touch /tmp/never", default_template(), ""},
      {"trailing slash", project_ + "/", kVideoUrl, project_ + "/videos/%(title)s.%(ext)s", ""},
      {"invalid UTF-8 in the project path", env_.root + "/bad\xff", kVideoUrl,
       env_.root + "/bad" + kReplacement + "/videos/%(title)s.%(ext)s", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous row left, so that runs() shows this row's run alone.
    fs::remove(state_ + "/calls.log");
    fs::remove(state_ + "/ran_first");
    rm::Outcome out = download(c.url, c.project);
    ASSERT_TRUE(out.ok) << out.payload;
    ASSERT_EQ(runs().size(), 1u);
    // The two addresses that look like options must arrive unchanged as the last argument, behind
    // "--".
    EXPECT_EQ(runs()[0], download_args(c.template_, c.url));
    EXPECT_TRUE(fs::is_directory(c.project + (c.project.back() == '/' ? "" : "/") + "videos"));
    if (!c.written.empty()) {
      EXPECT_EQ(read_file(c.written), "video bytes");
    }
  }
  // The command carried by the --exec address must not have been run.
  EXPECT_FALSE(entry_exists("/tmp/never"));
}

TEST_F(VideoDownload, UpdateAndRetryTable) {
  const std::string ok_first = "\"Download completed successfully\"";
  const std::string ok_retry = "\"Download successful after core update\"";
  // The expected kinds of runs in order; DUD is a download, the update and the second download.
  const std::vector<std::string> D = {"download"}, DU = {"download", "-U"}, DUD = {"download", "-U", "download"};
  // The first rows show that the exit status comes before the text: a success that mentions an
  // update needs none. A run ended by a signal is a failure whose error output is still searched,
  // so "got 403" leads to an update. The capital U and the lower-case "sign in" do not match.
  struct Case {
    const char* name;
    Stage first, update, retry;
    bool ok;
    std::string payload;
    std::vector<std::string> runs;
  } cases[] = {
      {"success", {}, {}, {}, true, ok_first, D},
      {"success with the word update", {0, "WARNING: an update is available"}, {}, {}, true, ok_first, D},
      {"HTTP 403", {1, "ERROR: HTTP Error 403: Forbidden"}, {}, {}, true, ok_retry, DUD},
      {"the word update", {1, "ERROR: please update yt-dlp"}, {}, {}, true, ok_retry, DUD},
      {"Sign in", {1, "ERROR: Sign in to confirm you're not a bot"}, {}, {}, true, ok_retry, DUD},
      {"Update with a capital U", {1, "ERROR: Update required"}, {}, {}, false, "yt-dlp error: ERROR: Update required", D},
      {"sign in in lower case", {1, "ERROR: sign in"}, {}, {}, false, "yt-dlp error: ERROR: sign in", D},
      {"empty standard error", {1, ""}, {}, {}, false, "yt-dlp error: ", D},
      {"ended by a signal", {0, "", false, true}, {}, {}, false, "yt-dlp error: ", D},
      {"ended by a signal after 403", {0, "got 403", false, true}, {}, {}, true, ok_retry, DUD},
      {"invalid UTF-8 around the trigger", {1, "\xff" "update\xfe"}, {}, {2, "\xc3(still 403"}, false,
       "Falha persistente após update: " + kReplacement + "(still 403", DUD},
      {"invalid UTF-8 without trigger", {1, "\xffupdat\xe9"}, {}, {}, false,
       "yt-dlp error: " + kReplacement + "updat" + kReplacement, D},
      {"update fails", {1, "HTTP Error 403"}, {2, "cannot update: read-only"}, {}, false,
       "Erro interno no update: cannot update: read-only", DU},
      {"update killed", {1, "HTTP Error 403"}, {0, "", false, true}, {}, false, "Erro interno no update: ", DU},
      {"retry fails once and is not retried", {1, "403"}, {}, {1, "HTTP Error 403 again, please update"}, false,
       "Falha persistente após update: HTTP Error 403 again, please update", DUD},
      {"update cannot start", {1, "403", false, false, true}, {}, {}, false,
       "Falha ao executar comando de update: Permission denied (os error 13)", D},
      {"retry cannot start", {1, "403"}, {0, "", false, false, true}, {}, false,
       "Erro no retry: Permission denied (os error 13)", DU},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // stage() only adds files, so those of the previous row have to go first.
    for (auto& e : fs::directory_iterator(state_)) fs::remove(e.path());
    // Installed anew for each row, because a row with `disable` leaves an executable that cannot
    // be started.
    install();
    stage("first", c.first);
    stage("update", c.update);
    stage("retry", c.retry);
    rm::Outcome out = download();
    EXPECT_EQ(out.ok, c.ok);
    EXPECT_EQ(out.payload, c.payload);
    std::vector<std::string> kinds;
    for (auto& r : runs()) {
      // A run with "-U" alone is the update. Any other must have the complete download arguments,
      // which also proves that the retry repeats the first call exactly.
      if (r == std::vector<std::string>{"-U"}) {
        kinds.push_back("-U");
      } else {
        EXPECT_EQ(r, download_args(default_template(), kVideoUrl));
        kinds.push_back("download");
      }
    }
    // A process that could not start writes no log entry: the row "update cannot start" expects
    // one run, and "retry cannot start" two.
    EXPECT_EQ(kinds, c.runs);
    // The console line is printed before the update is started, so the row whose update cannot
    // start has it too, although just one run was logged.
    const bool updated = c.runs.size() > 1 || c.payload.rfind("Falha ao executar", 0) == 0;
    EXPECT_EQ(console_, updated ? "Iniciando Lazy Update do yt-dlp...\n" : "");
  }
}

TEST_F(VideoDownload, LargeOutputOnBothPipesIsDrained) {
  install();
  // 1 MiB is more than a pipe usually holds, so the script would block for good if one of its
  // pipes were not read while it runs.
  stage("first", {1, "ERROR: no formats", true});
  rm::Outcome out = download();
  EXPECT_FALSE(out.ok);
  // 1 << 20 is 1048576 letters from the error pipe with the message after them; standard output is
  // not part of the answer.
  EXPECT_EQ(out.payload, "yt-dlp error: " + std::string(1 << 20, 'e') + "ERROR: no formats");
}

TEST_F(VideoDownload, AnExistingFileIsUsedEvenWhenItCannotRun) {
  fs::create_directories(settings_ + "/bin");
  write_file(executable(), "not a program");
  // Without an execute bit the start fails with error 13.
  fs::permissions(executable(), fs::perms(0644));
  rm::Outcome out = download();
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.payload, "Erro ao iniciar yt-dlp: Permission denied (os error 13)");
  // Existence alone decides against a download: the file is neither replaced nor fetched again.
  EXPECT_TRUE(env_.server.requests().empty());
  EXPECT_EQ(read_file(executable()), "not a program");
  EXPECT_EQ(console_, "");
}

TEST_F(VideoDownload, FolderFailuresAreOsTexts) {
  write_file(env_.root + "/plain-file", "x");
  // The project is a plain file, so making "videos" below it fails with error 20.
  rm::Outcome out = download(kVideoUrl, env_.root + "/plain-file");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.payload, "Not a directory (os error 20)");
  // The media folder is made first, and its failure ends the call before the settings folder is
  // touched.
  EXPECT_FALSE(entry_exists(settings_));

  settings_ = env_.root + "/plain-file";
  out = download();
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.payload, "Not a directory (os error 20)");
  // This time the tool folder fails, after the media folder has already been made.
  EXPECT_TRUE(fs::is_directory(project_ + "/videos"));

  // A file where the tool folder should be: the executable cannot be created.
  settings_ = env_.make_dir("settings2");
  // An existing entry named "bin" passes the folder step even though it is a file, so the fault
  // shows only when the executable is written.
  write_file(settings_ + "/bin", "x");
  out = download();
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.payload, "Failed to create binary file: Not a directory (os error 20)");
  // The file had already been fetched when its creation failed.
  EXPECT_TRUE(env_.server.requests().size() >= 1u);
}

// A failed installation leaves nothing at the executable's path (nor any
// temporary file), and the next call downloads again.
TEST_F(VideoDownload, FailedInstallationsLeaveNothing) {
  const std::string good = rm::online::sha256_hex(env_.script);
  // Well formed but not the script's digest, so it gets past the format check and fails in the
  // comparison.
  const std::string wrong(64, 'd');
  std::string closed_base;
  {
    // Destroyed at the end of this block, which leaves an address that refuses connections.
    rm::testing::LocalHttpServer closed;
    closed_base = closed.base_url();
  }
  struct Case {
    const char* name;
    // Changes one thing in an otherwise working setup.
    std::function<void()> arrange;
    std::string error;  // exact, or a prefix when it ends in "(" or a blank
  } cases[] = {
      {"binary not found", [&] { env_.server.serve(StandIn::kBinaryPath, 404, "Not Found"); },
       "Failed to download binary: the server answered with HTTP status 404"},
      {"binary cut short",
       [&] {
         // The reply breaks off within the body, so a read error is reported and no digest is
         // compared.
         env_.server.route(StandIn::kBinaryPath, [&](auto&) {
           HttpReply r = HttpReply::with(200, env_.script);
           r.cut_after = 100;
           return r;
         });
       },
       "Failed to download binary: error reading response body for url (" + env_.url(StandIn::kBinaryPath) + "): "},
      {"no connection",
       [&] {
         // Here the address of the executable is the dead one, while the sums file could be
         // reached.
         rm::online::set_test_endpoints({env_.server.base_url(), closed_base + StandIn::kBinaryPath,
                                         env_.url(StandIn::kSumsPath), ""});
       },
       "Failed to connect to GitHub: error sending request for url (" + closed_base + StandIn::kBinaryPath + "): "},
      {"redirect to a refused scheme",
       [&] { env_.server.route(StandIn::kBinaryPath, [](auto&) { return HttpReply::redirect(302, "ftp://127.0.0.1/yt-dlp"); }); },
       "Failed to connect to GitHub: error sending request for url ("},
      {"digest mismatch", [&] { env_.serve_sums(StandIn::sums_for(wrong)); },
       "The downloaded yt-dlp does not match its SHA-256 digest: expected " + wrong + ", got " + good},
      {"sums file missing", [&] { env_.server.serve(StandIn::kSumsPath, 404, "Not Found"); },
       "Failed to get the expected SHA-256 digest of yt-dlp: the server answered with HTTP status 404"},
      {"sums file without the file's line", [&] { env_.serve_sums(std::string(64, 'a') + "  yt-dlp\n"); },
       "Failed to get the expected SHA-256 digest of yt-dlp: \"yt-dlp_linux\" is not listed in " +
           env_.url(StandIn::kSumsPath)},
      {"sums unreachable",
       [&] {
         // The reverse: the executable arrives, and the call fails when it asks for the digest.
         rm::online::set_test_endpoints({env_.server.base_url(), env_.url(StandIn::kBinaryPath),
                                         closed_base + StandIn::kSumsPath, ""});
       },
       "Failed to get the expected SHA-256 digest of yt-dlp: error sending request for url ("},
      {"pinned digest wins over a matching sums file", [&] { env_.use_config(wrong); },
       "The downloaded yt-dlp does not match its SHA-256 digest: expected " + wrong + ", got " + good},
      {"pinned value that is no digest", [&] { env_.use_config("sha256:1234"); },
       "The pinned SHA-256 digest of yt-dlp is not a SHA-256 digest: \"sha256:1234\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the settings folder each row is a first use again.
    fs::remove_all(settings_);
    env_.server.serve(StandIn::kBinaryPath, 200, env_.script);
    env_.serve_sums(StandIn::sums_for(good));
    // Restores the working configuration before arrange() runs; the other way round, the row's
    // change would be lost.
    env_.use_config();
    c.arrange();
    rm::Outcome out = download();
    EXPECT_FALSE(out.ok);
    // These texts go on with wording from the system or the HTTP library, so only their beginning
    // is compared.
    if (c.error.back() == ' ' || c.error.back() == '(') {
      EXPECT_EQ(out.payload.rfind(c.error, 0), 0u) << out.payload;
    } else {
      EXPECT_EQ(out.payload, c.error);
    }
    // The folder itself was made before the download and stays behind empty.
    EXPECT_TRUE(folder_names(settings_ + "/bin").empty());
    // The opening line alone: the line about completion follows only a finished installation.
    EXPECT_EQ(console_, "Binary not found. Starting download of official yt-dlp...\n");
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(fs::is_directory(project_ + "/videos"));  // made before the executable is looked at
  }

  // Once the release is sound again, the next call installs it.
  env_.server.serve(StandIn::kBinaryPath, 200, env_.script);
  // With the setup working again, the earlier failures must have left nothing behind that blocks a
  // new attempt.
  env_.serve_sums(StandIn::sums_for(good));
  env_.use_config();
  rm::Outcome out = download();
  ASSERT_TRUE(out.ok) << out.payload;
  EXPECT_EQ(read_file(executable()), env_.script);
}

TEST_F(VideoDownload, DigestSourcesAndRedirects) {
  const std::string good = rm::online::sha256_hex(env_.script);
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"pinned digest without a sums file",
       [&] {
         // The sums file answers 404, so the row can succeed only if a pinned digest makes that
         // request unnecessary.
         env_.server.serve(StandIn::kSumsPath, 404, "");
         env_.use_config(good);
       }},
      {"pinned digest in capitals with blanks", [&] {
         // The script's digest is lower case; in capitals and with blanks around it, it matches
         // only after trimming and lower-casing.
         std::string upper = good;
         for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         env_.server.serve(StandIn::kSumsPath, 404, "");
         env_.use_config(" " + upper + "\n");
       }},
      {"binary-mode sums line with CRLF", [&] { env_.serve_sums("x  y\r\n" + good + " *yt-dlp_linux\r\n"); }},
      {"release download redirected", [&] {
         // The target is a path without a host, to be resolved against the service. The sums file
         // is still searched for the name in the configured address, since "1234" is not listed
         // there.
         env_.server.route(StandIn::kBinaryPath, [](auto&) { return HttpReply::redirect(302, "/objects/1234"); });
         env_.server.serve("/objects/1234", 200, env_.script);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(settings_);
    fs::remove(state_ + "/ran_first");
    env_.server.serve(StandIn::kBinaryPath, 200, env_.script);
    env_.serve_sums(StandIn::sums_for(good));
    env_.use_config();
    // Runs after the defaults above, so that the row's change takes effect.
    c.arrange();
    rm::Outcome out = download();
    ASSERT_TRUE(out.ok) << out.payload;
    // Whatever the digest's source, the installed bytes are those of the script.
    EXPECT_EQ(read_file(executable()), env_.script);
  }
}

TEST_F(VideoDownload, AWriteCutShortInstallsNothing) {
  // Declared outside the block so that the outcome outlives the file size limit.
  rm::Outcome out;
  {
    // The reply is held in memory, so the limit is first met when the executable is written.
    rm::testing::FileSizeLimit limit(500);  // the stand-in is larger
    out = download();
  }
  EXPECT_FALSE(out.ok);
  // Creating the temporary file worked, so the text is the one for a failed write, with error 27.
  EXPECT_EQ(out.payload, "Failed to write binary to disk: File too large (os error 27)");
  // The partly written file was removed, and nothing stands under the final name.
  EXPECT_TRUE(folder_names(settings_ + "/bin").empty());
  EXPECT_TRUE(runs().empty());
}

}  // namespace
