/*
 * Checks the create, load and save commands for projects against real folders on disk. The
 * commands are called by name with JSON arguments, so the reading of the arguments is tested along
 * with the functions behind them. Each test works in a temporary folder of its own and compares
 * the answer, the error text or the console output with what is left on disk. The refusal tests
 * also look at the files afterwards, since a refused call must leave them as they were.
 */
#include "projects/project_setup.h"

#include "testing/project_support.h"

namespace rm::projects {

using namespace rm::testing;
namespace {

// The exact bytes expected for config("Film") with its defaults: keys in record order, a whole fps
// still written with ".0", and no newline after the closing brace. A change of layout in
// settings_pretty() shows up here.
const std::string kDefaultConfigFile =
    "{\n"
    "  \"name\": \"Film\",\n"
    "  \"width\": 1920,\n"
    "  \"height\": 1080,\n"
    "  \"fps\": 24.0,\n"
    "  \"backgroundColor\": \"#000000\",\n"
    "  \"sampleRate\": 48000\n"
    "}";

// ---- create_project_setup ------------------------------------------------------

TEST(CreateProjectSetup, MakesTheFolderWithSettingsAndEmptyMediaFolders) {
  TempDir ws;
  ::testing::internal::CaptureStdout();
  // The folder name comes from projectName and the stored name from the config; here both are
  // "Film".
  Outcome o = call("create_project_setup", {{"rootPath", ws.str()}, {"projectName", "Film"}, {"config", config("Film")}});
  std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(ok_value(o), ws / "Film");
  // The whole listing is compared, so a temporary file left behind by the write would fail the
  // test too.
  EXPECT_EQ(entries(ws / "Film"), (std::vector<std::string>{"exports", "projectConfig.json", "videos"}));
  EXPECT_TRUE(entries(ws / "Film/videos").empty());
  EXPECT_TRUE(entries(ws / "Film/exports").empty());
  EXPECT_EQ(read_file(ws / "Film/projectConfig.json"), kDefaultConfigFile);
  EXPECT_EQ(out, "🚀 New project initialized at: \"" + ws.str() + "/Film\"\n");
}

// The folder is called "folder" while the record keeps its own name, so creating a project does
// not force the two to match. In the file the quotes and the tab are escaped, while "í" and "/"
// stand as they are.
TEST(CreateProjectSetup, NameInsideTheFileIsTheConfigsOwnAndIsEscapedByJsonRules) {
  TempDir ws;
  json cfg = config("Mí \"film\"\t/ 2");
  ASSERT_TRUE(call("create_project_setup", {{"rootPath", ws.str()}, {"projectName", "folder"}, {"config", cfg}}).ok);
  std::string text = read_file(ws / "folder/projectConfig.json");
  // The search text takes in the indent, the comma and the line end, so it matches only the whole
  // line of the name key.
  EXPECT_NE(text.find("  \"name\": \"Mí \\\"film\\\"\\t/ 2\",\n"), std::string::npos) << text;
}

// None of a, a/b and the workspace exists beforehand; create_dir_all() makes them on the way to
// the project folder.
TEST(CreateProjectSetup, CreatesAMissingWorkspaceFolderToo) {
  TempDir tmp;
  std::string ws = tmp / "a/b/project_reelmint";
  Outcome o = call("create_project_setup", {{"rootPath", ws}, {"projectName", "P"}, {"config", config("P")}});
  EXPECT_EQ(ok_value(o), ws + "/P");
  EXPECT_TRUE(is_dir(ws + "/P/videos"));
}

// Each name is tried in a fresh workspace holding one folder and one file. The answer depends on
// the order of checks: a path that exists is reported as taken before the form of the name is
// looked at, but a NUL is refused ahead of both.
TEST(CreateProjectSetup, RefusesTakenAndInvalidNamesWithoutTouchingAnything) {
  struct Case {
    const char* what;
    std::string name;
    std::string error;
  };
  const std::string taken = "A project with this name already exists in this folder.";
  const std::string invalid = invalid_project_name_text();
  // The NUL case gives its length of 3, because a string built from the bare literal would stop at
  // the NUL and become the valid name "a".
  const Case cases[] = {
      {"an existing folder", "Old", taken},
      {"an existing file", "notes.txt", taken},
      {"empty name: the workspace itself exists", "", taken},
      {"\".\" names the workspace", ".", taken},
      {"\"..\" names its parent", "..", taken},
      {"a nested path", "x/y", invalid},
      {"an absolute path", "/elsewhere", invalid},
      {"a name with NUL", std::string("a\0b", 3), invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir ws;
    make_dir(ws / "Old/videos");
    write_file(ws / "notes.txt", "keep");
    Outcome o = call("create_project_setup", {{"rootPath", ws.str()}, {"projectName", c.name}, {"config", config("N")}});
    expect_error(o, c.error);
    // Old and notes.txt are still the only entries, so the refusal came before any folder was
    // made.
    EXPECT_EQ(entries(ws.str()), (std::vector<std::string>{"Old", "notes.txt"}));
    EXPECT_EQ(entries(ws / "Old"), (std::vector<std::string>{"videos"}));
    EXPECT_EQ(read_file(ws / "notes.txt"), "keep");
  }
}

// With no workspace on disk, "" and ".." lead to nothing that exists. The lookup therefore passes,
// and the check of the name gives the answer instead of the "already exists" text seen in an
// existing workspace.
TEST(CreateProjectSetup, InvalidNameInAMissingWorkspaceCreatesNoFolder) {
  TempDir tmp;
  for (std::string name : {"", "a/b", ".."}) {
    SCOPED_TRACE(name);
    Outcome o = call("create_project_setup", {{"rootPath", tmp / "ws"}, {"projectName", name}, {"config", config("N")}});
    expect_error(o, invalid_project_name_text());
    // The workspace itself must be missing still: had the name been checked after
    // create_dir_all(), the call would have left folders behind.
    EXPECT_FALSE(entry_exists(tmp / "ws"));
  }
}

// The link points to a missing target, so the lookup does not count P as existing and the call
// gets as far as creating the folder. There the link occupies the name and the system answers
// EEXIST, which is 17.
TEST(CreateProjectSetup, ABrokenLinkInTheWayFailsTheFolderCreation) {
  TempDir ws;
  ASSERT_EQ(symlink((ws / "gone").c_str(), (ws / "P").c_str()), 0);
  Outcome o = call("create_project_setup", {{"rootPath", ws.str()}, {"projectName", "P"}, {"config", config("P")}});
  expect_error(o, "Failed to create directory: File exists (os error 17)");
}

// The config is refused while the arguments are read, so create_project_setup() is not entered and
// the workspace stays empty. The text names the argument and the command in front of the reason
// from read_settings_value().
TEST(CreateProjectSetup, RefusesAConfigWithoutFpsBeforeAnythingRuns) {
  TempDir ws;
  json cfg = config("P");
  cfg.erase("fps");
  Outcome o = call("create_project_setup", {{"rootPath", ws.str()}, {"projectName", "P"}, {"config", cfg}});
  expect_error(o, "invalid args `config` for command `create_project_setup`: missing field `fps`");
  EXPECT_TRUE(entries(ws.str()).empty());
}

// ---- fps: written shortest, read back as the same 32-bit value ------------------

TEST(ProjectSettingsFile, FpsIsWrittenAsTheShortestDecimalOfTheFloat) {
  struct Case {
    double sent;
    const char* written;
  };
  // 23.976 has no exact 32-bit form; the nearest float is about 23.97599983. Printing that as a
  // double would show the long digits, so the file must hold the shortest decimal that leads back
  // to the same float. Whole numbers keep ".0".
  const Case cases[] = {{23.976, "23.976"}, {24, "24.0"}, {29.97, "29.97"}, {60, "60.0"}, {0.1, "0.1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    TempDir ws;
    ASSERT_TRUE(call("create_project_setup", {{"rootPath", ws.str()}, {"projectName", "P"}, {"config", config("P", c.sent)}}).ok);
    std::string text = read_file(ws / "P/projectConfig.json");
    EXPECT_NE(text.find(std::string("\n  \"fps\": ") + c.written + ",\n"), std::string::npos) << text;

    json loaded = ok_value(call("load_project_config", {{"path", ws / "P"}}));
    // Both sides are narrowed to float before comparing, since the value sent is a double and may
    // differ from the stored float in its last digits.
    EXPECT_EQ(static_cast<float>(loaded["fps"].get<double>()), static_cast<float>(c.sent));
  }
}

// 1e39 is above the largest float, about 3.4e38, so it does not stay finite and is written as
// null. Creating the project succeeds, but loading it fails, because null is not accepted for fps.
// Column 13 is the last letter of null in the line "  "fps": null,".
TEST(ProjectSettingsFile, AnFpsBeyondFloatRangeIsWrittenAsNullAndCannotBeReadBack) {
  TempDir ws;
  ASSERT_TRUE(call("create_project_setup", {{"rootPath", ws.str()}, {"projectName", "P"}, {"config", config("P", 1e39)}}).ok);
  EXPECT_NE(read_file(ws / "P/projectConfig.json").find("\n  \"fps\": null,\n"), std::string::npos);
  expect_error(call("load_project_config", {{"path", ws / "P"}}),
               "JSON Inválido ou campos faltando: invalid type: null, expected f32 at line 5 column 13");
}

// ---- load_project_config -----------------------------------------------------------

TEST(LoadProjectConfig, AnswersTheRecordCompactInFieldOrderAndLogs) {
  TempDir ws;
  make_dir(ws / "P");
  // Keys out of order, an unknown key with nested values and blank lines after the object are
  // accepted together. The answer is built from the record, so it comes back in record order and
  // without "extra".
  write_file(ws / "P/projectConfig.json",
             "{\"sampleRate\": 44100, \"extra\": [1, {\"a\": null}], \"fps\": 23.976, \"name\": \"Trip\",\n"
             " \"backgroundColor\": \"#112233\", \"height\": 1920, \"width\": 1080}\n\n");
  ::testing::internal::CaptureStdout();
  Outcome o = call("load_project_config", {{"path", ws / "P"}});
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(o.ok) << o.payload;
  EXPECT_EQ(o.payload,
            "{\"name\":\"Trip\",\"width\":1080,\"height\":1920,\"fps\":23.976,\"backgroundColor\":\"#112233\","
            "\"sampleRate\":44100}");
  EXPECT_EQ(out, "🔍 Tentando ler projeto em: " + (ws / "P") + "\n✅ Projeto 'Trip' carregado com sucesso!\n");
}

// The folder exists but holds no settings file, so the lookup before the read answers. The same
// text must reach the caller and, behind the cross mark, the console.
TEST(LoadProjectConfig, MissingSettingsFileNamesTheQuotedPathAndLogsTheError) {
  TempDir ws;
  make_dir(ws / "P");
  ::testing::internal::CaptureStdout();
  Outcome o = call("load_project_config", {{"path", ws / "P"}});
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string text = "Arquivo não encontrado: \"" + ws.str() + "/P/projectConfig.json\"";
  expect_error(o, text);
  EXPECT_EQ(out, "🔍 Tentando ler projeto em: " + (ws / "P") + "\n❌ " + text + "\n");
}

// Pins the wording and the position for each kind of bad file. Lines count from 1, and the column
// is that of the last character read: in {"width":-1} the value ends at column 11. Column 0 means
// that nothing on the line had been taken yet.
TEST(LoadProjectConfig, RefusesBadFilesWithTheReadersDescription) {
  struct Case {
    const char* what;
    std::string content;
    std::string error;
  };
  const std::string full =
      "{\n  \"name\": \"P\",\n  \"width\": 1,\n  \"height\": 2,\n  \"fps\": 24.0,\n  \"backgroundColor\": \"#000000\",\n"
      "  \"sampleRate\": 48000\n}";
  const std::string no_rate =
      "{\n  \"name\": \"P\",\n  \"width\": 1,\n  \"height\": 2,\n  \"fps\": 24.0,\n  \"backgroundColor\": \"#000000\"\n}";
  const std::string json_bad = "JSON Inválido ou campos faltando: ";
  // 4294967296 is 2^32, one more than a u32 holds. A repeated key is reported at the end of its
  // second appearance, column 18. The file with the byte 0xff fails in read_text_file(), before
  // any parsing, and so carries the read error's prefix and no position.
  const Case cases[] = {
      {"sampleRate missing", no_rate, json_bad + "missing field `sampleRate` at line 7 column 1"},
      {"fps null", "{\"name\":\"P\",\"width\":1,\"height\":2,\"fps\":null,\"backgroundColor\":\"#0\",\"sampleRate\":1}",
       json_bad + "invalid type: null, expected f32 at line 1 column 43"},
      {"fps a string", "{\"fps\":\"24\"}", json_bad + "invalid type: string \"24\", expected f32 at line 1 column 11"},
      {"width negative", "{\"width\":-1}", json_bad + "invalid value: integer `-1`, expected u32 at line 1 column 11"},
      {"width too large", "{\"width\":4294967296}",
       json_bad + "invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
      {"height with a fraction", "{\"height\":1.5}",
       json_bad + "invalid type: floating point `1.5`, expected u32 at line 1 column 13"},
      {"name a number", "{\"name\":5}", json_bad + "invalid type: integer `5`, expected a string at line 1 column 9"},
      {"a key twice", "{\"name\":\"a\",\"name\":\"b\"}", json_bad + "duplicate field `name` at line 1 column 18"},
      {"not an object", "[1]", json_bad + "invalid type: sequence, expected struct ProjectSettings at line 1 column 0"},
      {"empty file", "", json_bad + "EOF while parsing a value at line 1 column 0"},
      {"cut short", "{\n  \"name\": \"P\",", json_bad + "EOF while parsing a value at line 2 column 14"},
      {"text after the value", full + "\nx", json_bad + "trailing characters at line 9 column 1"},
      {"trailing comma", "{\"name\":\"P\",}", json_bad + "trailing comma at line 1 column 13"},
      {"missing colon", "{\"name\" \"P\"}", json_bad + "expected `:` at line 1 column 9"},
      {"not valid UTF-8", "{\"name\":\"\xff\"}", "Erro de leitura no disco: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir ws;
    make_dir(ws / "P");
    write_file(ws / "P/projectConfig.json", c.content);
    ::testing::internal::CaptureStdout();
    Outcome o = call("load_project_config", {{"path", ws / "P"}});
    std::string out = ::testing::internal::GetCapturedStdout();
    expect_error(o, c.error);
    // The error is looked for after a newline, because the line naming the path is logged first.
    EXPECT_NE(out.find("\n❌ " + c.error + "\n"), std::string::npos) << out;
  }
}

// A folder passes the existence check, so the failure comes from the read, with the system's text
// for EISDIR.
TEST(LoadProjectConfig, ASettingsFileThatIsAFolderFailsTheRead) {
  TempDir ws;
  make_dir(ws / "P/projectConfig.json");
  expect_error(call("load_project_config", {{"path", ws / "P"}}), "Erro de leitura no disco: Is a directory (os error 21)");
}

// ---- save_project_config -----------------------------------------------------------

TEST(SaveProjectConfig, UnchangedNameRewritesTheFileInPlace) {
  TempDir ws;
  ASSERT_TRUE(call("create_project_setup", {{"rootPath", ws.str()}, {"projectName", "Film"}, {"config", config("Film")}}).ok);
  json cfg = config("Film", 60);
  // The trailing "/" must not make this look like a rename: the path and the new folder are
  // compared by their parts, which are equal.
  Outcome o = call("save_project_config", {{"path", ws / "Film/"}, {"config", cfg}});
  EXPECT_EQ(ok_value(o), ws / "Film");  // written without the trailing "/"
  EXPECT_NE(read_file(ws / "Film/projectConfig.json").find("\"fps\": 60.0,"), std::string::npos);
  EXPECT_EQ(entries(ws / "Film"), (std::vector<std::string>{"exports", "projectConfig.json", "videos"}));
}

// The new record is written into Film and the folder is then renamed, so Movie holds both the new
// settings and the untouched clip.
TEST(SaveProjectConfig, NewNameRenamesTheFolderWithItsContent) {
  TempDir ws;
  ASSERT_TRUE(call("create_project_setup", {{"rootPath", ws.str()}, {"projectName", "Film"}, {"config", config("Film")}}).ok);
  write_file(ws / "Film/videos/clip.mp4", "data");
  Outcome o = call("save_project_config", {{"path", ws / "Film"}, {"config", config("Movie")}});
  EXPECT_EQ(ok_value(o), ws / "Movie");
  EXPECT_FALSE(entry_exists(ws / "Film"));
  EXPECT_EQ(read_file(ws / "Movie/videos/clip.mp4"), "data");
  EXPECT_NE(read_file(ws / "Movie/projectConfig.json").find("\"name\": \"Movie\""), std::string::npos);
}

TEST(SaveProjectConfig, ATakenNameIsRefusedBeforeAnythingIsWritten) {
  TempDir ws;
  ASSERT_TRUE(call("create_project_setup", {{"rootPath", ws.str()}, {"projectName", "Film"}, {"config", config("Film")}}).ok);
  ASSERT_TRUE(call("create_project_setup", {{"rootPath", ws.str()}, {"projectName", "Other"}, {"config", config("Other")}}).ok);
  // Kept to compare byte for byte: settings written before the clash check would leave the name
  // Other inside Film.
  std::string before = read_file(ws / "Film/projectConfig.json");

  expect_error(call("save_project_config", {{"path", ws / "Film"}, {"config", config("Other", 60)}}),
               "Already exist a project with this name!");
  EXPECT_EQ(read_file(ws / "Film/projectConfig.json"), before);
  EXPECT_NE(read_file(ws / "Other/projectConfig.json").find("\"name\": \"Other\""), std::string::npos);
  EXPECT_EQ(entries(ws.str()), (std::vector<std::string>{"Film", "Other"}));
}

// A plain file in the way counts as a clash as well, since the check asks whether the path exists
// and not what it is.
TEST(SaveProjectConfig, ATakenNameAsAFileIsRefusedToo) {
  TempDir ws;
  make_dir(ws / "Film");
  write_file(ws / "Film/projectConfig.json", "old");
  write_file(ws / "Other", "a file");
  expect_error(call("save_project_config", {{"path", ws / "Film"}, {"config", config("Other")}}),
               "Already exist a project with this name!");
  EXPECT_EQ(read_file(ws / "Film/projectConfig.json"), "old");
}

TEST(SaveProjectConfig, RefusesPathsWithoutParentAndInvalidNames) {
  struct Case {
    const char* what;
    std::string path_rel;  // "" = the root "/" case handled below
    std::string name;
    std::string error;
  };
  const std::string no_parent = "Não foi possível encontrar a pasta pai";
  TempDir ws;
  make_dir(ws / "Film");
  write_file(ws / "Film/projectConfig.json", "old");
  // The first two paths have no parent and fail before the name is looked at. The others have one
  // and fail at the name check, which comes before the write.
  const Case cases[] = {
      {"the root folder", "/", "Film", no_parent},
      {"an empty path", "", "Film", no_parent},
      {"empty name", ws / "Film", "", invalid_project_name_text()},
      {"dot", ws / "Film", ".", invalid_project_name_text()},
      {"dot dot", ws / "Film", "..", invalid_project_name_text()},
      {"nested name", ws / "Film", "a/b", invalid_project_name_text()},
      {"absolute name", ws / "Film", "/tmp/x", invalid_project_name_text()},
      {"NUL in name", ws / "Film", std::string("a\0b", 3), invalid_project_name_text()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_error(call("save_project_config", {{"path", c.path_rel}, {"config", config(c.name)}}), c.error);
    EXPECT_EQ(read_file(ws / "Film/projectConfig.json"), "old");
    EXPECT_EQ(entries(ws.str()), (std::vector<std::string>{"Film"}));
  }
}

// The name equals the folder's, so no rename is involved. Saving does not create a missing folder,
// and the write fails with ENOENT.
TEST(SaveProjectConfig, AMissingProjectFolderFailsTheWrite) {
  TempDir ws;
  expect_error(call("save_project_config", {{"path", ws / "Gone"}, {"config", config("Gone")}}),
               "Erro ao gravar projectConfig.json: No such file or directory (os error 2)");
  EXPECT_TRUE(entries(ws.str()).empty());
}

TEST(SaveProjectConfig, ExtraKeysOfTheOldFileAreDropped) {
  TempDir ws;
  make_dir(ws / "P");
  // Drops the "{" of the dumped config and puts a new start in front, giving {"old":1,"name":… as
  // one valid object.
  write_file(ws / "P/projectConfig.json", "{\"old\":1," + config("P").dump().substr(1));
  ASSERT_TRUE(ok_value(call("load_project_config", {{"path", ws / "P"}})).is_object());
  ASSERT_TRUE(call("save_project_config", {{"path", ws / "P"}, {"config", config("P")}}).ok);
  // The file is written from the record alone, so a key the record does not know is gone after a
  // save.
  EXPECT_EQ(read_file(ws / "P/projectConfig.json").find("old"), std::string::npos);
}

// Written whole or not at all: a write that fails part-way (here: past the
// process's file size limit, as on a full disk) leaves the earlier file.
TEST(SaveProjectConfig, AFailedWriteLeavesTheEarlierFileWhole) {
  TempDir ws;
  ASSERT_TRUE(call("create_project_setup", {{"rootPath", ws.str()}, {"projectName", "P"}, {"config", config("P")}}).ok);
  std::string before = read_file(ws / "P/projectConfig.json");
  json cfg = config("P");
  // Makes the new file longer than 4000 bytes, well past the limit of 1024 set below.
  cfg["backgroundColor"] = std::string(4000, 'f');
  Outcome o;
  {
    // The limit is scoped to this one call, so it does not span the checks that follow.
    FileSizeLimit limit(1024);
    o = call("save_project_config", {{"path", ws / "P"}, {"config", cfg}});
  }
  expect_error(o, "Erro ao gravar projectConfig.json: File too large (os error 27)");
  EXPECT_EQ(read_file(ws / "P/projectConfig.json"), before);
  // The listing also shows that the failed write left no partial file beside the old one.
  EXPECT_EQ(entries(ws / "P"), (std::vector<std::string>{"exports", "projectConfig.json", "videos"}));
}

}  // namespace
}  // namespace rm::projects
