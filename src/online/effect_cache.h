// The cache of effect clips in the settings folder's "effects" folder.
#pragma once

#include <string>

#include "main/registry.h"

namespace rm::online {

// Makes sure `video_name` is present in `settings_folder`/effects, fetching it
// once from the service's "/assets/effects/", and answers its path.
//
// The page asks for the clip on every drawn frame. While one call fetches a
// clip, further calls for the same clip do not wait for it (each would hold a
// worker thread for as long as the download runs) and do not fetch it again:
// they fail at once, and the page draws that frame without the overlay.
Outcome sync_video_effect(const std::string& settings_folder, const std::string& video_name);

}  // namespace rm::online
