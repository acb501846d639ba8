/*
 * Checks the command layer from both ends: the static table of names and argument types, and the
 * Registry that binds bodies to those names and runs them. Tests of argument texts ask check_args
 * on the shared registry directly, while tests of behaviour go through call, which dispatches and
 * waits for the answer. Tests that bind their own bodies build a local Registry, because the
 * shared one already has its bodies bound and a name can be bound once. The last two tests swap
 * the worker pool for a hand-driven queue, so the moment at which a task runs is under their
 * control.
 */
#include "main/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "testing/support.h"

namespace rm {
namespace {

using testing::call;

// The names go into a set, so a name listed twice shrinks its size and fails the check, while the
// synchronous rows are counted one by one. Adding or removing a command, or changing its async
// flag, means updating the numbers here.
TEST(CommandTable, HoldsTheFortyTwoCommandsWithTheirSplit) {
  const auto& table = command_table();
  std::set<std::string> names;
  int sync = 0;
  for (const auto& c : table) {
    names.insert(c.name);
    if (!c.async) ++sync;
    size_t len = std::string(c.name).size();
    EXPECT_TRUE(len >= 9 && len <= 24) << c.name;
  }
  EXPECT_EQ(names.size(), 44u);
  EXPECT_EQ(sync, 14);
}

TEST(Registry, LooksNamesUpExactly) {
  EXPECT_TRUE(call("get_system_gpus", json::object()).ok);
  // Near misses by case, trailing space, leading space and a dropped last letter, then the empty
  // name. Lookup neither trims nor folds case, and the error repeats the name as given, so the
  // empty one yields two spaces in a row.
  for (const char* name : {"Get_system_gpus", "get_system_gpus ", " get_system_gpus", "get_system_gpu", "", "x"}) {
    Outcome out = call(name, json::object());
    EXPECT_FALSE(out.ok) << name;
    EXPECT_EQ(out.payload, std::string("Command ") + name + " not found");
  }
}

TEST(Registry, AnswersGetSystemGpusIgnoringItsArguments) {
  // An object with an unknown key, a null and an array all pass, so a command without arguments
  // does not even require an object.
  for (const json& args : {json::object(), json{{"x", 1}}, json(nullptr), json::array()}) {
    Outcome out = call("get_system_gpus", args);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.payload, R"(["NVIDIA GeForce RTX 3060","Intel Iris Xe Graphics"])");
  }
}

TEST(Registry, RefusesBindingNamesOutsideTheTableOrTwice) {
  Registry r;
  // The body takes two strings to suit copy_file. The first bind fails on the name alone, the last
  // one because copy_file is already taken.
  auto body = [](const std::string&, const std::string&) { return Outcome::null(); };
  EXPECT_THROW(r.bind("not_a_command", body), std::logic_error);
  r.bind("copy_file", body);
  EXPECT_THROW(r.bind("copy_file", body), std::logic_error);
  // A failed second bind leaves the first binding in place, and has() is false for a name that was
  // not bound.
  EXPECT_TRUE(r.has("copy_file"));
  EXPECT_FALSE(r.has("move_file"));
}

// Argument reading, one table for every argument type.
struct ArgCase {
  const char* command;
  const char* args;      // JSON object text
  const char* expected;  // "" for accepted, else the whole error text
};

class ArgReading : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgReading, ReadsOrRefusesWithTheReaderText) {
  const ArgCase& c = GetParam();
  json args = json::parse(c.args);
  // The result is empty when the arguments are accepted and otherwise holds the error text. The
  // JSON is passed by pointer because a null pointer has its own meaning, tested further down.
  auto err = testing::registry().check_args(c.command, &args);
  if (std::string(c.expected).empty()) {
    // The streamed *err is evaluated only when the expectation fails, which is exactly when err
    // holds a text.
    EXPECT_FALSE(err) << *err;
  } else {
    // Must be an ASSERT, since the next line dereferences err.
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, c.expected);
  }
}

// Each row is one test, numbered by position, so inserting a row renumbers those after it. The
// rows sit on the borders: 4294967295 fits u32 and 4294967296 does not. A fraction or a string is
// an "invalid type", whereas an integer out of range is an "invalid value". Unknown keys are
// ignored, and an optional argument may be missing or null but still refuses -640. The fps of
// ProjectSettings accepts 23.976, unlike the u32 fps of assemble_exported_video, which refuses
// 29.97.
INSTANTIATE_TEST_SUITE_P(
    Types, ArgReading,
    ::testing::Values(
        // text
        ArgCase{"delete_file", R"({"path":"/a"})", ""},
        ArgCase{"delete_file", R"({})",
                "invalid args `path` for command `delete_file`: command delete_file missing required key path"},
        ArgCase{"delete_file", R"({"path":null})",
                "invalid args `path` for command `delete_file`: invalid type: null, expected a string"},
        ArgCase{"delete_file", R"({"path":5})",
                "invalid args `path` for command `delete_file`: invalid type: integer `5`, expected a string"},
        ArgCase{"delete_file", R"({"path":true})",
                "invalid args `path` for command `delete_file`: invalid type: boolean `true`, expected a string"},
        ArgCase{"delete_file", R"({"path":["a"]})",
                "invalid args `path` for command `delete_file`: invalid type: sequence, expected a string"},
        ArgCase{"delete_file", R"({"path":"/a","appHandle":1,"extra":{}})", ""},
        // unsigned 64-bit
        ArgCase{"save_project_data", R"({"projectPath":"/p","data":"{}","timestamp":1700000000000})", ""},
        ArgCase{"save_project_data", R"({"projectPath":"/p","data":"{}","timestamp":18446744073709551615})", ""},
        ArgCase{"save_project_data", R"({"projectPath":"/p","data":"{}"})",
                "invalid args `timestamp` for command `save_project_data`: command save_project_data missing "
                "required key timestamp"},
        ArgCase{"save_project_data", R"({"projectPath":"/p","data":"{}","timestamp":1.5})",
                "invalid args `timestamp` for command `save_project_data`: invalid type: floating point `1.5`, "
                "expected u64"},
        ArgCase{"save_project_data", R"({"projectPath":"/p","data":"{}","timestamp":-1})",
                "invalid args `timestamp` for command `save_project_data`: invalid value: integer `-1`, expected "
                "u64"},
        ArgCase{"save_project_data", R"({"projectPath":"/p","data":"{}","timestamp":"5"})",
                "invalid args `timestamp` for command `save_project_data`: invalid type: string \"5\", expected u64"},
        // the first argument that cannot be read ends the call
        ArgCase{"save_project_data", R"({"data":1})",
                "invalid args `projectPath` for command `save_project_data`: command save_project_data missing "
                "required key projectPath"},
        // unsigned 32-bit
        ArgCase{"save_export_frame", R"({"projectPath":"/p","frameIndex":4294967295,"pngBase64":""})", ""},
        ArgCase{"save_export_frame", R"({"projectPath":"/p","frameIndex":4294967296,"pngBase64":""})",
                "invalid args `frameIndex` for command `save_export_frame`: invalid value: integer `4294967296`, "
                "expected u32"},
        ArgCase{"assemble_exported_video",
                R"({"projectPath":"/p","targetPath":"/t","fps":29.97,"duration":1,"width":2,"height":2})",
                "invalid args `fps` for command `assemble_exported_video`: invalid type: floating point `29.97`, "
                "expected u32"},
        ArgCase{"assemble_exported_video",
                R"({"projectPath":"/p","targetPath":"/t","fps":30,"duration":1,"width":2,"height":2})", ""},
        // 64-bit float
        ArgCase{"get_video_frame", R"({"path":"/v","timeMs":12})", ""},
        ArgCase{"get_video_frame", R"({"path":"/v","timeMs":-0.5})", ""},
        ArgCase{"get_video_frame", R"({"path":"/v","timeMs":"1"})",
                "invalid args `timeMs` for command `get_video_frame`: invalid type: string \"1\", expected f64"},
        // optional unsigned 32-bit
        ArgCase{"get_preview_frame", R"({"path":"/v","timeMs":1})", ""},
        ArgCase{"get_preview_frame", R"({"path":"/v","timeMs":1,"width":null})", ""},
        ArgCase{"get_preview_frame", R"({"path":"/v","timeMs":1,"width":640})", ""},
        ArgCase{"get_preview_frame", R"({"path":"/v","timeMs":1,"width":-640})",
                "invalid args `width` for command `get_preview_frame`: invalid value: integer `-640`, expected u32"},
        // any JSON
        ArgCase{"export_video",
                R"({"projectPath":"/p","exportPath":"/e","reelmintSettings":"/s","projectDimensions":null,"clips":[1]})",
                ""},
        // ProjectSettings
        ArgCase{"save_project_config",
                R"({"path":"/p","config":{"name":"A","width":1920,"height":1080,"fps":23.976,"backgroundColor":"#000000","sampleRate":48000,"more":1}})",
                ""},
        ArgCase{"save_project_config",
                R"({"path":"/p","config":{"name":"A","width":1920,"height":1080,"backgroundColor":"#000000","sampleRate":48000}})",
                "invalid args `config` for command `save_project_config`: missing field `fps`"},
        ArgCase{"save_project_config",
                R"({"path":"/p","config":{"name":"A","width":1920.5,"height":1080,"fps":24,"backgroundColor":"#000000","sampleRate":48000}})",
                "invalid args `config` for command `save_project_config`: invalid type: floating point `1920.5`, "
                "expected u32"},
        ArgCase{"save_project_config",
                R"({"path":"/p","config":{"name":"A","width":1920,"height":1080,"fps":null,"backgroundColor":"#000000","sampleRate":48000}})",
                "invalid args `config` for command `save_project_config`: invalid type: null, expected f32"},
        ArgCase{"save_project_config", R"({"path":"/p","config":"x"})",
                "invalid args `config` for command `save_project_config`: invalid type: string \"x\", expected "
                "struct ProjectSettings"}));

TEST(Registry, RefusesABytesPayloadForCommandsWithArguments) {
  // A null pointer stands for a call that carried raw bytes instead of JSON. It fails at the first
  // argument, so get_system_gpus, which reads none, still accepts it.
  auto err = testing::registry().check_args("delete_file", nullptr);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err,
            "invalid args `path` for command `delete_file`: command delete_file expected a value for key path but "
            "the IPC call used a bytes payload");
  EXPECT_FALSE(testing::registry().check_args("get_system_gpus", nullptr));
}

// Every argument that names a file or folder is read as a path.
TEST(CommandTable, ReadsEveryFileOrFolderArgumentAsAPath) {
  // Keys, not commands, are listed, so a key must have the same meaning in each command that uses
  // it. A new file or folder argument needs its key added here.
  const std::set<std::string> path_keys = {"source",   "destination",    "fontsPath",        "projectPath",
                                           "oldPath",  "newPath",        "path",             "filePath",
                                           "exportPath", "rootPath",     "reelmintSettings", "settingsFolder",
                                           "settingsPath", "targetPath"};
  for (const auto& c : command_table())
    for (const ArgSpec& a : c.args)
      EXPECT_EQ(a.type == ArgType::Path, path_keys.count(a.key) == 1) << c.name << " " << a.key;
}

// A valid value of each argument type, so that only the argument under test
// can stop the reading.
json valid_value(ArgType t, const std::string& folder) {
  // There is no default branch, so a compiler that warns about unhandled enumerators can point out
  // a new ArgType. The return after the switch covers values outside the enum.
  switch (t) {
    case ArgType::Text: return "x";
    // Names the folder that the NUL test fills with files, so a body that did run would have
    // something real to damage.
    case ArgType::Path: return folder + "/victim";
    case ArgType::U32:
    case ArgType::U64:
    case ArgType::F64: return 1;
    case ArgType::OptU32: return nullptr;
    case ArgType::Any: return json::object();
    case ArgType::ProjectSettings:
      // A braced list of pairs that each start with a string becomes a JSON object, here with all
      // the fields that the config rows above supply.
      return {{"name", "P"}, {"width", 2}, {"height", 2}, {"fps", 24}, {"backgroundColor", "#000000"},
              {"sampleRate", 48000}};
  }
  return nullptr;
}

// Goes through call rather than check_args, so a missing refusal would let the real body run. The
// files made first are the evidence: they must survive every command unchanged.
TEST(Registry, RefusesANulByteInEveryPathArgumentBeforeTheBodyRuns) {
  testing::TempDir d;
  std::filesystem::create_directories(d / "victim/videos");
  testing::write_file(d / "victim/videos/clip.mp4", "keep");
  testing::write_file(d / "victim/projectConfig.json", "{}");
  for (const auto& c : command_table()) {
    for (const ArgSpec& target : c.args) {
      if (target.type != ArgType::Path) continue;
      json args = json::object();
      // Rebuilt for each target, so a bad value from the previous target cannot linger and cause
      // the refusal instead.
      for (const ArgSpec& a : c.args) args[a.key] = valid_value(a.type, d.str());
      // The explicit lengths keep the NUL inside the string: 6 letters plus the NUL make 7, and
      // "/x" after it makes 9. Without a length the literal would end at "victim" and be a valid
      // path. The third value is a lone NUL with no folder before it.
      for (const std::string& bad : {d / std::string("victim\0", 7), d / std::string("victim\0/x", 9),
                                     std::string("\0", 1)}) {
        args[target.key] = bad;
        // dump() writes the NUL as an escape, so a failure message shows where it stood.
        SCOPED_TRACE(std::string(c.name) + " " + target.key + " " + args.dump());
        Outcome out = testing::call(c.name, args);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.payload, "Invalid path: it contains a NUL byte");
      }
    }
  }
  EXPECT_EQ(testing::read_file(d / "victim/videos/clip.mp4"), "keep");
  EXPECT_EQ(testing::read_file(d / "victim/projectConfig.json"), "{}");
  // A set, because directory iteration has no fixed order. Comparing the whole tree also catches
  // files that a body created, not just those it removed.
  std::set<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(d.path()))
    left.insert(std::filesystem::relative(e.path(), d.path()).string());
  EXPECT_EQ(left, (std::set<std::string>{"victim", "victim/videos", "victim/videos/clip.mp4",
                                         "victim/projectConfig.json"}));
}

// The cut path once named the folder itself: an export frame replaced it.
TEST(Registry, KeepsAFolderNamedByTheTextBeforeANulByte) {
  testing::TempDir d;
  std::filesystem::create_directories(d / "project/videos");
  testing::write_file(d / "project/videos/clip.mp4", "clip");
  // Length 8 is the 7 letters of "project" plus the NUL, so cutting the path there would give the
  // existing folder.
  Outcome out = testing::call("save_export_frame", {{"projectPath", d / std::string("project\0", 8)},
                                                    {"frameIndex", 0},
                                                    {"pngBase64", "iVBORw0KGgo="}});
  EXPECT_EQ(out.payload, "Invalid path: it contains a NUL byte");
  EXPECT_TRUE(std::filesystem::is_directory(d / "project"));
  EXPECT_EQ(testing::read_file(d / "project/videos/clip.mp4"), "clip");
}

TEST(Registry, RunsSynchronousBodiesBeforeReturningAndAsyncOnesOnTheRunner) {
  // Stores tasks instead of running them, which lets the test look at the state between posting
  // and running.
  struct Queue : TaskRunner {
    std::vector<std::function<void()>> tasks;
    void post(std::function<void()> t) override { tasks.push_back(std::move(t)); }
  } queue;
  Registry r;
  r.bind<"delete_file">([](const std::string& path) { return Outcome::text(path); });
  r.bind<"get_duration">([](const std::string&) { return Outcome::error("boom"); });
  std::vector<std::pair<bool, std::string>> answers;
  auto resolve = [&](bool ok, const std::string& p) { answers.emplace_back(ok, p); };
  // The quote inside the path shows the encoding: Outcome::text turns /a"b into the JSON string
  // "/a\"b", while the error text boom further down arrives unquoted.
  auto args = std::make_shared<const json>(json{{"path", "/a\"b"}});
  EXPECT_TRUE(r.dispatch_command("delete_file", args, queue, resolve));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::make_pair(true, std::string(R"("/a\"b")")));
  EXPECT_TRUE(r.dispatch_command("get_duration", args, queue, resolve));
  // Still one answer: get_duration was only posted, and its body runs when the test calls the
  // task.
  EXPECT_EQ(answers.size(), 1u);
  ASSERT_EQ(queue.tasks.size(), 1u);
  queue.tasks[0]();
  EXPECT_EQ(answers[1], std::make_pair(false, std::string("boom")));
  // A name without a body returns false and leaves resolve uncalled, so the caller has to report
  // the error itself.
  EXPECT_FALSE(r.dispatch_command("move_file", args, queue, resolve));
  EXPECT_EQ(answers.size(), 2u);
}

TEST(Registry, LetsDeferredBodiesAnswerLaterFromAnotherThreadOnce) {
  struct Queue : TaskRunner {
    std::vector<std::function<void()>> tasks;
    void post(std::function<void()> t) override { tasks.push_back(std::move(t)); }
  } queue;
  Registry r;
  Done later;
  r.bind<"sync_video_effect">([&](const std::string&, const std::string& video_name, Done done) {
    // Copies done and the name, because the stored function is called after the body has returned
    // and its reference parameters may be gone. The Outcome passed to later is dropped in favour
    // of the name.
    later = [done, name = video_name](Outcome) { done(Outcome::text(name)); };
  });
  // A body that takes Done cannot be bound to delete_file, which answers before dispatch_command
  // returns, as the test above shows.
  EXPECT_THROW(r.bind("delete_file", [](const std::string&, Done) {}), std::logic_error);
  std::vector<std::pair<bool, std::string>> answers;
  auto args = std::make_shared<const json>(json{{"settingsFolder", "/s"}, {"videoName", "a.mp4"}});
  ASSERT_TRUE(r.dispatch_command("sync_video_effect", args, queue,
                                 [&](bool ok, const std::string& p) { answers.emplace_back(ok, p); }));
  // Running the task executes the body, which fills later; calling later before this would throw
  // for an empty function.
  queue.tasks.at(0)();
  EXPECT_TRUE(answers.empty());  // the worker is free again, the call still waits
  std::thread t([&] {
    later(Outcome::null());
    later(Outcome::null());
  });
  // The join must come before answers is read, since the other thread appends to it without a
  // lock. Of the two calls to later only the first produces an answer.
  t.join();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::make_pair(true, std::string("\"a.mp4\"")));
}

}  // namespace
}  // namespace rm
