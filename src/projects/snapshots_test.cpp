/*
 * Exercises saving, pruning, listing and loading of snapshots against real files in temporary
 * folders. Most tests go through call() with a command name and JSON arguments, so argument
 * decoding and error texts are checked along with the file work. Two tests call the functions
 * directly, because they need the raw payload or a memory figure that call() could disturb. Two
 * recognition rules run through the tests: pruning and loading the latest go by extension, listing
 * goes by suffix, and they differ on a file named ".project".
 */
#include "projects/snapshots.h"

#include <fstream>

#include "platform/files.h"
#include "testing/project_support.h"

namespace rm::projects {

using namespace rm::testing;
namespace {

Outcome save(const std::string& folder, const std::string& data, uint64_t ts) {
  return call("save_project_data", {{"projectPath", folder}, {"data", data}, {"timestamp", ts}});
}

// Applies the same predicate as the pruning in save_project_data, so the result compares directly
// with kSnapshotLimit. It looks at names alone: a folder named like a snapshot counts too.
size_t count_by_extension(const std::string& folder) {
  size_t n = 0;
  for (const std::string& e : listing_order(folder)) n += is_snapshot_by_extension(e) ? 1 : 0;
  return n;
}

TEST(SaveProjectData, FirstSaveWritesOneFileThatLoadsBackExactly) {
  TempDir p;
  // The non-ASCII letters and the trailing newline and spaces would show any re-encoding,
  // reformatting or trimming on the way to disk and back.
  const std::string data = "{\"projectName\":\"Ünï\",\"clips\":[]}\n  ";
  EXPECT_TRUE(ok_value(save(p.str(), data, 1700000000000)).is_null());
  EXPECT_EQ(entries(p.str()), (std::vector<std::string>{"main1700000000000.project"}));
  EXPECT_EQ(read_file(p / "main1700000000000.project"), data);
  EXPECT_EQ(ok_value(call("load_latest_project", {{"projectPath", p.str()}})), data);
  EXPECT_EQ(ok_value(call("list_project_files", {{"projectPath", p.str()}})), json({"main1700000000000.project"}));
}

// The file name is built from the timestamp alone, so a second save with the same value replaces
// main0.project instead of adding a file. Zero is an ordinary timestamp, not a sign of a missing
// one.
TEST(SaveProjectData, TimestampZeroAndTheSameMillisecondTwice) {
  TempDir p;
  ASSERT_TRUE(save(p.str(), "first", 0).ok);
  ASSERT_TRUE(save(p.str(), "second", 0).ok);
  EXPECT_EQ(entries(p.str()), (std::vector<std::string>{"main0.project"}));
  EXPECT_EQ(read_file(p / "main0.project"), "second");
}

TEST(SaveProjectData, RefusedArgumentsWriteNothing) {
  TempDir p;
  struct Case {
    json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"projectPath", p.str()}, {"data", "x"}},
       "invalid args `timestamp` for command `save_project_data`: command save_project_data missing required key timestamp"},
      {{{"projectPath", p.str()}, {"data", "x"}, {"timestamp", 1.5}},
       "invalid args `timestamp` for command `save_project_data`: invalid type: floating point `1.5`, expected u64"},
      {{{"projectPath", p.str()}, {"data", "x"}, {"timestamp", -1}},
       "invalid args `timestamp` for command `save_project_data`: invalid value: integer `-1`, expected u64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    expect_error(call("save_project_data", c.args), c.error);
  }
  // The arguments are refused before the save starts, so not even a temporary file may appear.
  EXPECT_TRUE(entries(p.str()).empty());
}

TEST(SaveProjectData, AMissingFolderFailsWithTheSystemsText) {
  TempDir tmp;
  expect_error(save(tmp / "gone", "x", 1), "No such file or directory (os error 2)");
  // A save does not create the project folder on its way to failing.
  EXPECT_FALSE(entry_exists(tmp / "gone"));
}

TEST(SaveProjectData, AFailedWriteLeavesTheEarlierSnapshotWhole) {
  TempDir p;
  ASSERT_TRUE(save(p.str(), "good", 5).ok);
  Outcome o;
  {
    // Both saves use timestamp 5 and so aim at the same file. The 5000 bytes exceed the limit of
    // 1000, and the inner block ends the limit's lifetime before the results are checked.
    FileSizeLimit limit(1000);
    o = save(p.str(), std::string(5000, 'x'), 5);
  }
  expect_error(o, "File too large (os error 27)");
  EXPECT_EQ(read_file(p / "main5.project"), "good");
  // The one remaining entry also shows that the failed save left no temporary file.
  EXPECT_EQ(entries(p.str()), (std::vector<std::string>{"main5.project"}));
}

// A temporary name that matched a rule could be listed, loaded as the latest or counted towards
// the limit.
TEST(SaveProjectData, TemporaryFileNamesAreNoSnapshotsByEitherRule) {
  for (int k = 0; k < 3; ++k) {
    std::string name = platform::edit_in_place_write().temp_name();
    SCOPED_TRACE(name);
    EXPECT_FALSE(is_snapshot_by_extension(name));
    EXPECT_FALSE(is_snapshot_by_suffix(name));
  }
  // A temporary file left behind by a crash is neither listed nor loaded.
  TempDir p;
  write_file(p / platform::edit_in_place_write().temp_name(), "half");
  expect_error(call("load_latest_project", {{"projectPath", p.str()}}), "No project file found");
  EXPECT_EQ(ok_value(call("list_project_files", {{"projectPath", p.str()}})), json::array());
}

// A folder of 50,000 snapshots: each save keeps the 50,000 names that sort last.
TEST(SaveProjectData, KeepsTheNewestFiftyThousandSnapshots) {
  TempDir p;
  const uint64_t t0 = 1700000000000;
  // Empty files are enough, as pruning reads only names. All timestamps here have 13 digits, so
  // the byte order of the names is also their order in time.
  for (uint64_t i = 0; i < kSnapshotLimit; ++i) {
    int fd = open((p / ("main" + std::to_string(t0 + i) + ".project")).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  write_file(p / ".project", "not counted");
  write_file(p / "main.json", "not counted");

  // The folder now holds 50,001 names recognised by extension, so the excess is 1 and the
  // smallest, the one with t0, is removed. Neither ".project" nor "main.json" has the extension
  // "project"; counting them would raise the excess to 3.
  ASSERT_TRUE(save(p.str(), "new", t0 + kSnapshotLimit).ok);
  EXPECT_FALSE(entry_exists(p / ("main" + std::to_string(t0) + ".project")));
  EXPECT_TRUE(entry_exists(p / ("main" + std::to_string(t0 + 1) + ".project")));
  EXPECT_EQ(read_file(p / ("main" + std::to_string(t0 + kSnapshotLimit) + ".project")), "new");
  EXPECT_EQ(count_by_extension(p.str()), kSnapshotLimit);
  EXPECT_TRUE(entry_exists(p / ".project"));
  EXPECT_TRUE(entry_exists(p / "main.json"));

  // A folder named like a snapshot sorts first: its removal fails and no
  // other snapshot is removed in its place.
  make_dir(p / "a.project");
  // With a.project and the new file there are 50,002 names and the excess is 2. The two smallest
  // are a.project and the snapshot of t0 + 1; unlink fails on the folder and removes the snapshot.
  ASSERT_TRUE(save(p.str(), "newer", t0 + kSnapshotLimit + 1).ok);
  EXPECT_TRUE(is_dir(p / "a.project"));
  EXPECT_FALSE(entry_exists(p / ("main" + std::to_string(t0 + 1) + ".project")));
  EXPECT_TRUE(entry_exists(p / ("main" + std::to_string(t0 + 2) + ".project")));
  // 50,000 snapshots plus the folder, which is still counted by its name.
  EXPECT_EQ(count_by_extension(p.str()), kSnapshotLimit + 1);
  EXPECT_EQ(ok_value(call("load_latest_project", {{"projectPath", p.str()}})), "newer");
}

TEST(Snapshots, TheTwoRecognitionRules) {
  TempDir p;
  write_file(p / "main1700000000000.project", "older");
  write_file(p / "main1700000000500.project", "newer");
  write_file(p / ".project", "hidden");
  write_file(p / "backup.project", "backup");
  write_file(p / "main1.PROJECT", "case differs");
  write_file(p / "main2.project.bak", "other extension");

  // The suffix rule takes in ".project", which the extension rule leaves out. Both compare case
  // exactly and look at the end of the name, so "main1.PROJECT" and "main2.project.bak" match
  // neither.
  EXPECT_EQ(ok_value(call("list_project_files", {{"projectPath", p.str()}})),
            json({".project", "backup.project", "main1700000000000.project", "main1700000000500.project"}));
  EXPECT_EQ(ok_value(call("load_latest_project", {{"projectPath", p.str()}})), "newer");
}

// The latest snapshot is the greatest name in byte order; no timestamp is parsed and no file time
// is read. A folder that wins this comparison makes the load fail, with no fallback to the next
// name.
TEST(Snapshots, LatestEdgeCases) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    bool ok;
    std::string answer;
  };
  const Case cases[] = {
      {"no snapshots", {"projectConfig.json"}, {"videos"}, false, "No project file found"},
      {"only .project", {".project"}, {}, false, "No project file found"},
      {"backup alone is the latest", {"backup.project"}, {}, true, "backup.project"},
      {"main sorts after backup", {"backup.project", "main5.project"}, {}, true, "main5.project"},
      {"a folder sorts last", {"main5.project"}, {"old.project"}, false, "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir p;
    // Each file holds its own name, so the answer tells which one was picked.
    for (const std::string& f : c.files) write_file(p / f, f);
    for (const std::string& d : c.folders) make_dir(p / d);
    Outcome o = call("load_latest_project", {{"projectPath", p.str()}});
    if (c.ok)
      EXPECT_EQ(ok_value(o), c.answer);
    else
      expect_error(o, c.answer);
  }
}

TEST(Snapshots, UnreadableFoldersAndFiles) {
  TempDir tmp;
  write_file(tmp / "file", "x");
  for (const char* cmd : {"list_project_files", "load_latest_project"}) {
    SCOPED_TRACE(cmd);
    expect_error(call(cmd, {{"projectPath", tmp / "gone"}}), "No such file or directory (os error 2)");
    expect_error(call(cmd, {{"projectPath", tmp / "file"}}), "Not a directory (os error 20)");
  }
  make_dir(tmp / "p");
  // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue it. Contents must be valid
  // UTF-8, whereas names in a listing are converted with replacement.
  write_file(tmp / "p/main1.project", "bad \xc3\x28 utf8");
  expect_error(call("load_latest_project", {{"projectPath", tmp / "p"}}), "stream did not contain valid UTF-8");
}

TEST(Snapshots, ListingUsesLossyNamesSorted) {
  TempDir p;
  // FF never occurs in UTF-8, so the listing shows U+FFFD, the bytes EF BF BD, in its place. The
  // suffix check and the sort both work on the converted name.
  write_file(p / "b\xff.project", "");
  write_file(p / "a.project", "");
  EXPECT_EQ(ok_value(call("list_project_files", {{"projectPath", p.str()}})),
            json({"a.project", "b\xEF\xBF\xBD.project"}));
}

// This process's resident memory in bytes: now (VmRSS) or at its peak since
// the last reset_peak_memory() (VmHWM).
uint64_t memory_figure(const std::string& key) {
  // A line reads like "VmRSS:   1234 kB": stoull skips the leading blanks and stops at the unit,
  // and the factor 1024 turns kB into bytes. A missing key gives 0.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  return 0;
}

// Writing 5 to clear_refs sets the peak back to the current resident size. The temporary stream is
// closed before the function returns, so the write has been flushed by then. The answer is false
// where the file cannot be opened.
bool reset_peak_memory() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// A project document of about `bytes` bytes, quotes and escapes as in the page's JSON.
std::string large_document(size_t bytes) {
  std::string doc = "{\"projectName\":\"Big\",\"assets\":[],\"clips\":[";
  const std::string clip =
      "{\"id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"start\":1.5,\"text\":\"say \\\"hi\\\"\\n\"},";
  doc.reserve(bytes + clip.size() + 64);
  while (doc.size() < bytes) doc += clip;
  // Every clip ends with a comma, so the empty object is needed to close the array as valid JSON.
  return doc + "{}],\"tracks\":[],\"lastModified\":1700000000000}";
}

TEST(Snapshots, TheTextIsAnsweredAsTheJsonLibraryWritesIt) {
  // The last text is given with its length, 4 bytes before the NUL, the NUL itself and 7 after it,
  // because a plain literal would end at the NUL.
  const std::string texts[] = {
      "",
      "plain {\"clips\":[]}",
      "quote \" backslash \\ slash / \\u0041",
      "controls \x01\x08\x09\x0a\x0c\x0d\x1b\x1f and \x7f",
      "\xc3\xbcn\xc3\xaf \xe2\x82\xac \xf0\x9d\x84\x9e",
      std::string("nul \0 inside", 12),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    TempDir p;
    write_file(p / "main1.project", text);
    Outcome o = load_latest_project(p.str());
    EXPECT_TRUE(o.ok);
    // Compares the escaped JSON text itself, byte for byte; comparing parsed values would miss a
    // different choice of escapes.
    EXPECT_EQ(o.payload, json(text).dump());
  }
}

// The snapshot text is stored and answered unchanged: saving holds no copy of
// it, loading about one (the answer, escaped as a JSON string).
TEST(SnapshotMemory, ALargeSnapshotIsSavedAndLoadedInAboutTheSpaceOfOneCopy) {
  if (!reset_peak_memory()) GTEST_SKIP() << "the peak of resident memory cannot be reset here";
  TempDir p;
  const size_t size = 48u << 20;
  std::string doc = large_document(size);
  // Its answer: the text in quotes, with its quotes and backslashes escaped.
  const size_t answer_size = doc.size() + 2 + std::count(doc.begin(), doc.end(), '"') +
                             std::count(doc.begin(), doc.end(), '\\');

  // Building the document raised the peak, so it is reset first. The baseline already includes the
  // document, and the growth is what the save adds to it.
  ASSERT_TRUE(reset_peak_memory());
  uint64_t before = memory_figure("VmRSS");
  ASSERT_TRUE(save_project_data(p.str(), doc, 1).ok);
  const uint64_t save_growth = memory_figure("VmHWM") - before;
  doc = std::string();

  ASSERT_TRUE(reset_peak_memory());
  before = memory_figure("VmRSS");
  Outcome loaded = load_latest_project(p.str());
  const uint64_t load_growth = memory_figure("VmHWM") - before;
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.payload.size(), answer_size);
  // The 17 characters are the opening quote, the brace, the 11 letters of the key and its two
  // quotes, each with a backslash.
  EXPECT_EQ(loaded.payload.substr(0, 17), "\"{\\\"projectName\\\"");
  std::printf("save: +%llu MiB, load: +%llu MiB for a %zu MiB snapshot\n",
              static_cast<unsigned long long>(save_growth >> 20), static_cast<unsigned long long>(load_growth >> 20),
              size >> 20);
  // The limits are 12 MiB for saving and 72 MiB for loading. Escaping turns each 80-byte clip into
  // 95 bytes, so the answer takes about 57 MiB; holding the 48 MiB text beside it would pass the
  // load limit.
  EXPECT_LT(save_growth, size / 4);
  EXPECT_LT(load_growth, size * 3 / 2);
}

TEST(ReadSpecificFile, ReadsOneFileOfTheFolder) {
  TempDir p;
  write_file(p / "main1.project", "content");
  EXPECT_EQ(ok_value(call("read_specific_file", {{"projectPath", p.str()}, {"fileName", "main1.project"}})), "content");
  expect_error(call("read_specific_file", {{"projectPath", p.str()}, {"fileName", "nope.project"}}),
               "No such file or directory (os error 2)");
}

TEST(ReadSpecificFile, ANameThatIsNotOneEntryReadsNothing) {
  TempDir tmp;
  make_dir(tmp / "p/sub");
  write_file(tmp / "secret", "outside");
  write_file(tmp / "p/sub/inner", "inner");
  // "../secret" and "sub/inner" lead to files that exist, so joining the name to the folder
  // unchecked would read them. The refusal looks just like a missing file, in the wording of each
  // command.
  for (std::string name : {"../secret", "", ".", "..", "sub/inner", "/etc/hostname"}) {
    SCOPED_TRACE(name);
    expect_error(call("read_specific_file", {{"projectPath", tmp / "p"}, {"fileName", name}}),
                 "No such file or directory (os error 2)");
    expect_error(call("load_specific_project", {{"projectPath", tmp / "p"}, {"fileName", name}}),
                 "File not found: " + name);
  }
}

TEST(LoadSpecificProject, ReadsByNameOrSaysNotFound) {
  TempDir p;
  write_file(p / "main1.project", "content");
  make_dir(p / "dir.project");
  EXPECT_EQ(ok_value(call("load_specific_project", {{"projectPath", p.str()}, {"fileName", "main1.project"}})), "content");
  expect_error(call("load_specific_project", {{"projectPath", p.str()}, {"fileName", "nope.project"}}),
               "File not found: nope.project");
  // The folder exists and so passes the existence check; the failure comes from the read and keeps
  // the system's text.
  expect_error(call("load_specific_project", {{"projectPath", p.str()}, {"fileName", "dir.project"}}),
               "Is a directory (os error 21)");
}

}  // namespace
}  // namespace rm::projects
