#include "shell/main_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace rm::shell {
namespace {

// Runs what the main loop has queued.
void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

struct Obj {
  int id;
};

std::vector<std::thread::id> released;

void release_obj(Obj* o) {
  released.push_back(std::this_thread::get_id());
  delete o;
}

using ObjRef = MainThreadRef<Obj, release_obj>;

class MainThread : public ::testing::Test {
 protected:
  void SetUp() override {
    bind_main_thread();
    released.clear();
  }
  const std::thread::id main_ = std::this_thread::get_id();
};

// Nobody holds the main loop here, as between two of its iterations: the
// work must still wait for the main thread instead of running on the worker.
TEST_F(MainThread, WorkFromAWorkerRunsOnlyOnTheMainThread) {
  std::vector<std::thread::id> ran;
  std::thread worker([&] { on_main([&] { ran.push_back(std::this_thread::get_id()); }); });
  worker.join();
  EXPECT_TRUE(ran.empty());
  drain();
  EXPECT_EQ(ran, std::vector<std::thread::id>{main_});
}

TEST_F(MainThread, WorkOnTheMainThreadRunsAtOnce) {
  bool ran = false;
  on_main([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(MainThread, AReferenceDroppedOnAWorkerIsReleasedOnceOnTheMainThread) {
  auto* ref = new ObjRef(new Obj{1});
  std::thread worker([&] {
    EXPECT_EQ(ref->get(), nullptr);  // not to be used there
    delete ref;
  });
  worker.join();
  EXPECT_TRUE(released.empty());
  drain();
  EXPECT_EQ(released, std::vector<std::thread::id>{main_});
}

TEST_F(MainThread, AReferenceIsReleasedOnceHoweverOftenItIsDropped) {
  {
    ObjRef ref(new Obj{2});
    EXPECT_EQ(ref.get()->id, 2);
    ref.drop();
    EXPECT_EQ(ref.get(), nullptr);
    ref.drop();
  }
  drain();
  EXPECT_EQ(released, std::vector<std::thread::id>{main_});
}

}  // namespace
}  // namespace rm::shell
