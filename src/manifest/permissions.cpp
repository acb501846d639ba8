/*
 * Decides whether a page may call a built-in command, using two lists: what is granted and what
 * this host provides. granted_commands builds its list from compact per-facility strings through
 * expand, and check_builtin searches both lists by exact comparison. Each list is built on first
 * use, then stays unchanged and is shared by later callers. The two text functions word the
 * answers for the results other than Allowed.
 */
#include "manifest/permissions.h"

#include <algorithm>
#include <sstream>

namespace rm::manifest {

namespace {

// Splits on whitespace, so "open save" for "dialog" gives "plugin:dialog|open" and
// "plugin:dialog|save"; an empty string gives no entries.
std::vector<std::string> expand(const char* facility, const char* commands) {
  std::vector<std::string> out;
  std::istringstream in(commands);
  std::string c;
  while (in >> c) out.push_back(std::string("plugin:") + facility + "|" + c);
  return out;
}

}  // namespace

const std::vector<std::string>& granted_commands() {
  // A function-local static is initialised once, even when first calls race, and callers may keep
  // the returned reference while the program runs.
  static const std::vector<std::string> list = [] {
    std::vector<std::string> all;
    auto add = [&](const char* f, const char* cmds) {
      auto v = expand(f, cmds);
      all.insert(all.end(), v.begin(), v.end());
    };
    add("app", "bundle_type identifier name register_listener remove_listener supports_multiple_windows version shell_version");
    add("dialog", "message open save");
    add("event", "emit emit_to listen unlisten");
    // Adjacent literals are joined without a separator: the space before the closing quote keeps
    // "read_text_file_lines" and the name after it from fusing into one command.
    add("fs", "exists fstat lstat open read read_dir read_file read_text_file read_text_file_lines "
              "read_text_file_lines_next seek stat unwatch watch write write_file");
    add("image", "from_bytes from_path new rgba size");
    add("menu", "append create_default get insert is_checked is_enabled items new popup prepend remove "
                "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
                "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text");
    add("opener", "open_url reveal_item_in_dir");
    add("path", "basename dirname extname is_absolute join normalize resolve resolve_directory");
    add("resources", "close");
    add("shell", "execute open spawn");
    add("tray", "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
                "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible");
    add("webview", "get_all_webviews internal_toggle_devtools webview_position webview_size");
    add("window", "activity_name available_monitors current_monitor cursor_position get_all_windows "
                  "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable "
                  "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized "
                  "is_minimizable is_minimized is_resizable is_visible monitor_from_point outer_position "
                  "outer_size primary_monitor scale_factor scene_identifier theme title");
    return all;
  }();
  return list;
}

const std::vector<std::string>& provided_commands() {
  static const std::vector<std::string> list = {
      "plugin:dialog|open", "plugin:dialog|save",    "plugin:dialog|message",
      "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
  };
  return list;
}

Permission check_builtin(std::string_view command, std::string_view window, bool local_page) {
  const auto& granted = granted_commands();
  bool listed = std::find(granted.begin(), granted.end(), command) != granted.end();
  // Refusal is settled before availability, so another window gets Refused even for a command this
  // host lacks. From main on the local page, "plugin:event|emit_to" is granted but not provided
  // and gives NotAvailable.
  if (!listed || window != "main" || !local_page) return Permission::Refused;
  const auto& provided = provided_commands();
  if (std::find(provided.begin(), provided.end(), command) == provided.end()) return Permission::NotAvailable;
  return Permission::Allowed;
}

// One wording serves the three causes of refusal: an unlisted command, another window and a page
// that is not local.
std::string refused_text(std::string_view command) {
  return std::string(command) + " not allowed: the permission set does not grant it to this window";
}

std::string not_available_text(std::string_view command) {
  return std::string(command) + " is not available in this application";
}

}  // namespace rm::manifest
