/*
 * Runs the single-file commands by name with JSON arguments on real files in temporary folders,
 * then checks both the answer and what is left on disk. Each test builds its own tree, so none
 * depends on another. Failures are compared by message, including Linux error texts and numbers.
 * Much of the setup uses hard and symbolic links, because the commands decide by the file a path
 * reaches, not by its spelling.
 */
#include "projects/file_ops.h"

#include "testing/project_support.h"

namespace rm::projects {

using namespace rm::testing;
namespace {

// Keys are the commands' JSON argument names, such as `oldPath`, not the C++ parameter names.
Outcome two(const char* cmd, const char* k1, const std::string& v1, const char* k2, const std::string& v2) {
  return call(cmd, {{k1, v1}, {k2, v2}});
}

// ---- copy_file -------------------------------------------------------------------------

TEST(CopyFile, CopiesBytesAndPermissionBitsReplacingTheDestination) {
  TempDir d;
  write_file(d / "a.mp3", "12345");
  // An unusual mode, so that neither a typical default such as 0644 nor the 0600 of the copy's
  // temporary file can pass for it.
  chmod((d / "a.mp3").c_str(), 0741);
  // Longer than the source, so old bytes left behind the new five would show when read back.
  write_file(d / "b.mp3", "a much longer old content");
  EXPECT_EQ(ok_value(two("copy_file", "source", d / "a.mp3", "destination", d / "b.mp3")), "Successfully copied 5 bytes");
  EXPECT_EQ(read_file(d / "b.mp3"), "12345");
  struct stat st;
  ASSERT_EQ(stat((d / "b.mp3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0741u);
}

TEST(CopyFile, AnswersAndFailures) {
  TempDir d;
  write_file(d / "empty", "");
  make_dir(d / "folder");
  write_file(d / "f", "x");
  struct Case {
    std::string source, destination;
    bool ok;
    std::string answer;
  };
  // The missing source is stopped by copy_file's own stat and gets an unprefixed message. The last
  // two get as far as copy_whole_file, whose error follows "Copy failed: ".
  const Case cases[] = {
      {d / "empty", d / "out", true, "Successfully copied 0 bytes"},
      {d / "missing", d / "out2", false, "Source file not found"},
      {d / "folder", d / "out3", false,
       "Copy failed: the source path is neither a regular file nor a symlink to a regular file"},
      {d / "f", d / "no/such/dir/out", false, "Copy failed: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Outcome o = two("copy_file", "source", c.source, "destination", c.destination);
    if (c.ok)
      EXPECT_EQ(ok_value(o), c.answer);
    else
      expect_error(o, c.answer);
  }
  // The source is checked before a temporary file is created, so a refused folder leaves nothing
  // at the destination.
  EXPECT_FALSE(entry_exists(d / "out3"));
}

TEST(CopyFile, ACopyOntoItselfLeavesTheFileWhole) {
  TempDir d;
  make_dir(d / "sub");
  write_file(d / "sub/a.mp3", "precious");
  // A hard link shares device and inode with the original, which comparing paths would not reveal.
  ASSERT_EQ(link((d / "sub/a.mp3").c_str(), (d / "hard.mp3").c_str()), 0);
  ASSERT_EQ(symlink((d / "sub/a.mp3").c_str(), (d / "soft.mp3").c_str()), 0);
  for (const std::string& dest : {d / "sub/a.mp3", d / "sub/./a.mp3", d / "sub/../sub/a.mp3", d / "hard.mp3", d / "soft.mp3"}) {
    SCOPED_TRACE(dest);
    // No copy runs here: the 8 is the source's size from stat, so the answer reads like that of a
    // real copy.
    EXPECT_EQ(ok_value(two("copy_file", "source", d / "sub/a.mp3", "destination", dest)), "Successfully copied 8 bytes");
    EXPECT_EQ(read_file(d / "sub/a.mp3"), "precious");
  }
}

// ---- move_file and rename_file ---------------------------------------------------------------

TEST(MoveFile, MovesAndNeverReplaces) {
  TempDir d;
  write_file(d / "a", "A");
  write_file(d / "b", "B");
  EXPECT_EQ(ok_value(two("move_file", "source", d / "a", "destination", d / "c")), "File transferred successfully");
  EXPECT_FALSE(entry_exists(d / "a"));
  EXPECT_EQ(read_file(d / "c"), "A");

  expect_error(two("move_file", "source", d / "c", "destination", d / "b"), "Failed to transfer file: File exists (os error 17)");
  EXPECT_EQ(read_file(d / "b"), "B");
  EXPECT_EQ(read_file(d / "c"), "A");

  // Source and destination are one entry with a single link, so rename_no_replace uses plain
  // rename, a no-op. The no-replace call would fail with "File exists".
  EXPECT_EQ(ok_value(two("move_file", "source", d / "c", "destination", d / "c")), "File transferred successfully");
  EXPECT_EQ(read_file(d / "c"), "A");

  expect_error(two("move_file", "source", d / "missing", "destination", d / "x"), "Source file does not exist");
}

TEST(MoveFile, AcrossFileSystemsFails) {
  TempDir d;
  struct stat a, b;
  // The temporary folder may itself lie on the file system of /dev/shm; the move would then
  // succeed and prove nothing.
  if (stat("/dev/shm", &b) != 0 || stat(d.str().c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  write_file(d / "a", "A");
  std::string dest = "/dev/shm/rm-projects-move-" + std::to_string(getpid());
  // EXDEV is returned as it is: move_file does not fall back to copying and deleting.
  expect_error(two("move_file", "source", d / "a", "destination", dest),
               "Failed to transfer file: Invalid cross-device link (os error 18)");
  EXPECT_EQ(read_file(d / "a"), "A");
  EXPECT_FALSE(entry_exists(dest));
  // The destination lies outside the temporary folder, so it needs its own cleanup should the move
  // have gone through.
  unlink(dest.c_str());
}

TEST(RenameFile, RenamesAndNeverReplaces) {
  TempDir d;
  write_file(d / "clip.mp4", "clip");
  write_file(d / "other.mp4", "other");
  EXPECT_TRUE(ok_value(two("rename_file", "oldPath", d / "clip.mp4", "newPath", d / "renamed.mp4")).is_null());
  EXPECT_EQ(read_file(d / "renamed.mp4"), "clip");

  expect_error(two("rename_file", "oldPath", d / "renamed.mp4", "newPath", d / "other.mp4"), "File exists (os error 17)");
  EXPECT_EQ(read_file(d / "other.mp4"), "other");
  EXPECT_EQ(read_file(d / "renamed.mp4"), "clip");

  EXPECT_TRUE(ok_value(two("rename_file", "oldPath", d / "renamed.mp4", "newPath", d / "renamed.mp4")).is_null());
  EXPECT_EQ(read_file(d / "renamed.mp4"), "clip");

  // Unlike move_file, rename_file does not look for the source first, so the system's own text
  // comes through.
  expect_error(two("rename_file", "oldPath", d / "missing", "newPath", d / "x"), "No such file or directory (os error 2)");
}

TEST(RenameFile, ASecondNameOfTheSameFileIsNotReplacedEither) {
  TempDir d;
  write_file(d / "a", "A");
  ASSERT_EQ(link((d / "a").c_str(), (d / "b").c_str()), 0);
  // With a link count of 2 the plain-rename shortcut is skipped. POSIX rename() between two links
  // of one file reports success yet keeps both names; the no-replace call reports the conflict
  // instead.
  expect_error(two("rename_file", "oldPath", d / "a", "newPath", d / "b"), "File exists (os error 17)");
  EXPECT_TRUE(entry_exists(d / "a"));
  EXPECT_TRUE(entry_exists(d / "b"));
}

// ---- delete_file -----------------------------------------------------------------------------

TEST(DeleteFile, DeletesFilesOnly) {
  TempDir d;
  write_file(d / "a", "A");
  write_file(d / "target", "T");
  ASSERT_EQ(symlink((d / "target").c_str(), (d / "link").c_str()), 0);
  make_dir(d / "folder");

  EXPECT_TRUE(ok_value(call("delete_file", {{"path", d / "a"}})).is_null());
  EXPECT_FALSE(entry_exists(d / "a"));
  // The type check follows the link and sees a regular file, while unlink removes the link itself,
  // so `target` survives.
  EXPECT_TRUE(call("delete_file", {{"path", d / "link"}}).ok);
  EXPECT_FALSE(entry_exists(d / "link"));
  EXPECT_EQ(read_file(d / "target"), "T");
  expect_error(call("delete_file", {{"path", d / "folder"}}), "The provided path is not a file");
  expect_error(call("delete_file", {{"path", d / "missing"}}), "File path not found");
  EXPECT_TRUE(is_dir(d / "folder"));
}

// ---- list_assets -------------------------------------------------------------------------------

TEST(ListAssets, ListsRegularFilesOfTheMediaFolder) {
  TempDir p;
  make_dir(p / "videos/sub");
  make_dir(p / "elsewhere");
  write_file(p / "videos/a.mp4", "");
  // The byte 0xC0 is never valid UTF-8; the listing shows U+FFFD (EF BF BD) in its place.
  write_file(p / "videos/bad\xc0name.png", "");
  write_file(p / "target.wav", "");
  ASSERT_EQ(symlink((p / "target.wav").c_str(), (p / "videos/link.wav").c_str()), 0);
  // Neither link is listed: stat fails on the broken one and finds a directory behind the other.
  ASSERT_EQ(symlink((p / "gone").c_str(), (p / "videos/broken.wav").c_str()), 0);
  ASSERT_EQ(symlink((p / "elsewhere").c_str(), (p / "videos/dirlink").c_str()), 0);

  json list = ok_value(call("list_assets", {{"projectPath", p.str()}}));
  std::set<std::string> names;
  for (const json& n : list) names.insert(n.get<std::string>());
  EXPECT_EQ(names, (std::set<std::string>{"a.mp4", "bad\xEF\xBF\xBDname.png", "link.wav"}));
  // The set hides order, which directory reading does not promise, but would also hide duplicates;
  // the size catches those.
  EXPECT_EQ(list.size(), 3u);
}

TEST(ListAssets, NoMediaFolderMeansNoAssets) {
  TempDir tmp;
  make_dir(tmp / "p");
  write_file(tmp / "file", "");
  // Listing fails differently for each, with a missing `videos` or a regular file used as a
  // folder, yet each gives the same empty array.
  for (const std::string& p : {tmp / "p", tmp / "file", tmp / "missing"}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(ok_value(call("list_assets", {{"projectPath", p}})), json::array());
  }
}

// ---- import_asset ------------------------------------------------------------------------------

TEST(ImportAsset, CopiesIntoTheMediaFolderUnderItsOwnName) {
  TempDir tmp;
  make_dir(tmp / "p/videos");
  make_dir(tmp / "in");
  write_file(tmp / "in/clip.mp4", "new clip");
  // An asset of the same name is replaced without an error, unlike in move_file.
  write_file(tmp / "p/videos/clip.mp4", "old clip");
  EXPECT_EQ(ok_value(two("import_asset", "projectPath", tmp / "p", "filePath", tmp / "in/clip.mp4")), "clip.mp4");
  EXPECT_EQ(read_file(tmp / "p/videos/clip.mp4"), "new clip");
  EXPECT_EQ(read_file(tmp / "in/clip.mp4"), "new clip");
  EXPECT_EQ(ok_value(two("import_asset", "projectPath", tmp / "p", "filePath", tmp / "in/./clip.mp4")), "clip.mp4");
}

TEST(ImportAsset, Failures) {
  TempDir tmp;
  make_dir(tmp / "p/videos");
  make_dir(tmp / "nomedia");
  write_file(tmp / "a.mp4", "A");
  struct Case {
    std::string project, file, error;
  };
  // The first three have no usable last component ("/", nothing, "..") and fail before the disk is
  // touched. The two "No such file" cases differ in cause: a missing source, then a missing
  // `videos` folder.
  const Case cases[] = {
      {tmp / "p", "/", "Invalid file name"},
      {tmp / "p", "", "Invalid file name"},
      {tmp / "p", tmp / "in/..", "Invalid file name"},
      {tmp / "p", tmp / "missing.mp4", "No such file or directory (os error 2)"},
      {tmp / "nomedia", tmp / "a.mp4", "No such file or directory (os error 2)"},
      {tmp / "p", tmp.str(), "the source path is neither a regular file nor a symlink to a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    expect_error(two("import_asset", "projectPath", c.project, "filePath", c.file), c.error);
  }
  // Importing does not create the media folder.
  EXPECT_FALSE(entry_exists(tmp / "nomedia/videos"));
}

TEST(ImportAsset, AFileFromTheMediaFolderItselfStaysWhole) {
  TempDir tmp;
  make_dir(tmp / "p/videos");
  write_file(tmp / "p/videos/clip.mp4", "precious");
  EXPECT_EQ(ok_value(two("import_asset", "projectPath", tmp / "p", "filePath", tmp / "p/videos/clip.mp4")), "clip.mp4");
  EXPECT_EQ(read_file(tmp / "p/videos/clip.mp4"), "precious");
}

}  // namespace
}  // namespace rm::projects
