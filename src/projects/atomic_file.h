// Whole-or-nothing file writes: the bytes go to a temporary file in the same
// folder, which is flushed to disk and then renamed over the target. A crash
// or a full disk leaves the earlier file as it was.
#pragma once

#include <string>
#include <string_view>

namespace rm::projects {

// Writes `data` as the whole content of `path`. A target that is a symbolic
// link is written through the link; an existing file keeps its permission
// bits. The folder is not created. Returns 0 or an errno.
int write_file_atomic(const std::string& path, std::string_view data);

// The name of the next temporary file: ".reelmint-<pid>-<n>.tmp". Such a
// name has the extension "tmp" and does not end with ".project", so neither
// snapshot rule takes it for a snapshot. Those left by a process that was
// killed are removed when their folder is next written.
std::string next_temp_name();

}  // namespace rm::projects
