/*
 * Exercises listing and deletion through the command registry, on real temporary folders.
 * Modification times are set by hand, so the expected order does not hang on how fast a test runs.
 * Where times are equal, the expectation is built from the folder's actual listing order, which
 * the file system decides. The deletion tests look both at what must be gone and at what must
 * survive, above all the targets of links.
 */
#include "projects/project_list.h"

#include "testing/project_support.h"

namespace rm::projects {

using namespace rm::testing;
namespace {

json names_of(const json& list) {
  json out = json::array();
  for (const json& p : list) out.push_back(p["name"]);
  return out;
}

TEST(ListProjects, EmptyMissingAndFileWorkspaces) {
  TempDir tmp;
  make_dir(tmp / "ws");
  write_file(tmp / "file", "x");
  EXPECT_EQ(ok_value(call("list_projects", {{"rootPath", tmp / "ws"}})), json::array());
  expect_error(call("list_projects", {{"rootPath", tmp / "missing"}}), "No such file or directory (os error 2)");
  expect_error(call("list_projects", {{"rootPath", tmp / "file"}}), "Not a directory (os error 20)");
}

TEST(ListProjects, AnswersFoldersNewestFirstWithKeysInOrder) {
  TempDir ws;
  make_dir(ws / "Old");
  make_dir(ws / "New");
  write_file(ws / "loose.txt", "not a project");
  // The link's target does not exist, so the entry is no folder and must be left out, like the
  // loose file.
  ASSERT_EQ(symlink((ws / "gone").c_str(), (ws / "broken").c_str()), 0);
  set_mtime(ws / "Old", 1000);
  set_mtime(ws / "New", 2000);
  Outcome o = call("list_projects", {{"rootPath", ws.str()}});
  ASSERT_TRUE(o.ok) << o.payload;
  // Compared as text, because the order of the keys is part of what is checked.
  EXPECT_EQ(o.payload, "[{\"name\":\"New\",\"path\":\"" + ws.str() + "/New\",\"thumbnail\":null},"
                       "{\"name\":\"Old\",\"path\":\"" + ws.str() + "/Old\",\"thumbnail\":null}]");
}

TEST(ListProjects, NewestThumbnailIsChosenAndLiftsTheProject) {
  TempDir ws;
  make_dir(ws / "A/thumbnails/sub");
  make_dir(ws / "B/thumbnails");
  make_dir(ws / "C");
  write_file(ws / "A/thumbnails/one.png", "");
  write_file(ws / "A/thumbnails/notes.txt", "");  // any regular file counts
  // Times are set once all entries exist, since making an entry changes the time of the folder
  // that holds it.
  set_mtime(ws / "A/thumbnails/one.png", 1500);
  set_mtime(ws / "A/thumbnails/notes.txt", 5000);
  set_mtime(ws / "A/thumbnails/sub", 9000);  // folders never count
  set_mtime(ws / "A", 1000);
  set_mtime(ws / "B", 3000);  // empty thumbnails folder: its own time
  set_mtime(ws / "C", 4000);  // no thumbnails folder: its own time

  json list = ok_value(call("list_projects", {{"rootPath", ws.str()}}));
  // A's own time is 1000, but notes.txt lifts it to 5000, ahead of C at 4000 and B at 3000. Had
  // the subfolder's 9000 counted, it would not show in this order; the thumbnail check below
  // covers the choice.
  EXPECT_EQ(names_of(list), json({"A", "C", "B"}));
  EXPECT_EQ(list[0]["thumbnail"], ws / "A/thumbnails/notes.txt");
  EXPECT_TRUE(list[1]["thumbnail"].is_null());
  EXPECT_TRUE(list[2]["thumbnail"].is_null());
}

TEST(ListProjects, ComparesNanosecondsAndKeepsListingOrderForEqualTimes) {
  TempDir ws;
  for (const char* n : {"p1", "p2", "p3", "p4"}) make_dir(ws / n);
  set_mtime(ws / "p1", 100, 5);
  set_mtime(ws / "p2", 100, 5);
  set_mtime(ws / "p3", 100, 7);
  set_mtime(ws / "p4", 100, 5);
  // p3 leads by two nanoseconds (7 against 5); the other three tie and keep the order in which the
  // folder lists them.
  json expected = json::array({"p3"});
  for (const std::string& n : listing_order(ws.str()))
    if (n != "p3") expected.push_back(n);
  EXPECT_EQ(names_of(ok_value(call("list_projects", {{"rootPath", ws.str()}}))), expected);
}

TEST(ListProjects, EqualThumbnailTimesKeepTheFirstListed) {
  TempDir ws;
  make_dir(ws / "P/thumbnails");
  for (const char* n : {"a.png", "b.png", "c.png"}) {
    write_file(ws / "P/thumbnails" + "/" + n, "");
    set_mtime(ws / "P/thumbnails" + "/" + n, 7000);
  }
  // A later file replaces the chosen one only when it is strictly newer, so among equals the first
  // one listed stays.
  std::string first = listing_order(ws / "P/thumbnails").front();
  json list = ok_value(call("list_projects", {{"rootPath", ws.str()}}));
  EXPECT_EQ(list[0]["thumbnail"], ws / "P/thumbnails/" + first);
}

TEST(ListProjects, LinksToFoldersCountAndNamesAreLossyUtf8) {
  TempDir tmp;
  make_dir(tmp / "ws");
  make_dir(tmp / "elsewhere");
  ASSERT_EQ(symlink((tmp / "elsewhere").c_str(), (tmp / "ws/linked").c_str()), 0);
  // Neither 0xFF nor 0xFE can occur in UTF-8; each is answered as U+FFFD, the bytes EF BF BD.
  make_dir(tmp / "ws/bad\xff\xfename");
  json list = ok_value(call("list_projects", {{"rootPath", tmp / "ws"}}));
  // A set, because the times of the two entries are not fixed here and their order is not the
  // point.
  std::set<std::string> names;
  for (const json& p : list) names.insert(p["name"].get<std::string>());
  EXPECT_EQ(names, (std::set<std::string>{"linked", "bad\xEF\xBF\xBD\xEF\xBF\xBDname"}));
  for (const json& p : list) {
    if (p["name"] == "linked") {
      // The path goes through the link and is not resolved to "elsewhere".
      EXPECT_EQ(p["path"], tmp / "ws/linked");
    }
  }
}

TEST(ListProjects, SavingASnapshotMovesTheProjectFirst) {
  TempDir ws;
  make_dir(ws / "A");
  make_dir(ws / "B");
  set_mtime(ws / "A", 1000);
  set_mtime(ws / "B", 2000);
  // A starts behind B, 1000 against 2000, so the save has to lift its time past B's for the order
  // to turn.
  ASSERT_TRUE(call("save_project_data", {{"projectPath", ws / "A"}, {"data", "{}"}, {"timestamp", 1700000000000}}).ok);
  EXPECT_EQ(names_of(ok_value(call("list_projects", {{"rootPath", ws.str()}}))), json({"A", "B"}));
}

TEST(DeleteProject, RemovesTheWholeFolder) {
  TempDir ws;
  make_dir(ws / "P/videos/deep");
  write_file(ws / "P/videos/deep/a.mp4", "x");
  make_dir(ws / "outside");
  write_file(ws / "outside/keep.txt", "keep");
  // Removal that followed this link would empty a folder outside the project.
  ASSERT_EQ(symlink((ws / "outside").c_str(), (ws / "P/link").c_str()), 0);
  EXPECT_TRUE(ok_value(call("delete_project", {{"path", ws / "P"}})).is_null());
  EXPECT_FALSE(entry_exists(ws / "P"));
  EXPECT_EQ(read_file(ws / "outside/keep.txt"), "keep");  // a link inside is removed as a link
}

TEST(DeleteProject, ALinkedProjectLosesOnlyItsLinkHoweverThePathEnds) {
  // A path ending in "/" or "/." resolves to the link's target, so each ending must be stripped
  // before the link can be recognised. Every round gets a fresh folder and link.
  for (const char* ending : {"", "/", "//", "/.", "/./", "/.//."}) {
    SCOPED_TRACE(ending);
    TempDir ws;
    make_dir(ws / "real");
    write_file(ws / "real/a", "x");
    ASSERT_EQ(symlink((ws / "real").c_str(), (ws / "P").c_str()), 0);
    EXPECT_TRUE(ok_value(call("delete_project", {{"path", ws / "P" + ending}})).is_null());
    EXPECT_FALSE(entry_exists(ws / "P"));
    EXPECT_EQ(read_file(ws / "real/a"), "x");
  }
}

TEST(DeleteProject, AFolderPathEndingInSeparatorsIsRemovedWhole) {
  // The same kinds of ending on a real folder, which takes the recursive removal instead of the
  // unlinking.
  for (const char* ending : {"/", "//", "/.", "/./"}) {
    SCOPED_TRACE(ending);
    TempDir ws;
    make_dir(ws / "P/videos");
    write_file(ws / "P/videos/a.mp4", "x");
    EXPECT_TRUE(ok_value(call("delete_project", {{"path", ws / "P" + ending}})).is_null());
    EXPECT_FALSE(entry_exists(ws / "P"));
  }
}

TEST(DeleteProject, RefusesFilesAndMissingPaths) {
  TempDir ws;
  write_file(ws / "file", "keep");
  for (const std::string& p : {ws / "file", ws / "missing"}) {
    SCOPED_TRACE(p);
    expect_error(call("delete_project", {{"path", p}}), "Project folder not found");
  }
  // The refusal must come before anything is removed.
  EXPECT_EQ(read_file(ws / "file"), "keep");
}

}  // namespace
}  // namespace rm::projects
