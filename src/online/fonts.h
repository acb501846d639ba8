// Fonts: the installed font files of the font folder, the cloud catalogue of
// the maker's web service and the download of one font file.
#pragma once

#include <string>

#include "main/registry.h"

namespace rm::online {

// Full paths of the entries of `fonts_path` whose extension is "ttf" or "otf"
// (any case), in listing order; an empty array when nothing is there.
Outcome list_fonts(const std::string& fonts_path);

// Creates `settings_path`/fonts when missing and starts "xdg-open" on it
// without waiting.
Outcome open_font_folder(const std::string& settings_path);

// The service's "/fonts.json" as JSON (objects come out with sorted keys).
// Blocks the calling thread while the request runs (the command runs it on a
// thread of its own).
Outcome fetch_cloud_fonts();

// GETs `url` and stores the body at `path` (replaced whole; no folder made).
// Blocks the calling thread while the request runs (the command runs it on a
// thread of its own).
Outcome download_font_file(const std::string& url, const std::string& path);

}  // namespace rm::online
