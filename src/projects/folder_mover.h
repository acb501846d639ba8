// Moves a folder tree into a destination folder under the tree's own name:
// missing folders are created (existing ones merged into), each file is
// copied with its permission bits and then deleted, and the emptied source
// folder is removed last. An existing file is never overwritten; the first
// failure stops the move, leaving what was moved until then moved.
#pragma once

#include <optional>
#include <string>

namespace rm::projects {

// Returns nothing on success, else the mover's message.
std::optional<std::string> move_folder_into(const std::string& source, const std::string& destination);

}  // namespace rm::projects
