// The asset scheme (asset://localhost/<percent-encoded absolute path>): local
// files for the page's media elements, with single byte ranges.
#pragma once

#include <webkit2/webkit2.h>

namespace rm::shell {

inline constexpr const char* kAssetScheme = "asset";

// Registers the scheme on `context`.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace rm::shell
