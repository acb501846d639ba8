#include "online/effect_cache.h"

#include <gtest/gtest.h>


#include "platform/text.h"
#include "testing/dispatched_calls.h"
#include "testing/stand_in_service.h"
#include "testing/support.h"

namespace {

using rm::json;
using rm::testing::call;
using rm::testing::DispatchedCalls;
using rm::testing::effect_clip_bytes;
using rm::testing::folder_names;
using rm::testing::Gate;
using rm::testing::HttpReply;
using rm::testing::entry_exists;
using rm::testing::read_file;
using rm::testing::StandIn;
using rm::testing::write_file;
namespace fs = std::filesystem;

// Must stay the last part of kRoute: the cache builds the requested address from the clip name,
// and a mismatch would leave the routes set up below unused.
const char* kClip = "grain_and_dust.mp4";
const char* kRoute = "/assets/effects/grain_and_dust.mp4";

// Runs the command as the page does, waiting for its answer. On success the payload is JSON text,
// so a path comes back quoted and is compared with json(path).dump(); on failure it is the bare
// error text.
rm::Outcome sync(const std::string& settings, const std::string& name) {
  return call("sync_video_effect", {{"settingsFolder", settings}, {"videoName", name}});
}

TEST(SyncVideoEffect, FetchesOnceThenAnswersFromTheFolder) {
  StandIn env;
  const std::string settings = env.make_dir("settings");
  const std::string clip = settings + "/effects/" + kClip;

  rm::Outcome out = sync(settings, kClip);
  ASSERT_TRUE(out.ok) << out.payload;
  EXPECT_EQ(out.payload, json(clip).dump());
  EXPECT_EQ(read_file(clip), effect_clip_bytes());
  // The clip stands alone, so no temporary file is left behind by the download.
  EXPECT_EQ(folder_names(settings + "/effects"), std::vector<std::string>{kClip});
  auto log = env.server.requests_for(kRoute);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].user_agent.has_value());

  // Later calls send nothing, also with a trailing "/" on the settings folder.
  EXPECT_EQ(sync(settings, kClip).payload, json(clip).dump());
  // The answer is the same text as before, so joining adds no second "/".
  EXPECT_EQ(sync(settings + "/", kClip).payload, json(clip).dump());
  // Counts requests to every route, not just the clip's.
  EXPECT_EQ(env.server.requests().size(), 1u);
}

TEST(SyncVideoEffect, APresentClipIsNeverCheckedOrRefreshed) {
  StandIn env;
  const std::string effects = env.make_dir("settings/effects");
  // Contents that differ from the served clip: a refresh would change these bytes, and a check
  // with the service would show in the request log.
  write_file(effects + "/" + kClip, "not a video at all");
  rm::Outcome out = sync(env.root + "/settings", kClip);
  ASSERT_TRUE(out.ok) << out.payload;
  EXPECT_EQ(out.payload, json(effects + "/" + kClip).dump());
  EXPECT_EQ(read_file(effects + "/" + kClip), "not a video at all");
  EXPECT_TRUE(env.server.requests().empty());
}

TEST(SyncVideoEffect, CreatesTheEffectFolderWithItsParents) {
  StandIn env;
  // None of these folders exists yet, so the whole chain has to be made.
  const std::string settings = env.root + "/a/b/settings";
  rm::Outcome out = sync(settings, kClip);
  ASSERT_TRUE(out.ok) << out.payload;
  EXPECT_EQ(read_file(settings + "/effects/" + kClip), effect_clip_bytes());

  // With a regular file in the settings folder's place, "effects" cannot be created below it; the
  // system's ENOTDIR text becomes the answer.
  write_file(env.root + "/plain-file", "x");
  out = sync(env.root + "/plain-file", kClip);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.payload, "Not a directory (os error 20)");
}

TEST(SyncVideoEffect, FailedFetchesWriteNothingAndTheNextCallAsksAgain) {
  struct Case {
    const char* name;
    std::function<HttpReply()> reply;
    std::string error_start;
  } cases[] = {
      {"error status", [] { return HttpReply::with(404, "no such effect"); },
       "Failed to download effect clip: the server answered with HTTP status 404"},
      {"server error", [] { return HttpReply::with(500, "boom"); },
       "Failed to download effect clip: the server answered with HTTP status 500"},
      {"body cut short",
       [] {
         HttpReply r = HttpReply::with(200, effect_clip_bytes());
         // The reply breaks off after 200 bytes: the status is a good 200, and only reading the
         // body fails.
         r.cut_after = 200;
         return r;
       },
       "error reading response body for url ("},
      {"redirect to a refused scheme", [] { return HttpReply::redirect(302, "file:///etc/passwd"); },
       "error sending request for url ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service and folder for each case keep the request count at the end of the loop body to
    // this case alone.
    StandIn env;
    env.server.route(kRoute, [&](auto&) { return c.reply(); });
    const std::string settings = env.make_dir("settings");
    rm::Outcome out = sync(settings, kClip);
    EXPECT_FALSE(out.ok);
    // rfind() from position 0 can match only at the start, so this compares a prefix; the rest of
    // some messages holds the address and the cause.
    EXPECT_EQ(out.payload.rfind(c.error_start, 0), 0u) << out.payload;
    EXPECT_TRUE(folder_names(settings + "/effects").empty());

    // Replaces the failing route, so the second call can succeed where the first did not.
    env.server.serve(kRoute, 200, effect_clip_bytes());
    out = sync(settings, kClip);
    ASSERT_TRUE(out.ok) << out.payload;
    EXPECT_EQ(read_file(settings + "/effects/" + kClip), effect_clip_bytes());
    // One request for the failure and one for the retry. The refused redirect adds none, as its
    // target is not on this server.
    EXPECT_EQ(env.server.count(kRoute), 2u);
  }
}

TEST(SyncVideoEffect, AWriteCutShortLeavesNoClip) {
  StandIn env;
  // Here `settings` names the effects folder itself; the command below is given its parent.
  const std::string settings = env.make_dir("settings/effects");
  rm::Outcome out;
  {
    // Lives only inside this block, so the limit covers the download's write but not the checks
    // after it. The clip is longer than 1000 bytes, which makes the write fail with EFBIG (27).
    rm::testing::FileSizeLimit limit(1000);
    out = sync(env.root + "/settings", kClip);
  }
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.payload, "File too large (os error 27)");
  EXPECT_TRUE(folder_names(settings).empty());
}

// The clip name becomes a path component and a URL segment: only a single
// file name is taken, and nothing is requested or created otherwise.
TEST(SyncVideoEffect, RefusesNamesThatAreNoSingleFileName) {
  StandIn env;
  // Not created on purpose: its absence at the end shows that a refused name makes no folder
  // either.
  const std::string settings = env.root + "/settings";
  // The last name is built with its length of 7 because a plain literal would end at the NUL and
  // become the valid name "a".
  for (const std::string& name : {std::string(""), std::string("."), std::string(".."), std::string("../x.mp4"),
                                  std::string("a/b.mp4"), std::string("/etc/passwd"), std::string("a\0b.mp4", 7)}) {
    SCOPED_TRACE(name);
    rm::Outcome out = sync(settings, name);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload, "Invalid effect clip name: " + rm::platform::debug_quote(name));
  }
  EXPECT_TRUE(env.server.requests().empty());
  EXPECT_FALSE(entry_exists(settings));
}

TEST(SyncVideoEffect, NameGoesIntoTheAddressUnchanged) {
  StandIn env;
  // The route is the percent-encoded form: the space becomes %20 and the two UTF-8 bytes C3 A9
  // become %C3%A9. The file on disk keeps the raw name.
  env.server.serve("/assets/effects/dust%20caf%C3%A9.mp4", 200, "clip");
  const std::string settings = env.make_dir("settings");
  rm::Outcome out = sync(settings, "dust caf\xC3\xA9.mp4");
  ASSERT_TRUE(out.ok) << out.payload;
  EXPECT_EQ(read_file(settings + "/effects/dust caf\xC3\xA9.mp4"), "clip");

  // Invalid UTF-8 in the path is answered lossily.
  const std::string odd = env.make_dir("odd\xff");
  fs::create_directories(odd + "/effects");
  // Already in place, so the call is answered from the folder, whose real name still holds the
  // byte FF.
  write_file(odd + "/effects/" + kClip, "x");
  out = sync(odd, kClip);
  ASSERT_TRUE(out.ok) << out.payload;
  // The byte FF is no valid UTF-8 and comes out as U+FFFD (EF BF BD), since the answer is JSON
  // text.
  EXPECT_EQ(out.payload, json(env.root + "/odd\xEF\xBF\xBD/effects/" + kClip).dump());
}

// The page asks on every drawn frame, and an export may start while the
// preview's first fetch runs: every call for a clip being fetched waits for
// that one fetch, and none of them holds a worker thread meanwhile.
TEST(SyncVideoEffect, ConcurrentCallsShareOneFetchWithoutHoldingWorkers) {
  StandIn env;
  Gate gate;
  // The handler blocks until the gate opens, which keeps the fetch running while the checks below
  // are made.
  env.server.route(kRoute, [&](auto&) {
    gate.wait();
    return HttpReply::with(200, effect_clip_bytes());
  });
  const std::string settings = env.make_dir("settings");
  const std::string clip = settings + "/effects/" + kClip;

  // With more calls than workers, one blocked worker per waiting call would leave none for the
  // unrelated command below.
  const size_t calls = rm::testing::more_calls_than_workers();
  DispatchedCalls answers;
  for (size_t i = 0; i < calls; ++i)
    ASSERT_TRUE(answers.dispatch("sync_video_effect", {{"settingsFolder", settings}, {"videoName", kClip}}));
  // Once the request has arrived, the fetch is known to be under way and held.
  env.server.wait_for(kRoute, 1);

  // While the request is held, an unrelated command is answered, and so is a
  // call for another clip.
  std::optional<rm::Outcome> gpus = rm::testing::call_needing_a_worker();
  // FAIL() leaves the test at once, while the held handler still refers to the local gate; hence
  // the release and the wait come first.
  if (!gpus) {
    gate.open();  // let the held calls end before failing
    answers.wait_for(calls);
    FAIL() << "get_system_gpus was not answered while effect clip calls waited";
  }
  EXPECT_TRUE(gpus->ok) << gpus->payload;
  env.server.serve("/assets/effects/other.mp4", 200, "other");
  // Joining goes by clip file: another clip gets its own fetch and does not wait for the held one.
  EXPECT_EQ(sync(settings, "other.mp4").payload, json(settings + "/effects/other.mp4").dump());

  // Nobody has been answered yet, and the clip is not in place.
  EXPECT_EQ(answers.answered(), 0u);
  // The clip appears under its final name only when complete, so a path that exists can be used at
  // once.
  EXPECT_FALSE(entry_exists(clip));

  gate.open();
  for (const rm::Outcome& out : answers.wait_for(calls)) {
    EXPECT_TRUE(out.ok) << out.payload;
    EXPECT_EQ(out.payload, json(clip).dump());
  }
  EXPECT_EQ(env.server.count(kRoute), 1u);
  EXPECT_EQ(read_file(clip), effect_clip_bytes());
  EXPECT_EQ(folder_names(settings + "/effects"), (std::vector<std::string>{kClip, "other.mp4"}));
  EXPECT_EQ(sync(settings, kClip).payload, json(clip).dump());
  EXPECT_EQ(env.server.count(kRoute), 1u);
}

// A shared fetch that fails answers every waiting call with the same error
// and caches nothing: the next call asks again.
TEST(SyncVideoEffect, ConcurrentCallsShareTheErrorOfAFailedFetch) {
  StandIn env;
  Gate gate;
  env.server.route(kRoute, [&](auto&) {
    gate.wait();
    return HttpReply::with(503, "busy");
  });
  const std::string settings = env.make_dir("settings");

  // Called from this thread, each call has joined the fetch when it returns.
  DispatchedCalls answers;
  const size_t calls = 8;
  for (size_t i = 0; i < calls; ++i) {
    rm::Resolver resolve = answers.resolver();
    // Called directly instead of dispatched: a dispatched call could reach the cache only after
    // the failure and would then start a second fetch, breaking the count of 1 below.
    rm::online::sync_video_effect(settings, kClip, [resolve](rm::Outcome out) { resolve(out.ok, out.payload); });
  }
  env.server.wait_for(kRoute, 1);
  EXPECT_EQ(answers.answered(), 0u);
  gate.open();
  for (const rm::Outcome& out : answers.wait_for(calls)) {
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload, "Failed to download effect clip: the server answered with HTTP status 503");
  }
  EXPECT_EQ(env.server.count(kRoute), 1u);
  EXPECT_TRUE(folder_names(settings + "/effects").empty());

  env.server.serve(kRoute, 200, effect_clip_bytes());
  rm::Outcome out = sync(settings, kClip);
  ASSERT_TRUE(out.ok) << out.payload;
  // The eight calls made one request between them, and this call made the second.
  EXPECT_EQ(env.server.count(kRoute), 2u);
}

}  // namespace
