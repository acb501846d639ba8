#pragma once

#include <string>

namespace rm::shell {

// The script injected into the top frame of every page load: defines
// window.__SHELL__. `token` is the secret that every bridge message carries;
// `bridge_url` the absolute URL calls with large arguments are posted to
// (none: such calls are refused).
std::string page_api_script(const std::string& token, const std::string& bridge_url);

}  // namespace rm::shell
