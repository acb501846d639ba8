/*
 * Checks extension_pattern() against a table of letters in either case, a digit, an inner dot, the
 * lone "*" and an empty extension.
 */
#include "shell/dialogs.h"

#include <gtest/gtest.h>

namespace rm::shell {
namespace {

TEST(FileDialogFilters, ExtensionsMatchInAnyCase) {
  struct Case {
    const char* ext;
    const char* pattern;
  } cases[] = {
      {"mp4", "*.[mM][pP]4"},
      {"MOV", "*.[mM][oO][vV]"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"*", "*"},
      {"", "*."},
  };
  for (const Case& c : cases) EXPECT_EQ(extension_pattern(c.ext), c.pattern) << c.ext;
}

}  // namespace
}  // namespace rm::shell
