// The page's access to the shell's own built-in commands
// ("plugin:FACILITY|COMMAND").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rm::manifest {

enum class Permission {
  Allowed,      // granted and provided by this host
  NotAvailable, // granted, but this host does not provide it
  Refused,      // not granted to the calling window or page
};

// Every command identifier granted to the window `main` (116 of them).
const std::vector<std::string>& granted_commands();

// The built-in commands this host provides.
const std::vector<std::string>& provided_commands();

// Checks a page call of a built-in command from `window` (a label);
// `local_page` tells that the caller is our own embedded page.
Permission check_builtin(std::string_view command, std::string_view window, bool local_page);

// The error texts for a refused or unavailable built-in command.
std::string refused_text(std::string_view command);
std::string not_available_text(std::string_view command);

}  // namespace rm::manifest
