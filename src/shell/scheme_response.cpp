/*
 * Answers scheme requests along one path: finish_text() passes its text to finish_bytes(), which
 * wraps the bytes in a memory stream for finish_with(), where the WebKit response is built and
 * sent.
 */
#include "shell/scheme_response.h"

namespace rm::shell {

// The caller keeps its own reference to the stream and must drop it afterwards.
void finish_with(WebKitURISchemeRequest* request, guint status, const std::string& content_type, GInputStream* stream,
                 gint64 length, const Headers& headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", content_type.c_str());
  for (auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  // The response takes ownership of the headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_bytes(WebKitURISchemeRequest* request, guint status, const std::string& content_type, std::string bytes,
                  const Headers& headers) {
  // On the heap, because the GBytes points into this string and deletes it with its last
  // reference.
  auto* owned = new std::string(std::move(bytes));
  GBytes* b = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                         [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* s = g_memory_input_stream_new_from_bytes(b);
  finish_with(request, status, content_type, s, static_cast<gint64>(g_bytes_get_size(b)), headers);
  // Drops only the local references; the stream holds its own on the bytes.
  g_object_unref(s);
  g_bytes_unref(b);
}

void finish_text(WebKitURISchemeRequest* request, guint status, const std::string& text, const Headers& headers) {
  finish_bytes(request, status, "text/plain", text, headers);
}

}  // namespace rm::shell
