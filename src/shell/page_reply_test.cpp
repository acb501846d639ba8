/*
 * Checks PageReply against a fake engine object that records each answer and each release with the
 * thread it happened on. Every case gets a fresh reply, acts on it, and then lets the main loop
 * run what was queued. The record must show the expected answers and exactly one release on the
 * main thread, even when nothing was sent.
 */
#include "shell/page_reply.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "shell/main_thread.h"

namespace rm::shell {
namespace {

void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

struct Sent {
  bool ok;
  std::string text;
  std::thread::id thread;
  bool operator==(const Sent&) const = default;
};

// What the engine object saw: the answers sent and the releases.
struct Engine {
  std::vector<Sent> sent;
  std::vector<std::thread::id> released;
};

// Only records the call: the Engine lives on the test's stack and must not be deleted here.
void release_engine(Engine* e) { e->released.push_back(std::this_thread::get_id()); }

class FakeReply final : public PageReply {
 public:
  explicit FakeReply(Engine& e) : e_(e), ref_(&e) {}

 private:
  void send(bool ok, std::string text) override {
    e_.sent.push_back({ok, text, std::this_thread::get_id()});
  }
  void release() override { ref_.drop(); }
  Engine& e_;
  MainThreadRef<Engine, release_engine> ref_;
};

struct Case {
  const char* name;
  // Answers (and drops) the reply; may leave the test's last reference to it.
  std::function<void(std::shared_ptr<Reply>&)> act;
  std::vector<std::pair<bool, std::string>> sent;  // what reaches the page
};

TEST(PageReply, IsAnsweredOnceOnTheMainThreadAndOnlyToItsOwnPage) {
  bind_main_thread();
  const std::thread::id main = std::this_thread::get_id();
  // Joins before returning, so whatever the worker queued is there when the test drains the loop.
  auto on_worker = [](std::function<void()> fn) { std::thread(std::move(fn)).join(); };
  const std::vector<Case> cases = {
      {"first answer only", [](auto& r) { r->ok("1"); r->error("late"); r->ok("2"); }, {{true, "1"}}},
      {"answered on a worker", [&](auto& r) { on_worker([r] { r->error("bad"); }); }, {{false, "bad"}}},
      {"answered twice on workers",
       [&](auto& r) { on_worker([r] { r->ok("a"); r->ok("b"); }); r.reset(); }, {{true, "a"}}},
      {"page gone before the answer", [](auto& r) { page_gone(); r->ok("1"); }, {}},
      {"page gone while the answer travels",
       [&](auto& r) { on_worker([r] { r->ok("1"); }); page_gone(); }, {}},
      {"never answered, dropped on a worker", [&](auto& r) { on_worker([r = std::move(r)] {}); }, {}},
  };
  for (const Case& c : cases) {
    Engine engine;
    // Made after any page_gone() of an earlier case, so it starts with the current page number.
    std::shared_ptr<Reply> reply = std::make_shared<FakeReply>(engine);
    c.act(reply);
    drain();
    // Destroys a reply the case still left here; the second drain runs anything its destructor
    // queued, so a double release would show.
    reply.reset();
    drain();
    std::vector<Sent> want;
    for (auto& [ok, text] : c.sent) want.push_back({ok, text, main});
    EXPECT_EQ(engine.sent, want) << c.name;
    EXPECT_EQ(engine.released, std::vector<std::thread::id>{main}) << c.name;
  }
}

}  // namespace
}  // namespace rm::shell
