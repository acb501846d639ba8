// The cache of effect clips in the settings folder's "effects" folder.
#pragma once

#include <string>

#include "main/registry.h"

namespace rm::online {

// Makes sure `video_name` is present in `settings_folder`/effects, fetching it
// once from the service's "/assets/effects/", and answers its path through
// `done`.
//
// A present clip is answered before this returns. Otherwise the first call
// starts the fetch on a thread of its own and returns; every call for the
// same clip file that comes while that fetch runs joins it, and all are
// answered when it ends: with the path once the clip has been renamed into
// place, or all with the same error text (nothing is cached then, so the next
// call fetches again). The page asks for the clip on every drawn frame, so
// many calls may wait on one fetch; none of them holds a worker thread.
void sync_video_effect(const std::string& settings_folder, const std::string& video_name, Done done);

// The same, waiting for the answer on the calling thread.
Outcome sync_video_effect(const std::string& settings_folder, const std::string& video_name);

}  // namespace rm::online
