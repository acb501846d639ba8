/*
 * Turns files dragged in from the desktop into one event per drop. Both signal handlers share a
 * Drops: the data handler fills its paths, then the drop handler sends them with the position and
 * clears them, so the data must arrive before the drop.
 */
#include "shell/drops.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "platform/text.h"

namespace rm::shell {

namespace {

struct Drops {
  std::function<void(const std::string&, const std::string&)> emit;
  std::vector<std::string> paths;  // of the drop under way
};

void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer p) {
  auto* drops = static_cast<Drops*>(p);
  if (gtk_drag_get_source_widget(context) != nullptr) return;  // a drag inside the page
  drops->paths.clear();
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  for (gchar** u = uris; *u; ++u) {
    // Null for anything but a local file address, such as an http link, which is then left out.
    gchar* file = g_filename_from_uri(*u, nullptr, nullptr);
    if (file) {
      drops->paths.push_back(platform::lossy_utf8(file));
      g_free(file);
    }
  }
  g_strfreev(uris);
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer p) {
  auto* drops = static_cast<Drops*>(p);
  if (gtk_drag_get_source_widget(context) == nullptr && !drops->paths.empty()) {
    nlohmann::json payload = {{"type", "drop"}, {"paths", drops->paths}, {"position", {{"x", x}, {"y", y}}}};
    drops->emit(kDropEvent, payload.dump());
  }
  drops->paths.clear();
  // FALSE lets the view's own drop handling go on.
  return FALSE;
}

}  // namespace

void watch_file_drops(WebKitWebView* view, std::function<void(const std::string&, const std::string&)> emit) {
  auto* drops = new Drops{std::move(emit), {}};
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), drops);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), drops);
  // Ties the shared state to the view, whose handlers use it, and frees it with the view.
  g_object_set_data_full(G_OBJECT(view), "rm-file-drops", drops, [](gpointer p) { delete static_cast<Drops*>(p); });
}

}  // namespace rm::shell
