// Answering a request of one of the window's URL schemes.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

namespace rm::shell {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Answers with `stream` (`length` bytes, or -1 when unknown).
void finish_with(WebKitURISchemeRequest* request, guint status, const std::string& content_type, GInputStream* stream,
                 gint64 length, const Headers& headers);

// Answers with `bytes`, handed over to the response without a copy.
void finish_bytes(WebKitURISchemeRequest* request, guint status, const std::string& content_type, std::string bytes,
                  const Headers& headers = {});

// Answers with a short plain text ("Not Found", …).
void finish_text(WebKitURISchemeRequest* request, guint status, const std::string& text, const Headers& headers = {});

}  // namespace rm::shell
