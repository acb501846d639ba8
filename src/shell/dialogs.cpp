/*
 * Shows GTK file choosers and message boxes for the page and answers each through its reply when
 * the dialog is closed. The show functions return as soon as the dialog is visible, so whatever
 * the answer needs is put on the heap and handed to the "response" handler, which destroys the
 * dialog, answers and frees that state. Options come from the page as JSON, and entries of the
 * wrong type are passed over or read as unset.
 */
#include "shell/dialogs.h"

#include <vector>

#include "platform/text.h"

namespace rm::shell {

namespace {

void add_filters(GtkFileChooser* chooser, const json& o) {
  // The contains() check must come first: reading a missing key of a const json with [] is
  // undefined.
  if (!o.contains("filters") || !o["filters"].is_array()) return;
  for (const json& f : o["filters"]) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, string_field(f, "name").c_str());
    if (f.contains("extensions") && f["extensions"].is_array()) {
      for (const json& e : f["extensions"]) {
        if (!e.is_string()) continue;
        gtk_file_filter_add_pattern(filter, extension_pattern(e.get<std::string>()).c_str());
      }
    }
    // The chooser takes over the new filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Lives from show_file_dialog() to the one response, where on_file_response() deletes it.
struct Pending {
  ReplyPtr reply;
  bool multiple;
};

void on_file_response(GtkDialog* d, gint response, gpointer p) {
  auto* pend = static_cast<Pending*>(p);
  // Stays null, and is answered as "null", for any response other than accept.
  json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
    std::vector<std::string> paths;
    for (GSList* l = files; l; l = l->next) {
      // File names on Linux can be any bytes, while dump() throws on text that is not valid UTF-8.
      paths.push_back(platform::lossy_utf8(static_cast<char*>(l->data)));
      g_free(l->data);
    }
    g_slist_free(files);
    // With `multiple` the answer is a list even for a single file: ["/a"], not "/a".
    if (pend->multiple) result = paths;
    else if (!paths.empty()) result = paths.front();
  }
  gtk_widget_destroy(GTK_WIDGET(d));
  pend->reply->ok(result.dump());
  delete pend;
}

}  // namespace

// Glob patterns tell upper from lower case, so each ASCII letter becomes a set of both. Other
// characters are copied: "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]". A lone "*" matches files with
// no extension too.
std::string extension_pattern(const std::string& ext) {
  if (ext == "*") return "*";
  std::string pat = "*.";
  for (char c : ext) {
    if (g_ascii_isalpha(c)) {
      pat += '[';
      pat += g_ascii_tolower(c);
      pat += g_ascii_toupper(c);
      pat += ']';
    } else {
      pat += c;
    }
  }
  return pat;
}

void show_file_dialog(GtkWindow* parent, const json& o, ReplyPtr reply, bool save) {
  // An option counts as set only when it is a real boolean true; a missing key, 1 or "true" reads
  // as false.
  auto flag = [&](const char* k) { return o.contains(k) && o[k].is_boolean() && o[k].get<bool>(); };
  bool directory = !save && flag("directory");
  bool multiple = !save && flag("multiple");
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  std::string title = string_field(o, "title");
  if (title.empty()) title = save ? "Save File" : (directory ? "Select Folder" : "Open File");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  std::string def = string_field(o, "defaultPath");
  if (!def.empty()) {
    if (g_file_test(def.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, def.c_str());
    } else if (save) {
      // The path need not exist yet. "/videos/a.mp4" opens /videos, if that folder exists, and
      // suggests "a.mp4"; a relative "a.mp4" only fills in the name.
      gchar* dir = g_path_get_dirname(def.c_str());
      gchar* base = g_path_get_basename(def.c_str());
      if (g_path_is_absolute(def.c_str()) && g_file_test(dir, G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, dir);
      gtk_file_chooser_set_current_name(chooser, g_path_is_absolute(def.c_str()) ? base : def.c_str());
      g_free(dir);
      g_free(base);
    } else if (g_file_test(def.c_str(), G_FILE_TEST_EXISTS)) {
      gtk_file_chooser_set_filename(chooser, def.c_str());
    }
  }
  add_filters(chooser, o);
  auto* pending = new Pending{reply, multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
  gtk_widget_show(dialog);
}

void show_message_dialog(GtkWindow* parent, const std::string& product_name, const json& args, ReplyPtr reply) {
  std::string message = string_field(args, "message");
  std::string title = string_field(args, "title", product_name);
  std::string kind = string_field(args, "kind", "info");
  GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
  // The message goes through "%s", so that a percent sign in it is not read as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // The handler owns a heap copy of the reply pointer, which keeps the reply alive until the box
  // is closed by its button or otherwise.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer p) {
                     auto* r = static_cast<ReplyPtr*>(p);
                     gtk_widget_destroy(GTK_WIDGET(d));
                     (*r)->ok("null");
                     delete r;
                   }),
                   new ReplyPtr(reply));
  gtk_widget_show(dialog);
}

}  // namespace rm::shell
