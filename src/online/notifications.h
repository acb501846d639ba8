// Announcements of the maker's web service and the record of those shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "main/registry.h"

namespace rm::online {

// One announcement; the JSON keys are the field names.
struct Notification {
  std::string id;
  std::string title;
  std::optional<std::string> type_;
  std::string description;
  std::optional<std::string> image;
  std::optional<std::string> link;
  std::optional<std::string> link_text;
  bool repeat = false;
};

// Reads `v` as a list of records: nothing when it is no array or any element
// is no valid record (required keys present with their types, optional keys
// text or null; other keys ignored).
std::optional<std::vector<Notification>> read_notifications(const json& v);

// The record with all eight keys in field order, absent values as null.
ordered_json to_json(const Notification& n);

// Fetches the service's "/notifications.json" and answers the announcements
// not yet recorded in `settings_path`/seen_notifications.json plus those that
// repeat; records the ids of the newly shown ones. Blocks the calling thread
// while the request runs (the command runs it on a thread of its own).
Outcome check_notifications(const std::string& settings_path);

}  // namespace rm::online
