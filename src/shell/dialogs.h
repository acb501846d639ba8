// The native dialogs the page may open: open/save file choosers and messages.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/bridge_router.h"

namespace rm::shell {

// An open (or save) file chooser over `parent`, from the page's options
// (title, directory, multiple, filters with extensions). Answers the chosen
// path, the list of paths when `multiple`, or null when cancelled.
void show_file_dialog(GtkWindow* parent, const json& options, ReplyPtr reply, bool save);

// A modal message over `parent` (message, title, kind info/warning/error);
// the title defaults to `product_name`. Answers null once it is closed.
void show_message_dialog(GtkWindow* parent, const std::string& product_name, const json& args, ReplyPtr reply);

// The case-insensitive file pattern of an extension ("mp4" -> "*.[mM][pP]4").
std::string extension_pattern(const std::string& ext);

}  // namespace rm::shell
