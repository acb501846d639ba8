#include "online/own_thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "testing/dispatched_calls.h"
#include "testing/stand_in_service.h"
#include "testing/support.h"

namespace {

using rm::json;
using rm::testing::DispatchedCalls;
using rm::testing::Gate;
using rm::testing::HttpReply;
using rm::testing::StandIn;

TEST(OwnThread, AnswersFromAnotherThreadAndTurnsExceptionsIntoErrors) {
  std::promise<std::thread::id> ran_on;
  std::promise<rm::Outcome> answer;
  rm::online::answer_from_own_thread(
      [&] {
        ran_on.set_value(std::this_thread::get_id());
        return rm::Outcome::text("done");
      },
      [&](rm::Outcome out) { answer.set_value(std::move(out)); });
  EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());
  EXPECT_EQ(answer.get_future().get().payload, "\"done\"");

  std::promise<rm::Outcome> failed;
  rm::online::answer_from_own_thread([]() -> rm::Outcome { throw std::runtime_error("broken"); },
                                     [&](rm::Outcome out) { failed.set_value(std::move(out)); });
  rm::Outcome out = failed.get_future().get();
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.payload, "broken");
}

// Each command that waits on the network holds no worker while its request
// is held at the service: more such calls than the pool has workers wait
// together, and a command that needs a worker is still answered.
TEST(OwnThread, HeldRequestsHoldNoWorker) {
  struct Case {
    const char* command;
    const char* route;  // the request held at the stand-in
    std::function<HttpReply(const StandIn&)> reply;
    std::function<json(const StandIn&)> args;
    bool ok;
    std::string answer;  // the answer of every call
  } cases[] = {
      {"fetch_cloud_fonts", "/fonts.json",
       [](const StandIn&) { return HttpReply::with(200, "{\"fonts\":[{\"id\":\"a\",\"file\":\"A.ttf\"}]}"); },
       [](const StandIn&) { return json::object(); }, true, "{\"fonts\":[{\"file\":\"A.ttf\",\"id\":\"a\"}]}"},
      {"check_notifications", "/notifications.json",
       [](const StandIn&) { return HttpReply::with(200, "{\"messages\":[]}"); },
       [](const StandIn& env) { return json{{"settingsPath", env.make_dir("settings")}}; }, true, "[]"},
      {"download_font_file", "/assets/fonts/StandIn.ttf",
       [](const StandIn&) { return HttpReply::with(200, rm::testing::font_bytes()); },
       [](const StandIn& env) {
         return json{{"url", env.url("/assets/fonts/StandIn.ttf")},
                     {"path", env.make_dir("settings/fonts") + "/StandIn.ttf"}};
       },
       true, "null"},
      // The executable's download, answered with an error status once let go
      // (so that no call goes on to run yt-dlp).
      {"download_youtube_video", StandIn::kBinaryPath, [](const StandIn&) { return HttpReply::with(404, "gone"); },
       [](const StandIn& env) {
         return json{{"projectPath", env.make_dir("project")},
                     {"settingsFolder", env.root + "/settings"},
                     {"url", "https://video.example.invalid/watch?v=abc"}};
       },
       false, "Failed to download binary: the server answered with HTTP status 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    StandIn env;
    Gate gate;
    const HttpReply reply = c.reply(env);
    env.server.route(c.route, [&gate, reply](auto&) {
      gate.wait();
      return reply;
    });

    const size_t calls = rm::testing::more_calls_than_workers();
    const json args = c.args(env);
    DispatchedCalls answers;
    ::testing::internal::CaptureStdout();  // the console lines of the yt-dlp download
    for (size_t i = 0; i < calls; ++i) ASSERT_TRUE(answers.dispatch(c.command, args));
    std::optional<rm::Outcome> gpus = rm::testing::call_needing_a_worker();
    if (!gpus) {
      gate.open();  // let the held calls end before failing
      answers.wait_for(calls);
      ::testing::internal::GetCapturedStdout();
      FAIL() << "get_system_gpus was not answered while the requests were held";
    }
    EXPECT_TRUE(gpus->ok) << gpus->payload;
    // Every request is at the service at the same time, and nobody has been
    // answered yet.
    env.server.wait_for(c.route, calls);
    EXPECT_EQ(answers.answered(), 0u);
    gate.open();
    std::vector<rm::Outcome> got = answers.wait_for(calls);
    ::testing::internal::GetCapturedStdout();
    for (const rm::Outcome& out : got) {
      EXPECT_EQ(out.ok, c.ok);
      EXPECT_EQ(out.payload, c.answer);
    }
  }
}

}  // namespace
