/*
 * Checks that the painting variable becomes "0" when unset and that a value already there is kept.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shell/shell.h"

namespace {

constexpr const char* kThreads = "WEBKIT_SKIA_GPU_PAINTING_THREADS";

TEST(WebPainting, GpuPaintsOnTheMainThreadUnlessTheUserChose) {
  unsetenv(kThreads);
  rm::shell::paint_gpu_on_main_thread();
  EXPECT_STREQ(std::getenv(kThreads), "0");

  // The last argument makes setenv replace the "0" set above.
  setenv(kThreads, "2", 1);
  rm::shell::paint_gpu_on_main_thread();
  EXPECT_STREQ(std::getenv(kThreads), "2");
  unsetenv(kThreads);
}

}  // namespace
