#pragma once

#include <string>

namespace rm::shell {

// The script injected into the top frame of every page load: defines
// window.__SHELL__. `token` is the secret that every bridge message carries.
std::string page_api_script(const std::string& token);

}  // namespace rm::shell
