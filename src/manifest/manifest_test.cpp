/*
 * Pins the page lookup, the permission table and the window configuration to literal expected
 * values, using the real embedded table rather than a fake one. The lookup tests therefore depend
 * on the built page: its root element, its script and stylesheet, and its icons. A change to the
 * granted commands or the window settings has to be matched here.
 */
#include <gtest/gtest.h>

#include "manifest/app_config.h"
#include "manifest/embedded_files.h"
#include "manifest/permissions.h"

namespace rm::manifest {
namespace {

TEST(EmbeddedFiles, FindsPagesWithTheFallbacks) {
  auto index = find_page_file("/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->content_type, "text/html");
  EXPECT_NE(index->bytes.find("<div id=\"root\"></div>"), std::string::npos);

  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"/", "/index.html"},          {"", "/index.html"},           {"/settings", "/index.html"},
      {"/settings/", "/index.html"}, {"/favicon.svg", "/favicon.svg"}, {"/%66avicon.svg", "/favicon.svg"},
      {"/no/such/file.png", "/index.html"},
  };
  // "/%66avicon.svg" reaches "/favicon.svg" because %66 decodes to "f" before the lookup.
  // "/no/such/file.png" tries its own key, then that key with ".html" and with "/index.html", and
  // ends at the index page rather than at no result.
  for (const auto& c : cases) {
    auto f = find_page_file(c.path);
    ASSERT_TRUE(f) << c.path;
    EXPECT_EQ(f->key, c.key) << c.path;
  }
  EXPECT_EQ(find_page_file("/favicon.svg")->content_type, "image/svg+xml");
  // Served although no element of the page uses it.
  auto icon = find_page_file("/icon.png");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->key, "/icon.png");
  EXPECT_EQ(icon->content_type, "image/png");
  // Byte 0 of the PNG signature is 0x89, so the readable letters start at offset 1.
  EXPECT_EQ(icon->bytes.substr(1, 3), "PNG");
}

TEST(EmbeddedFiles, ServesTheScriptAndStylesheetItNames) {
  auto index = find_page_file("/");
  ASSERT_TRUE(index);
  int scripts = 0, styles = 0;
  for (const auto& f : embedded_files()) {
    std::string key = f.key;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    if (key.rfind("/assets/", 0) != 0) continue;
    auto file = find_page_file(key);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bytes.size(), f.plain_size);
    // The index page must name each asset by its full key, so a stale asset left in the table
    // fails here.
    EXPECT_NE(index->bytes.find(key), std::string::npos) << key;
    if (file->content_type == "text/javascript") ++scripts;
    if (file->content_type == "text/css") ++styles;
  }
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(styles, 1);
}

TEST(Permissions, GrantsTheEffectiveListToTheMainWindowOnly) {
  EXPECT_EQ(granted_commands().size(), 116u);
  struct Case {
    const char* command;
    const char* window;
    bool local;
    Permission expected;
  } cases[] = {
      {"plugin:dialog|open", "main", true, Permission::Allowed},
      {"plugin:dialog|save", "main", true, Permission::Allowed},
      {"plugin:dialog|message", "main", true, Permission::Allowed},
      {"plugin:event|listen", "main", true, Permission::Allowed},
      {"plugin:event|unlisten", "main", true, Permission::Allowed},
      {"plugin:event|listen", "other", true, Permission::Refused},
      {"plugin:event|listen", "main", false, Permission::Refused},
      {"plugin:window|set_title", "main", true, Permission::Refused},
      {"plugin:window|set_size", "main", true, Permission::Refused},
      {"plugin:window|close", "main", true, Permission::Refused},
      {"plugin:window|title", "main", true, Permission::NotAvailable},
      {"plugin:fs|read_file", "main", true, Permission::NotAvailable},
      {"plugin:shell|execute", "main", true, Permission::NotAvailable},
      {"plugin:dialog|ask", "main", true, Permission::Refused},
      {"plugin:Dialog|open", "main", true, Permission::Refused},
  };
  // "plugin:window|close" is not in the granted list and is refused, whereas "plugin:window|title"
  // is granted but not provided and gives NotAvailable. "plugin:Dialog|open" is refused because
  // the comparison is case-sensitive.
  for (const auto& c : cases) EXPECT_EQ(check_builtin(c.command, c.window, c.local), c.expected) << c.command;
}

TEST(AppConfig, DescribesTheMainWindow) {
  AppContext ctx = build_app_context();
  ASSERT_EQ(ctx.windows.size(), 1u);
  const WindowConfig& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "ReelMint");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 720);
  EXPECT_EQ(w.min_width, 800);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_TRUE(w.maximized);
  EXPECT_EQ(ctx.icon_rgba.size(), 4096u);
  EXPECT_EQ(ctx.identifier, "com.reelmint");
  EXPECT_EQ(ctx.version_minor, 2);
}

}  // namespace
}  // namespace rm::manifest
