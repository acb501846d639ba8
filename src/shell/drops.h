// Files dropped on the window from the desktop: "window-drop" events with
// the dropped paths and the drop position. Drags inside the page are left to
// the page.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace rm::shell {

inline constexpr const char* kDropEvent = "window-drop";

// Watches drops on `view`; each drop of local files is told to `emit` (event
// name, JSON payload) on the main thread.
void watch_file_drops(WebKitWebView* view, std::function<void(const std::string&, const std::string&)> emit);

}  // namespace rm::shell
