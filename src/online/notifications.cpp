/*
 * Fetches the service's announcements and answers those the user should see, remembering their ids
 * in a file of the settings folder. The fetched JSON is checked into Notification values, filtered
 * by the recorded ids, and turned back into JSON for the page. A failed fetch is an error, while
 * unusable announcements or an unusable seen file merely count as empty.
 */
#include "online/notifications.h"

#include <algorithm>

#include "online/content_service.h"
#include "online/files.h"
#include "platform/text.h"

namespace rm::online {

namespace {

// For required fields: a missing key, a null or another type fails.
bool read_text(const json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// A missing key or null succeeds and leaves `out` unset; only a value of another type fails.
bool read_optional_text(const json& obj, const char* key, std::optional<std::string>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::optional<Notification> read_notification(const json& v) {
  if (!v.is_object()) return std::nullopt;
  Notification n;
  if (!read_text(v, "id", n.id) || !read_text(v, "title", n.title) ||
      !read_optional_text(v, "type_", n.type_) || !read_text(v, "description", n.description) ||
      !read_optional_text(v, "image", n.image) || !read_optional_text(v, "link", n.link) ||
      !read_optional_text(v, "link_text", n.link_text))
    return std::nullopt;
  auto repeat = v.find("repeat");
  if (repeat == v.end() || !repeat->is_boolean()) return std::nullopt;
  n.repeat = repeat->get<bool>();
  return n;
}

ordered_json optional_json(const std::optional<std::string>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); }

// The ids recorded in the seen file; empty when the file is missing,
// unreadable or not an array of texts.
std::vector<std::string> read_seen(const std::string& path) {
  std::vector<std::string> seen;
  if (!exists(path)) return seen;
  std::string text;
  if (platform::read_file(path, text) != 0) text = "[]";
  // With exceptions off, broken JSON yields a discarded value, which is no array and so ends in an
  // empty list.
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) return seen;
  for (const json& id : parsed) {
    // Drops the ids already collected too, so the list is taken whole or not at all.
    if (!id.is_string()) return {};
    seen.push_back(id.get<std::string>());
  }
  return seen;
}

}  // namespace

// All or nothing: one malformed entry rejects the whole list.
std::optional<std::vector<Notification>> read_notifications(const json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<Notification> out;
  for (const json& item : v) {
    auto n = read_notification(item);
    if (!n) return std::nullopt;
    out.push_back(std::move(*n));
  }
  return out;
}

// Keys keep the order of insertion, and an unset optional is written as null, so every key is
// present.
ordered_json to_json(const Notification& n) {
  ordered_json j = ordered_json::object();
  j["id"] = n.id;
  j["title"] = n.title;
  j["type_"] = optional_json(n.type_);
  j["description"] = n.description;
  j["image"] = optional_json(n.image);
  j["link"] = optional_json(n.link);
  j["link_text"] = optional_json(n.link_text);
  j["repeat"] = n.repeat;
  return j;
}

Outcome check_notifications(const std::string& settings_path) {
  const std::string seen_path = join(settings_path, "seen_notifications.json");
  JsonDocument doc = fetch_service_json("/notifications.json");
  if (!doc.ok) return Outcome::error(doc.error);

  json messages = nullptr;
  if (doc.value.is_object()) {
    auto it = doc.value.find("messages");
    if (it != doc.value.end()) messages = *it;
  }
  // Without "messages" the value stays null, which is no array, so the answer is an empty list and
  // not an error.
  std::vector<Notification> announcements = read_notifications(messages).value_or(std::vector<Notification>{});

  const std::vector<std::string> seen = read_seen(seen_path);
  std::vector<std::string> new_seen = seen;
  ordered_json result = ordered_json::array();
  for (const Notification& n : announcements) {
    const bool was_seen = std::find(seen.begin(), seen.end(), n.id) != seen.end();
    // With "a" and "b" seen, a repeating "a", a plain "b" and a new "c" give the answer "a", "c"
    // and the record "a", "b", "c".
    if (was_seen && !n.repeat) continue;
    result.push_back(to_json(n));
    if (!was_seen) new_seen.push_back(n.id);
  }
  // A seen file that cannot be written only means the same announcements
  // come again next time.
  replace_file(seen_path, json(new_seen).dump(), download_write());
  return Outcome::value(result);
}

}  // namespace rm::online
