/*
 * Performs one blocking GET through libcurl and sorts the outcome into an answer, a failed request
 * or a failed body. http_get checks and encodes the address, sets up a fresh handle and runs it;
 * meanwhile libcurl hands header lines to on_header and body chunks to on_body, and both write
 * through one Transfer into the response. The flag that on_header sets when the final head ends
 * decides, after an error, which of the two failures is reported.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/text.h"

namespace rm::platform {

namespace {

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Percent-encodes the bytes that may not stand literally in a URL (control
// characters, blank, DEL, non-ASCII); everything else is left as given.
std::string encode_unsafe_bytes(const std::string& url) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (unsigned char c : url) {
    // '%' passes unchanged, so an address that is already encoded is not encoded twice. The byte
    // 0xC3 becomes "%C3": hex[12], then hex[3].
    if (c <= 0x20 || c >= 0x7F) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Lowers `s` but not `prefix`, so the prefix must be given in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Follows the heads that arrive so as to know whether the final answer (one
// that is not followed as a redirect) has begun.
struct Transfer {
  HttpResponse* resp;
  long head_status = 0;
  bool head_has_location = false;
  bool final_head_done = false;
};

// libcurl passes one complete header line a call, line ending included and without a closing NUL;
// returning a count other than size * n would abort the transfer.
size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  if (starts_with_nocase(line, "http/")) {
    // A status line opens a new head, so what an earlier redirect or interim head left behind must
    // not count for this one.
    t->head_status = 0;
    t->head_has_location = false;
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      long code = 0;
      for (size_t i = sp + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
        code = code * 10 + (line[i] - '0');
      t->head_status = code;
    }
  } else if (starts_with_nocase(line, "location:")) {
    std::string_view v = line.substr(9);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ')) v.remove_suffix(1);
    t->head_has_location = !v.empty();
  } else if (line == "\r\n" || line == "\n") {
    const long s = t->head_status;
    const bool interim = s >= 100 && s < 200;
    // A 302 with a Location is a hop to be followed and is passed over; a 302 without one, or a
    // 304, is the final answer.
    const bool followed = s >= 300 && s < 400 && s != 304 && t->head_has_location;
    if (!interim && !followed) {
      t->final_head_done = true;
      // Stored now because http_get does not ask libcurl for the code when the body fails later.
      t->resp->status = s;
    }
  }
  return size * n;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->resp->body.append(data, size * n);
  return size * n;
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

}  // namespace

HttpResponse http_get(const std::string& url, const HttpGetOptions& options) {
  global_init_once();
  HttpResponse resp;
  const std::string shown = lossy_utf8(url);
  auto fail_request = [&](const std::string& text) {
    resp.failure = HttpResponse::Failure::Request;
    resp.error = text;
    resp.status = 0;
    resp.body.clear();
    return resp;
  };

  // Must come before c_str() is handed to libcurl, which would stop at the NUL and request a
  // shortened address.
  if (url.find('\0') != std::string::npos)
    return fail_request("invalid URL " + debug_quote(url) + ": contains a NUL byte");

  // The address is parsed without guessing a scheme: "example.com/x" is refused.
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
  if (!parsed) return fail_request("out of memory");
  const std::string encoded = encode_unsafe_bytes(url);
  CURLUcode uc = curl_url_set(parsed.get(), CURLUPART_URL, encoded.c_str(), 0);
  if (uc != CURLUE_OK)
    return fail_request("invalid URL " + debug_quote(url) + ": " + curl_url_strerror(uc));

  std::unique_ptr<CURL, CurlDeleter> h(curl_easy_init());
  if (!h) return fail_request("error sending request for url (" + shown + "): out of memory");

  char errbuf[CURL_ERROR_SIZE];
  errbuf[0] = '\0';
  Transfer t{&resp};
  CURL* c = h.get();
  // The handle uses `parsed` without owning it; being declared earlier, `parsed` is destroyed
  // after the handle.
  curl_easy_setopt(c, CURLOPT_CURLU, parsed.get());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // No overall time-out (0 is libcurl's "never"); the connect phase keeps
  // libcurl's default, which outlasts the kernel's own connect time-out.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (options.user_agent) curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent->c_str());

  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) {
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    resp.status = code;
    return resp;
  }
  // libcurl can fail without filling the buffer; its generic text for the code is used then.
  const std::string detail = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  // Also taken when a redirect is refused or the limit of ten is passed: the last head seen was
  // then one to be followed, hence not final.
  if (!t.final_head_done) return fail_request("error sending request for url (" + shown + "): " + detail);
  resp.failure = HttpResponse::Failure::Body;
  resp.error = "error reading response body for url (" + shown + "): " + detail;
  return resp;
}

}  // namespace rm::platform
