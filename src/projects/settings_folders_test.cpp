/*
 * Checks the commands that set up the workspace and settings folders, read and write the settings
 * file, and move a settings folder elsewhere. They are called by name with JSON arguments on real
 * temporary folders, and the system's own error texts are compared word for word. Tests of
 * failures also look at what is on disk afterwards, because a failed write must keep the earlier
 * file and a refused transfer must move nothing.
 */
#include "projects/settings_folders.h"

#include "testing/project_support.h"

namespace rm::projects {

using namespace rm::testing;
namespace {

// A path that exists is accepted as it is, even when it is a file: the call answers null and
// changes nothing there.
TEST(InitWorkspaceStructure, CreatesAMissingFolderWithParentsAndLeavesAnythingElse) {
  TempDir tmp;
  EXPECT_TRUE(ok_value(call("init_workspace_structure", {{"path", tmp / "a/b/project_reelmint"}})).is_null());
  EXPECT_TRUE(is_dir(tmp / "a/b/project_reelmint"));

  make_dir(tmp / "ws/P");
  write_file(tmp / "file", "keep");
  for (const std::string& p : {tmp / "ws", tmp / "file"}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(ok_value(call("init_workspace_structure", {{"path", p}})).is_null());
  }
  EXPECT_EQ(entries(tmp / "ws"), (std::vector<std::string>{"P"}));
  EXPECT_EQ(read_file(tmp / "file"), "keep");
}

TEST(InitWorkspaceStructure, FailsWithTheSystemsText) {
  TempDir tmp;
  write_file(tmp / "file", "x");
  // A parent in this path is a plain file, so no folder can be made below it and the system
  // answers ENOTDIR.
  expect_error(call("init_workspace_structure", {{"path", tmp / "file/ws"}}), "Not a directory (os error 20)");
}

TEST(InitSettingsStructure, CreatesTheFourFoldersThatAreMissing) {
  TempDir tmp;
  // In alphabetical order to match the listing; the command itself makes them in another order.
  const std::vector<std::string> four{"effects", "fonts", "presets", "transitions"};
  EXPECT_TRUE(ok_value(call("init_settings_structure", {{"path", tmp / "x/reelmint_settings"}})).is_null());
  EXPECT_EQ(entries(tmp / "x/reelmint_settings"), four);

  // With fonts already there, the three others are added and the font inside it is kept.
  make_dir(tmp / "s/fonts");
  write_file(tmp / "s/fonts/a.ttf", "font");
  EXPECT_TRUE(call("init_settings_structure", {{"path", tmp / "s"}}).ok);
  EXPECT_EQ(entries(tmp / "s"), four);
  EXPECT_EQ(read_file(tmp / "s/fonts/a.ttf"), "font");
}

TEST(InitSettingsStructure, StopsAtTheFirstFailedFolder) {
  TempDir s;
  ASSERT_EQ(symlink((s / "gone").c_str(), (s / "effects").c_str()), 0);  // dangling: "effects" cannot be made
  expect_error(call("init_settings_structure", {{"path", s.str()}}), "File exists (os error 17)");
  // "effects" comes first in the command's list, so its failure ends the loop before another
  // folder is made. The link itself is still listed.
  EXPECT_EQ(entries(s.str()), (std::vector<std::string>{"effects"}));
}

// The content is stored as given, without being parsed or laid out anew. The second, shorter write
// leaves no rest of the longer text, and the listing shows no extra file.
TEST(SettingsFile, ReadsAndWritesTheTextWhole) {
  TempDir s;
  const std::string file = s / "reelmint_settings.json";
  const std::string content = "{\"workspace\":\"/w\",\"gpu\":\"x\",\"shortcuts\":{}}";
  EXPECT_TRUE(ok_value(call("save_settings_file", {{"path", file}, {"content", content}})).is_null());
  EXPECT_EQ(read_file(file), content);
  EXPECT_EQ(ok_value(call("read_settings_file", {{"path", file}})), content);
  EXPECT_TRUE(call("save_settings_file", {{"path", file}, {"content", "{}"}}).ok);
  EXPECT_EQ(read_file(file), "{}");
  EXPECT_EQ(entries(s.str()), (std::vector<std::string>{"reelmint_settings.json"}));
}

TEST(SettingsFile, Failures) {
  TempDir s;
  write_file(s / "bad.json", "\xff\xfe");
  expect_error(call("read_settings_file", {{"path", s / "missing.json"}}), "No such file or directory (os error 2)");
  expect_error(call("read_settings_file", {{"path", s / "bad.json"}}), "stream did not contain valid UTF-8");
  expect_error(call("save_settings_file", {{"path", s / "gone/reelmint_settings.json"}, {"content", "{}"}}),
               "No such file or directory (os error 2)");
  // Saving does not create missing parent folders, unlike the two init commands.
  EXPECT_FALSE(entry_exists(s / "gone"));
}

TEST(SettingsFile, AFailedWriteLeavesTheEarlierFileWhole) {
  TempDir s;
  const std::string file = s / "reelmint_settings.json";
  write_file(file, "{\"workspace\":\"/w\"}");
  // An uncommon mode, so that the check at the end can tell kept permissions from default ones.
  chmod(file.c_str(), 0640);
  Outcome o;
  {
    // 1000 bytes are sent against a limit of 100, so the write breaks off part-way; the earlier
    // file must still be whole and alone in the folder.
    FileSizeLimit limit(100);
    o = call("save_settings_file", {{"path", file}, {"content", std::string(1000, ' ')}});
  }
  expect_error(o, "File too large (os error 27)");
  EXPECT_EQ(read_file(file), "{\"workspace\":\"/w\"}");
  EXPECT_EQ(entries(s.str()), (std::vector<std::string>{"reelmint_settings.json"}));

  // A good write keeps the file's permission bits.
  ASSERT_TRUE(call("save_settings_file", {{"path", file}, {"content", "{}"}}).ok);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permission bits for the comparison.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The new text must land in real.json while the link stays a link. Replacing the link by a plain
// file would cut the settings off from the place the user linked to.
TEST(SettingsFile, ALinkedSettingsFileIsWrittenThroughItsLink) {
  TempDir s;
  write_file(s / "real.json", "old");
  ASSERT_EQ(symlink((s / "real.json").c_str(), (s / "reelmint_settings.json").c_str()), 0);
  ASSERT_TRUE(call("save_settings_file", {{"path", s / "reelmint_settings.json"}, {"content", "new"}}).ok);
  struct stat st;
  // lstat() looks at the link itself; stat() would follow it and report the plain file behind it.
  ASSERT_EQ(lstat((s / "reelmint_settings.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(s / "real.json"), "new");
}

TEST(GetSystemGpus, AnswersTheFixedList) {
  // Two plain strings in braces make a JSON array, not an object, and arrays compare in order, so
  // the order of the list counts too.
  EXPECT_EQ(ok_value(call("get_system_gpus", json::object())), json({"NVIDIA GeForce RTX 3060", "Intel Iris Xe Graphics"}));
}

// ---- transfer_folder_content ---------------------------------------------------------

Outcome transfer(const std::string& from, const std::string& to) {
  return call("transfer_folder_content", {{"oldPath", from}, {"newPath", to}});
}

// A missing old folder answers null before anything is created, so new1 stays absent. An empty one
// passes that check, and the new folder is made with its parents before the listing finds nothing
// to move.
TEST(TransferFolderContent, MissingAndEmptyOldFolders) {
  TempDir tmp;
  EXPECT_TRUE(ok_value(transfer(tmp / "missing", tmp / "new1")).is_null());
  EXPECT_FALSE(entry_exists(tmp / "new1"));
  make_dir(tmp / "empty");
  EXPECT_TRUE(ok_value(transfer(tmp / "empty", tmp / "a/new2")).is_null());
  EXPECT_TRUE(is_dir(tmp / "a/new2"));
}

TEST(TransferFolderContent, MovesFoldersAndFilesIntoTheNewFolder) {
  TempDir tmp;
  const std::string old = tmp / "old/reelmint_settings", neu = tmp / "new/reelmint_settings";
  make_dir(old + "/effects/deep");
  make_dir(old + "/presets");
  write_file(old + "/effects/a.mp4", "A");
  write_file(old + "/effects/deep/b.mp4", "B");
  // A mode that differs from the usual one for new files, to show that the move keeps it.
  chmod((old + "/effects/a.mp4").c_str(), 0750);
  write_file(old + "/reelmint_settings.json", "{}");

  EXPECT_TRUE(ok_value(transfer(old, neu)).is_null());
  EXPECT_EQ(entries(neu), (std::vector<std::string>{"effects", "presets", "reelmint_settings.json"}));
  EXPECT_EQ(read_file(neu + "/effects/a.mp4"), "A");
  EXPECT_EQ(read_file(neu + "/effects/deep/b.mp4"), "B");
  EXPECT_EQ(read_file(neu + "/reelmint_settings.json"), "{}");
  struct stat st;
  ASSERT_EQ(stat((neu + "/effects/a.mp4").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  // Only the entries are moved; the old folder itself remains, empty.
  EXPECT_TRUE(is_dir(old));
  EXPECT_TRUE(entries(old).empty());
}

// Covers a clash inside a subfolder, where the mover refuses to overwrite and both files keep
// their text. The two settings.json files are left unchecked: top-level files go by rename(), and
// whether that has happened yet depends on where the entry stands in the listing.
TEST(TransferFolderContent, MergesIntoExistingFoldersButNeverOverwritesTheirFiles) {
  TempDir tmp;
  const std::string old = tmp / "old", neu = tmp / "new";
  make_dir(old + "/effects");
  write_file(old + "/effects/a.mp4", "old A");
  write_file(old + "/settings.json", "old settings");
  make_dir(neu + "/effects");
  write_file(neu + "/effects/a.mp4", "new A");
  write_file(neu + "/settings.json", "new settings");

  expect_error(transfer(old, neu), "Error in moving the directory: Path \"" + neu + "/effects/a.mp4\" exists");
  EXPECT_EQ(read_file(neu + "/effects/a.mp4"), "new A");
  EXPECT_EQ(read_file(old + "/effects/a.mp4"), "old A");
}

// The counterpart to the refusal inside subfolders: a top-level file is moved by rename(), which
// replaces a file of the same name.
TEST(TransferFolderContent, ATopLevelFileOfTheSameNameIsReplaced) {
  TempDir tmp;
  make_dir(tmp / "old");
  make_dir(tmp / "new");
  write_file(tmp / "old/settings.json", "old");
  write_file(tmp / "new/settings.json", "new");
  EXPECT_TRUE(transfer(tmp / "old", tmp / "new").ok);
  EXPECT_EQ(read_file(tmp / "new/settings.json"), "old");
}

// Both odd entries lie inside a subfolder, because there the mover handles them; at the top level
// they would go by a plain rename(). A pipe is neither file nor folder, and the byte 0xff makes
// the second name invalid UTF-8. That file must still be in its old place.
TEST(TransferFolderContent, MoverMessagesForOddEntries) {
  TempDir tmp;
  make_dir(tmp / "old1/fonts");
  ASSERT_EQ(mkfifo((tmp / "old1/fonts/pipe").c_str(), 0644), 0);
  expect_error(transfer(tmp / "old1", tmp / "new1"),
               "Error in moving the directory: Path \"" + (tmp / "old1/fonts/pipe") + "\" is not a file!");

  make_dir(tmp / "old2/fonts");
  write_file(tmp / "old2/fonts/bad\xff.ttf", "x");
  expect_error(transfer(tmp / "old2", tmp / "new2"), "Error in moving the directory: Invalid path");
  EXPECT_TRUE(entry_exists(tmp / "old2/fonts/bad\xff.ttf"));
}

TEST(TransferFolderContent, MovesLinksAsLinksAndLeavesTheirTargets) {
  TempDir tmp;
  const std::string old = tmp / "old", neu = tmp / "new";
  make_dir(old + "/effects");
  make_dir(tmp / "my_fonts");
  write_file(tmp / "my_fonts/MyFont.ttf", "font");
  write_file(tmp / "my_fonts/Other.ttf", "other");
  // Three links for two paths through the code: the one at the top level goes by rename() in
  // transfer_folder_content(), the two in effects through the mover. The last has a relative
  // target that does not exist, so it can be kept only by carrying the link's text unchanged.
  ASSERT_EQ(symlink((tmp / "my_fonts").c_str(), (old + "/fonts").c_str()), 0);
  ASSERT_EQ(symlink((tmp / "my_fonts").c_str(), (old + "/effects/fonts-too").c_str()), 0);
  ASSERT_EQ(symlink("../elsewhere.json", (old + "/effects/linked.json").c_str()), 0);

  EXPECT_TRUE(ok_value(transfer(old, neu)).is_null());
  // The linked folder keeps its files; the move carries the links themselves.
  EXPECT_EQ(read_file(tmp / "my_fonts/MyFont.ttf"), "font");
  EXPECT_EQ(read_file(tmp / "my_fonts/Other.ttf"), "other");
  // readlink() adds no NUL at the end, so the string is built from the returned length.
  auto target = [](const std::string& link) {
    char buf[4096];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    return n < 0 ? std::string("(not a link)") : std::string(buf, static_cast<size_t>(n));
  };
  EXPECT_EQ(target(neu + "/fonts"), tmp / "my_fonts");
  EXPECT_EQ(target(neu + "/effects/fonts-too"), tmp / "my_fonts");
  EXPECT_EQ(target(neu + "/effects/linked.json"), "../elsewhere.json");
  EXPECT_TRUE(entries(old).empty());
}

// The old path exists, so the call goes on until list_dir() refuses it with ENOTDIR.
TEST(TransferFolderContent, AnOldPathThatIsAFileFailsTheListing) {
  TempDir tmp;
  write_file(tmp / "file", "x");
  expect_error(transfer(tmp / "file", tmp / "new"), "Not a directory (os error 20)");
  EXPECT_EQ(read_file(tmp / "file"), "x");
}

TEST(TransferFolderContent, RefusesFoldersInsideOneAnotherBeforeTouchingAnything) {
  struct Case {
    const char* what;
    std::string old_rel, new_rel;
  };
  // Both paths are resolved before they are compared. "link-to-s/reelmint_settings" does not exist
  // yet, but its first part resolves to s, which gives s/reelmint_settings, inside the old folder.
  // "." is the parent of s and covers the opposite direction.
  const Case cases[] = {
      {"the same folder", "s", "s"},
      {"the same folder written otherwise", "s", "x/../s/."},
      {"new inside old", "s", "s/inner/reelmint_settings"},
      {"old inside new", "s", "."},
      {"new inside old through a link", "s", "link-to-s/reelmint_settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    make_dir(tmp / "s/effects");
    make_dir(tmp / "x");
    write_file(tmp / "s/effects/a.mp4", "A");
    write_file(tmp / "s/reelmint_settings.json", "{}");
    ASSERT_EQ(symlink((tmp / "s").c_str(), (tmp / "link-to-s").c_str()), 0);
    expect_error(transfer(tmp / c.old_rel, tmp / c.new_rel), nested_transfer_text());
    // No "inner" is listed, so the refusal came before the new folder was created.
    EXPECT_EQ(entries(tmp / "s"), (std::vector<std::string>{"effects", "reelmint_settings.json"}));
    EXPECT_EQ(read_file(tmp / "s/effects/a.mp4"), "A");
  }
}

}  // namespace
}  // namespace rm::projects
