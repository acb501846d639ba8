#include "online/fonts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/text.h"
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
using rm::testing::testdata;
using rm::testing::write_file;
namespace fs = std::filesystem;

// Looks for `p` at position 0 only. Used for errors that end in a cause worded by a library or the
// system.
bool starts_with(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// ---- list_fonts ----------------------------------------------------------------

TEST(ListFonts, ListsTtfAndOtfEntriesInAnyCase) {
  StandIn env;
  const std::string fonts = env.make_dir("settings/fonts");
  // What counts is the text after the last ".", unless that dot starts the name. "..ttf" has its
  // last dot at index 1 and is listed; ".ttf" has it at index 0 and "ttf" has none, so both are
  // left out. "note.ttf.bak" counts as "bak", and "x." has an empty extension.
  for (const char* f : {"Title.TTF", "Mono.Otf", "plain.ttf", "..ttf", "Sans.woff2", "ttf", ".ttf", "note.ttf.bak",
                        "x.", "\xff\xfe.otf"})
    write_file(fonts + "/" + f, "x");
  // A folder and a dangling link are listed too: list_fonts() goes by the entry's name and does
  // not look at its type or target.
  fs::create_directory(fonts + "/Old.ttf");
  fs::create_symlink("/nonexistent", fonts + "/Link.otf");

  // Both spellings must give the same paths, with no doubled "/".
  for (const std::string& given : {fonts, fonts + "/"}) {
    SCOPED_TRACE(given);
    rm::Outcome out = call("list_fonts", {{"fontsPath", given}});
    ASSERT_TRUE(out.ok) << out.payload;
    json list = json::parse(out.payload);
    ASSERT_TRUE(list.is_array());
    std::set<std::string> got;
    for (auto& p : list) got.insert(p.get<std::string>());
    // The set makes the comparison independent of listing order but would hide a path listed
    // twice; equal sizes rule that out.
    EXPECT_EQ(got.size(), list.size());
    std::set<std::string> want;
    // Each of the bytes FF and FE becomes its own U+FFFD, hence two of them before ".otf".
    for (const char* f : {"Title.TTF", "Mono.Otf", "plain.ttf", "..ttf", "Old.ttf", "Link.otf", "\xEF\xBF\xBD\xEF\xBF\xBD.otf"})
      want.insert(fonts + "/" + f);
    EXPECT_EQ(got, want);
  }
}

TEST(ListFonts, MissingFolderIsEmptyAndAFileIsAnError) {
  StandIn env;
  rm::Outcome out = call("list_fonts", {{"fontsPath", env.root + "/nowhere/fonts"}});
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.payload, "[]");

  // A regular file passes the existence check that gives "[]" for a missing folder, so listing it
  // is tried and fails with ENOTDIR (20).
  write_file(env.root + "/file", "x");
  out = call("list_fonts", {{"fontsPath", env.root + "/file"}});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.payload, "Not a directory (os error 20)");
}

// ---- fetch_cloud_fonts -----------------------------------------------------------

TEST(FetchCloudFonts, ReturnsTheCatalogueWithSortedKeys) {
  StandIn env;
  rm::Outcome out = call("fetch_cloud_fonts", json::object());
  ASSERT_TRUE(out.ok) << out.payload;
  EXPECT_EQ(out.payload,
            "{\"base\":null,\"fonts\":["
            "{\"file\":\"StandIn.ttf\",\"id\":\"stand-in-sans\",\"name\":\"Stand In Sans\",\"weight\":400},"
            "{\"file\":\"Mono Caf\xC3\xA9.otf\",\"id\":\"mono\",\"name\":\"Mono\",\"scale\":1.25,\"tags\":[\"code\",\"narrow\"]},"
            "{\"file\":\"old.ttf\",\"id\":\"dup-last\"}],"
            "\"version\":3}");
  auto log = env.server.requests_for("/fonts.json");
  ASSERT_EQ(log.size(), 1u);
  // The catalogue request names the app, whereas the font download further down is expected to
  // send no user agent. The fallback text makes a missing header readable in a failure.
  EXPECT_EQ(log[0].user_agent.value_or("<none>"), "ReelMint-App");
}

TEST(FetchCloudFonts, TheBodyDecidesNotTheStatus) {
  StandIn env;
  // A 503 whose body is valid JSON still counts as an answer, so the page receives the service's
  // own error object.
  env.server.serve("/fonts.json", 503, testdata("fonts_error.json"));
  rm::Outcome out = call("fetch_cloud_fonts", json::object());
  ASSERT_TRUE(out.ok) << out.payload;
  EXPECT_EQ(out.payload, "{\"error\":\"maintenance\",\"retry\":true}");

  // None of these bodies parses as JSON, and each comes with status 200, so the failure is due to
  // the body alone.
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"html error page", testdata("fonts_not_json.html")},
      {"empty body", ""},
      {"invalid UTF-8", "{\"fonts\":[\"\xff\"]}"},
      {"truncated", "{\"fonts\":["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.server.serve("/fonts.json", 200, c.body);
    out = call("fetch_cloud_fonts", json::object());
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(starts_with(out.payload, "error decoding response body from " + env.url("/fonts.json") + ": "))
        << out.payload;
  }
}

TEST(FetchCloudFonts, UnreachableServiceFails) {
  StandIn env;
  std::string base;
  {
    // Destroyed at the end of the block, which leaves `base` pointing at a port where nobody
    // listens any more.
    rm::testing::LocalHttpServer closed;
    base = closed.base_url();
  }
  rm::online::set_test_endpoints({base, "", "", ""});
  rm::Outcome out = call("fetch_cloud_fonts", json::object());
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(starts_with(out.payload, "error sending request for url (" + base + "/fonts.json): ")) << out.payload;
}

// ---- download_font_file ------------------------------------------------------------

TEST(DownloadFontFile, StoresTheBodyAndReplacesAnExistingFile) {
  StandIn env;
  const std::string fonts = env.make_dir("settings/fonts");
  const std::string target = fonts + "/StandIn.ttf";
  // Longer than the new font on purpose: writing over it in place would leave a tail of "o" bytes.
  write_file(target, std::string(100000, 'o'));  // an older, longer file

  rm::Outcome out = call("download_font_file", {{"url", env.url("/assets/fonts/StandIn.ttf")}, {"path", target}});
  ASSERT_TRUE(out.ok) << out.payload;
  EXPECT_EQ(out.payload, "null");
  EXPECT_EQ(read_file(target), rm::testing::font_bytes());
  // No temporary file remains beside the font.
  EXPECT_EQ(folder_names(fonts), std::vector<std::string>{"StandIn.ttf"});
  auto log = env.server.requests_for("/assets/fonts/StandIn.ttf");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].user_agent.has_value());

  // Redirects are followed; a listed font shows up in list_fonts.
  env.server.route("/moved.ttf", [](auto&) { return HttpReply::redirect(301, "/assets/fonts/StandIn.ttf"); });
  // The stored name comes from `path` alone; neither the requested nor the redirected address
  // affects it.
  out = call("download_font_file", {{"url", env.url("/moved.ttf")}, {"path", fonts + "/Moved.ttf"}});
  ASSERT_TRUE(out.ok) << out.payload;
  EXPECT_EQ(read_file(fonts + "/Moved.ttf"), rm::testing::font_bytes());
  out = call("list_fonts", {{"fontsPath", fonts}});
  // The two are StandIn.ttf and Moved.ttf.
  EXPECT_EQ(json::parse(out.payload).size(), 2u);
}

TEST(DownloadFontFile, FailuresLeaveTheExistingFileUntouched) {
  StandIn env;
  const std::string fonts = env.make_dir("settings/fonts");
  const std::string target = fonts + "/Keep.ttf";
  write_file(target, "old font");
  env.server.serve("/assets/fonts/missing.ttf", 404, "not here");
  env.server.route("/assets/fonts/cut.ttf", [](auto&) {
    HttpReply r = HttpReply::with(200, rm::testing::font_bytes());
    // Ends the body after 100 bytes, so the status check passes and the failure comes from reading
    // the body.
    r.cut_after = 100;
    return r;
  });
  // The redirect leads out of HTTP and is refused; the error names the address first asked for,
  // not the redirect's target.
  env.server.route("/assets/fonts/to-file", [](auto&) { return HttpReply::redirect(302, "file:///etc/passwd"); });

  // The cases cover the stages of a download in turn: a bad status, a body cut short, a request
  // that cannot be sent, and texts that are no URL. Each has its own wording, so the prefix also
  // tells which check stopped it.
  struct Case {
    std::string url;
    std::string error_start;
  } cases[] = {
      {env.url("/assets/fonts/missing.ttf"), "Failed to download font file: the server answered with HTTP status 404"},
      {env.url("/assets/fonts/cut.ttf"), "error reading response body for url (" + env.url("/assets/fonts/cut.ttf") + "): "},
      {env.url("/assets/fonts/to-file"), "error sending request for url (" + env.url("/assets/fonts/to-file") + "): "},
      {"file:///etc/passwd", "error sending request for url (file:///etc/passwd): "},
      {"fonts.example/x.ttf", "invalid URL \"fonts.example/x.ttf\": "},
      {"", "invalid URL \"\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    rm::Outcome out = call("download_font_file", {{"url", c.url}, {"path", target}});
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(starts_with(out.payload, c.error_start)) << out.payload;
    // download_font_file() writes only after the status and the whole body have been accepted, so
    // none of these cases gets as far as the target.
    EXPECT_EQ(read_file(target), "old font");
    EXPECT_EQ(folder_names(fonts), std::vector<std::string>{"Keep.ttf"});
  }
}

TEST(DownloadFontFile, WriteFailuresAreOsTextsAndCreateNothing) {
  StandIn env;
  const std::string settings = env.make_dir("settings");
  const std::string url = env.url("/assets/fonts/StandIn.ttf");

  // No font folder: nothing is created, not even the folder.
  rm::Outcome out = call("download_font_file", {{"url", url}, {"path", settings + "/fonts/StandIn.ttf"}});
  EXPECT_FALSE(out.ok);
  // The path has a valid form, so the font is fetched first; the write then fails with ENOENT (2)
  // because the download makes no folder.
  EXPECT_EQ(out.payload, "No such file or directory (os error 2)");
  EXPECT_TRUE(folder_names(settings).empty());

  // A write cut short by a full disk (here: a file-size limit) leaves nothing.
  const std::string fonts = env.make_dir("settings/fonts");
  write_file(fonts + "/StandIn.ttf", "old font");
  {
    // The font is longer than 1000 bytes, so the write stops with EFBIG (27). The old font
    // survives because the new bytes take its place only once they are complete.
    rm::testing::FileSizeLimit limit(1000);
    out = call("download_font_file", {{"url", url}, {"path", fonts + "/StandIn.ttf"}});
  }
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.payload, "File too large (os error 27)");
  EXPECT_EQ(read_file(fonts + "/StandIn.ttf"), "old font");
  EXPECT_EQ(folder_names(fonts), std::vector<std::string>{"StandIn.ttf"});
}

// A font's path is built from a name of the service's catalogue: a path that
// does not end in a single file name, or climbs with "..", is refused before
// any request.
TEST(DownloadFontFile, RefusesPathsThatAreNoFontFileName) {
  StandIn env;
  const std::string fonts = env.make_dir("settings/fonts");
  const std::string url = env.url("/assets/fonts/StandIn.ttf");
  // The first and fourth paths contain "..", as does the last; the second ends in an empty part,
  // the third in ".", and the empty path has no name at all.
  for (const std::string& path : {fonts + "/../../escape.ttf", fonts + "/", fonts + "/.", fonts + "/..",
                                  std::string(""), std::string("../x.ttf")}) {
    SCOPED_TRACE(path);
    rm::Outcome out = call("download_font_file", {{"url", url}, {"path", path}});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload, "Invalid font file path: " + rm::platform::debug_quote(path));
  }
  // The length of 8 keeps the NUL inside the text. The error differs from the one above because
  // the command turns such a path away before download_font_file() gets to see it.
  rm::Outcome nul = call("download_font_file", {{"url", url}, {"path", fonts + std::string("/a\0b.ttf", 8)}});
  EXPECT_FALSE(nul.ok);
  EXPECT_EQ(nul.payload, "Invalid path: it contains a NUL byte");
  EXPECT_EQ(env.server.requests().size(), 0u);
  EXPECT_TRUE(folder_names(fonts).empty());
  // From settings/fonts, two steps up lead to the test's root, which is where the first path would
  // have written.
  EXPECT_FALSE(entry_exists(env.root + "/escape.ttf"));
}

// ---- open_font_folder --------------------------------------------------------------

class OpenFontFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    tools_ = env_.make_dir("tools");
    fs::copy_file(rm::testing::testdata_dir() + "/xdg-open", tools_ + "/xdg-open");
    // The copy must be executable, or the search along PATH would not start it.
    fs::permissions(tools_ + "/xdg-open", fs::perms(0755));
    log_ = env_.root + "/xdg-open.log";
    setenv("RM_STANDIN_XDG_LOG", log_.c_str(), 1);
  }
  // The environment belongs to the whole process, so tests that run later would otherwise inherit
  // these changes.
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("RM_STANDIN_XDG_LOG");
  }
  // Waits for the detached opener to have written its log.
  std::string opener_log() {
    // Polls every 20 ms up to 1500 times, about 30 seconds at most; the command does not wait for
    // the opener, so the log may appear after the answer.
    for (int i = 0; i < 1500 && !entry_exists(log_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The marker text makes a missing log show up as a readable mismatch.
    return entry_exists(log_) ? read_file(log_) : "<the opener never ran>";
  }

  StandIn env_;
  std::string old_path_, tools_, log_;
};

TEST_F(OpenFontFolder, CreatesTheFolderAndStartsTheOpener) {
  setenv("PATH", (tools_ + ":/usr/bin:/bin").c_str(), 1);
  const std::string settings = env_.root + "/new/settings";  // parents missing too
  rm::Outcome out = call("open_font_folder", {{"path", settings + "/"}});
  ASSERT_TRUE(out.ok) << out.payload;
  EXPECT_EQ(out.payload, "null");
  EXPECT_TRUE(fs::is_directory(settings + "/fonts"));
  // The log holds the folder the opener was given; the "/" at the end of the argument has not been
  // doubled.
  EXPECT_EQ(opener_log(), settings + "/fonts\n");
}

TEST_F(OpenFontFolder, Failures) {
  // No opener on the search path: the folder is made, the start fails.
  setenv("PATH", env_.make_dir("empty-bin").c_str(), 1);
  const std::string settings = env_.make_dir("settings");
  rm::Outcome out = call("open_font_folder", {{"path", settings}});
  EXPECT_FALSE(out.ok);
  // This ENOENT is about the opener, not the folder: the folder is made before the start is tried,
  // and it stays.
  EXPECT_EQ(out.payload, "No such file or directory (os error 2)");
  EXPECT_TRUE(fs::is_directory(settings + "/fonts"));

  setenv("PATH", (tools_ + ":/usr/bin:/bin").c_str(), 1);
  write_file(env_.root + "/plain-file", "x");
  // Creating the folder fails first and ends the command, so the opener is not started although
  // PATH leads to it.
  out = call("open_font_folder", {{"path", env_.root + "/plain-file"}});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.payload, "Not a directory (os error 20)");
  EXPECT_FALSE(entry_exists(log_));
}

}  // namespace
