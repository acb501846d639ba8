/*
 * Drives a BridgeRouter from a call's page address, token, command and arguments through to the
 * recorded answer. The fixture gives it a registry with small echoing bodies, built-ins that note
 * what reaches them, and two queues that stand for the workers and the main thread. Nothing queued
 * runs until a test drains the queue, so the order of the steps can be checked as well as the
 * result. Most tests go through the fixture's route(), which drains both queues; the test about
 * threads calls the router itself and looks between the steps.
 */
#include "shell/bridge_router.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "manifest/permissions.h"
#include "shell/bridge_message.h"

namespace rm::shell {
namespace {

struct Answer {
  bool ok;
  std::string payload;
  // Lets EXPECT_EQ compare whole lists of answers, so a missing or a second answer fails a test
  // just as a wrong one does.
  bool operator==(const Answer&) const = default;
};

class RecordedReply : public Reply {
 public:
  void ok(std::string json_text) override { answers.push_back({true, std::move(json_text)}); }
  void error(std::string text) override { answers.push_back({false, std::move(text)}); }
  std::vector<Answer> answers;
};

struct RecordedBuiltins : Builtins {
  void emit_event(const std::string& event, const std::string& payload_json) override {
    events.emplace_back(event, payload_json);
  }
  void file_dialog(const json& options, ReplyPtr reply, bool save) override {
    // The first word keeps the `save` flag visible in the record, and the dump shows the options
    // as the router passed them on.
    dialogs.push_back((save ? "save " : "open ") + options.dump());
    // Replies carry JSON text, hence the quotes inside the string.
    reply->ok("\"/chosen\"");
  }
  void message_dialog(const json& args, ReplyPtr reply) override {
    dialogs.push_back("message " + args.dump());
    reply->ok("null");
  }
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<std::string> dialogs;
};

struct Queue : TaskRunner {
  void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void run_all() {
    // The batch is taken out before it runs: a task that posts another one would otherwise grow
    // the vector being walked. Such a new task waits for the next run_all().
    auto now = std::move(tasks);
    tasks.clear();
    for (auto& t : now) t();
  }
  std::vector<std::function<void()>> tasks;
};

const std::string kToken = "0123456789abcdef0123456789abcdef";
const char* kPage = "reelmint://localhost/index.html";

class Router : public ::testing::Test {
 protected:
  Router() {
    // The bodies answer with their own arguments, so that an answer shows which value was bound to
    // which parameter.
    registry_.bind<"delete_file">([](const std::string& path) { return Outcome::text(path); });
    registry_.bind<"save_settings_file">(
        [](const std::string& path, const std::string& content) { return Outcome::text(path + "|" + content); });
    // Bodies that note where their text argument and their answer lie.
    auto noting = [this](const std::string&, const std::string& text) {
      received_ = text.data();
      Outcome out = Outcome::text(text);
      answered_ = out.payload.data();
      return out;
    };
    registry_.bind<"read_specific_file">(noting);  // synchronous
    registry_.bind<"save_export_audio">(noting);   // asynchronous
  }

  // Routes one call and returns its answers (the main-thread queue and the
  // worker queue run to their ends).
  std::vector<Answer> route(const char* uri, const std::string& token, const std::string& command,
                            std::optional<std::string_view> args, std::optional<BodyArg> body = std::nullopt) {
    auto reply = std::make_shared<RecordedReply>();
    router_.route(uri, token, command, args, reply, std::move(body));
    // Workers come first, because an asynchronous command queues its answer on main_ only once its
    // body has run. In the other order that answer would stay in main_ and the returned list would
    // be empty.
    workers_.run_all();
    main_.run_all();
    // Moved, not copied: the test of large answers compares the address of the payload, which a
    // copy would change.
    return std::move(reply->answers);
  }

  Registry registry_;
  // Addresses that the noting bodies leave behind, to be compared and not read through.
  const char* received_ = nullptr;
  const char* answered_ = nullptr;
  Queue workers_, main_;
  RecordedBuiltins builtins_;
  // Declared last, so that the members it is given are built before it and destroyed after it. Its
  // last argument puts main-thread work on main_, where it waits for run_all().
  BridgeRouter router_{kToken, registry_, workers_, builtins_,
                       [this](std::function<void()> fn) { main_.post(std::move(fn)); }};
};

TEST_F(Router, RefusesCallsThatDoNotComeFromThePage) {
  const Answer refused{false, kRefused};
  struct Case {
    const char* uri;
    std::string token;
  } cases[] = {
      {kPage, "0123456789abcdef0123456789abcdee"},    // one digit off
      {kPage, kToken.substr(1)},                      // shorter
      {kPage, kToken + "0"},                          // longer
      {kPage, ""},                                    //
      {nullptr, kToken},                              // no page loaded
      {"about:blank", kToken},                        //
      {"reelmint://localhost.evil/", kToken},         //
      {"https://example.com/", kToken},               //
  };
  for (const Case& c : cases) {
    // A null address cannot be made into a std::string, so the trace names it "(none)".
    SCOPED_TRACE(std::string(c.uri ? c.uri : "(none)") + " " + c.token);
    EXPECT_EQ(route(c.uri, c.token, "delete_file", R"({"path":"/a"})"), std::vector<Answer>{refused});
    // A plugin call takes another way than a registry command, so the refusal has to hold for
    // both.
    EXPECT_EQ(route(c.uri, c.token, "plugin:event|emit", R"({"event":"e"})"), std::vector<Answer>{refused});
  }
  EXPECT_TRUE(builtins_.events.empty());
  // The bare origin, with no path after it, counts as the page too.
  EXPECT_TRUE(router_.from_page("reelmint://localhost", kToken));
  EXPECT_TRUE(router_.from_page(kPage, kToken));
}

TEST_F(Router, RefusesArgumentsThatAreNotJsonOrNestTooDeep) {
  auto answers = route(kPage, kToken, "delete_file", "{\"path\":");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  // rfind() from position 0 can match only at the start, so this is a prefix test. What follows
  // the prefix is the detail of the parse error, which is not pinned here.
  EXPECT_EQ(answers[0].payload.rfind("Bridge call refused: its arguments are not JSON: ", 0), 0u) << answers[0].payload;

  // One level over the limit: 513 opening brackets against the 512 that the answer names.
  const std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  EXPECT_EQ(route(kPage, kToken, "delete_file", deep),
            (std::vector<Answer>{{false, "Bridge call refused: its arguments nest arrays and objects more than 512 "
                                         "levels deep"}}));
  // Exactly at the limit the arguments pass. The command is not bound in this fixture, so the "not
  // found" answer proves that the call got beyond the depth check.
  const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_EQ(route(kPage, kToken, "get_system_gpus", deepest),
            (std::vector<Answer>{{false, "Command get_system_gpus not found"}}));
}

TEST_F(Router, AddsABodyArgumentToTheHeadObject) {
  // The head brings `path` and the body brings `content`; the command joins them with "|", which
  // shows that both arrived as one set of arguments.
  EXPECT_EQ(route(kPage, kToken, "save_settings_file", R"({"path":"/s.json"})", BodyArg{"content", "long text"}),
            (std::vector<Answer>{{true, R"("/s.json|long text")"}}));
  // "[1]" is valid JSON, but an array has no keys under which the body could be added.
  auto answers = route(kPage, kToken, "save_settings_file", "[1]", BodyArg{"content", "x"});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].payload, "Bridge call refused: its arguments are not JSON: the head is not an object");
}

// A frame, a sound or a document can be hundreds of megabytes: the body reads
// the argument where the call brought it, and the reply gets the answer where
// the body made it.
TEST_F(Router, MovesLargeArgumentsAndAnswersWithoutCopies) {
  struct Case {
    const char* command;
    const char* key;
  } cases[] = {{"read_specific_file", "fileName"}, {"save_export_audio", "wavBase64"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Long enough to lie on the heap, where a move keeps the address. A short text may be stored
    // inside the string object itself and would change its address even when moved.
    std::string text(100000, 'x');
    // Taken before the text is moved into the call, since afterwards `text` no longer owns the
    // buffer.
    const char* sent = text.data();
    auto answers = route(kPage, kToken, c.command, R"({"projectPath":"/p"})", BodyArg{c.key, std::move(text)});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok);
    // Both sides are `const char*`, so the addresses are compared, not the characters.
    EXPECT_EQ(received_, sent);
    EXPECT_EQ(answers[0].payload.data(), answered_);
  }
}

TEST_F(Router, SendsCommandsToTheRegistryAndAnswersOnTheMainThread) {
  // delete_file is synchronous: answered at once, through the main thread.
  auto reply = std::make_shared<RecordedReply>();
  router_.route(kPage, kToken, "delete_file", R"({"path":"/a"})", reply);
  // Even a synchronous command has not answered when route() returns: its reply is the one task
  // waiting on main_.
  EXPECT_TRUE(reply->answers.empty());
  ASSERT_EQ(main_.tasks.size(), 1u);
  main_.run_all();
  EXPECT_EQ(reply->answers, (std::vector<Answer>{{true, R"("/a")"}}));

  // save_settings_file is asynchronous: a worker runs it first.
  reply = std::make_shared<RecordedReply>();
  router_.route(kPage, kToken, "save_settings_file", R"({"path":"/p","content":"c"})", reply);
  // Nothing is queued for the main thread yet, as the body has not run.
  EXPECT_TRUE(main_.tasks.empty());
  ASSERT_EQ(workers_.tasks.size(), 1u);
  workers_.run_all();
  main_.run_all();
  EXPECT_EQ(reply->answers, (std::vector<Answer>{{true, R"("/p|c")"}}));

  EXPECT_EQ(route(kPage, kToken, "delete_file", R"({})"),
            (std::vector<Answer>{{false, "invalid args `path` for command `delete_file`: command delete_file missing "
                                         "required key path"}}));
  // No arguments at all stands for a call that carried raw bytes, which gets a different text from
  // an object that lacks the key.
  EXPECT_EQ(route(kPage, kToken, "delete_file", std::nullopt),
            (std::vector<Answer>{{false, "invalid args `path` for command `delete_file`: command delete_file expected "
                                         "a value for key path but the IPC call used a bytes payload"}}));
  EXPECT_EQ(route(kPage, kToken, "move_file", "{}"), (std::vector<Answer>{{false, "Command move_file not found"}}));
}

TEST_F(Router, SendsPluginCallsToTheWindow) {
  const std::vector<Answer> null{{true, "null"}};
  // Listening and unlistening are only acknowledged: the events checked below hold just the two
  // emits.
  EXPECT_EQ(route(kPage, kToken, "plugin:event|listen", R"({"event":"x"})"), null);
  EXPECT_EQ(route(kPage, kToken, "plugin:event|unlisten", R"({"event":"x"})"), null);
  EXPECT_EQ(route(kPage, kToken, "plugin:event|emit", R"({"event":"tick","payload":{"n":1}})"), null);
  EXPECT_EQ(route(kPage, kToken, "plugin:event|emit", R"({"event":"bare"})"), null);
  // The payload arrives as JSON text, and an emit without one passes on "null".
  EXPECT_EQ(builtins_.events, (std::vector<std::pair<std::string, std::string>>{{"tick", R"({"n":1})"},
                                                                               {"bare", "null"}}));

  EXPECT_EQ(route(kPage, kToken, "plugin:dialog|open", R"({"options":{"multiple":true}})"),
            (std::vector<Answer>{{true, R"("/chosen")"}}));
  // Options that are not an object reach the dialog as an empty one, recorded below as "save {}".
  route(kPage, kToken, "plugin:dialog|save", R"({"options":5})");
  route(kPage, kToken, "plugin:dialog|message", R"({"message":"hi"})");
  EXPECT_EQ(builtins_.dialogs,
            (std::vector<std::string>{R"(open {"multiple":true})", "save {}", R"(message {"message":"hi"})"}));

  for (const char* command : {"plugin:window|close", "plugin:nothing|at_all"}) {
    auto answers = route(kPage, kToken, command, "{}");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    // Either wording will do in this loop; the check after it pins the one for a plugin that does
    // not exist.
    EXPECT_TRUE(answers[0].payload == manifest::refused_text(command) ||
                answers[0].payload == manifest::not_available_text(command))
        << answers[0].payload;
  }
  EXPECT_EQ(route(kPage, kToken, "plugin:nothing|at_all", "{}"),
            (std::vector<Answer>{{false, manifest::refused_text("plugin:nothing|at_all")}}));
}

}  // namespace
}  // namespace rm::shell
