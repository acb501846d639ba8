/*
 * Downloads a video by running yt-dlp, and installs that executable first when it is absent.
 * download_youtube_video makes the folders and then either runs the tool on the calling thread or
 * moves to a thread of its own, where download_initial_binary must succeed before
 * run_yt_dlp_with_update may start. The installation holds the fetched file in memory until its
 * digest equals the expected one, and only then writes it to disk. Failures travel as texts and
 * end in an error Outcome passed to `done`.
 */
#include "online/video_download.h"

#include <glib.h>

#include <cctype>

#include "online/content_service.h"
#include "online/files.h"
#include "online/own_thread.h"
#include "online/service_config.h"
#include "platform/http_client.h"
#include "platform/text.h"

namespace rm::online {

namespace {

// A SHA-256 digest has 32 bytes, so 64 digits; both letter cases are accepted. The unsigned char
// matters because std::isxdigit is undefined for negative values.
bool is_sha256_hex(std::string_view s) {
  if (s.size() != 64) return false;
  for (unsigned char c : s)
    if (!std::isxdigit(c)) return false;
  return true;
}

// sha256_hex gives lower case and digests are compared as plain text, so an expected digest has to
// pass through here first.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result points into the caller's text and is valid only as long as that text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The last path segment of a URL, without query or fragment.
std::string url_file_name(const std::string& url) {
  std::string_view u = url;
  u = u.substr(0, u.find_first_of("?#"));
  size_t slash = u.rfind('/');
  return std::string(slash == std::string_view::npos ? u : u.substr(slash + 1));
}

// Either `digest` is set and `error` is empty, or `digest` is absent and `error` says why.
struct Expected {
  std::optional<std::string> digest;
  std::string error;
};

// The expected digest of the downloaded file: the pinned one when the build
// has one, else the line for the file's name in the release's sums file.
Expected expected_digest(const ServiceConfig& cfg) {
  // A pinned value of blanks counts as none. Any other value that is no digest is an error and
  // does not fall back to the sums file.
  if (!trim(cfg.yt_dlp_sha256).empty()) {
    std::string_view pinned = trim(cfg.yt_dlp_sha256);
    if (!is_sha256_hex(pinned))
      return {std::nullopt, "The pinned SHA-256 digest of yt-dlp is not a SHA-256 digest: " + platform::debug_quote(pinned)};
    return {lower(pinned), ""};
  }
  const std::string what = "Failed to get the expected SHA-256 digest of yt-dlp";
  if (cfg.yt_dlp_sha256_url.empty()) return {std::nullopt, what + ": no source is configured"};
  platform::HttpResponse resp = platform::http_get(cfg.yt_dlp_sha256_url);
  if (!resp.answered()) return {std::nullopt, what + ": " + resp.error};
  if (!resp.success_status()) return {std::nullopt, status_error_text(what, resp.status)};
  // Without this check a sums file cut short would be searched, and the error could wrongly say
  // that the name is not listed.
  if (resp.failure != platform::HttpResponse::Failure::None) return {std::nullopt, what + ": " + resp.error};
  // The name comes from the configured address, not from where a redirect led.
  const std::string name = url_file_name(cfg.yt_dlp_download_url);
  auto digest = digest_from_sums(resp.body, name);
  if (!digest)
    return {std::nullopt, what + ": " + platform::debug_quote(name) + " is not listed in " + cfg.yt_dlp_sha256_url};
  return {*digest, ""};
}

// The search is case-sensitive: "please update" matches, "Update required" does not.
bool has_update_trigger(const std::string& err) {
  return err.find("update") != std::string::npos || err.find("403") != std::string::npos ||
         err.find("Sign in") != std::string::npos;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  const auto* p = reinterpret_cast<const guchar*>(bytes.data());
  size_t left = bytes.size();
  // Fed in pieces of at most 1 GiB, because the length is a signed gssize and GLib reads a
  // negative one as "up to the terminating zero". Empty input skips the loop and gives the digest
  // of no bytes.
  while (left > 0) {
    const size_t n = left < (size_t{1} << 30) ? left : (size_t{1} << 30);
    g_checksum_update(sum, p, static_cast<gssize>(n));
    p += n;
    left -= n;
  }
  // The text belongs to the checksum, so it is copied before the checksum is freed.
  std::string hex = g_checksum_get_string(sum);
  g_checksum_free(sum);
  return hex;
}

std::optional<std::string> digest_from_sums(std::string_view sums, std::string_view file_name) {
  while (!sums.empty()) {
    size_t eol = sums.find('\n');
    std::string_view line = sums.substr(0, eol);
    // Moves on before the line is examined, so that `continue` below cannot stay on the same line.
    // A last line without a newline leaves the rest empty and ends the loop.
    sums = eol == std::string_view::npos ? std::string_view() : sums.substr(eol + 1);
    // With CRLF line ends the name would otherwise keep the carriage return and never match.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t gap = line.find_first_of(" \t");
    if (gap == std::string_view::npos) continue;
    std::string_view hex = line.substr(0, gap);
    std::string_view name = line.substr(gap);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    if (!name.empty() && name.front() == '*') name.remove_prefix(1);
    // The whole name must match: "yt-dlp_linux.zip" does not stand for "yt-dlp_linux". A line with
    // the right name but a malformed digest is passed over and the search goes on.
    if (name == file_name && is_sha256_hex(hex)) return lower(hex);
  }
  return std::nullopt;
}

std::string output_template(const std::string& media_folder) {
  std::string out;
  // Only the folder's percent signs are doubled: "/a%b" becomes "/a%%b", while the placeholders
  // added after the loop stay active.
  for (char c : platform::lossy_utf8(media_folder)) {
    out.push_back(c);
    if (c == '%') out.push_back('%');
  }
  return out + "/%(title)s.%(ext)s";
}

// The -f value lists fallbacks from left to right: mp4 video with m4a audio up to 1080 lines, any
// such pair, a single file up to 1080, then the best of any height. The "--" makes yt-dlp take a
// `url` that begins with "-" as an address and not as an option.
std::vector<std::string> download_arguments(const std::string& media_folder, const std::string& url) {
  return {
      "--prefer-free-formats",
      "--add-header",
      "User-Agent:Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/120.0.0.0 Safari/537.36",
      "-f",
      "bestvideo[height<=1080][ext=mp4]+bestaudio[ext=m4a]/bestvideo[height<=1080]+bestaudio/best[height<=1080]/best",
      "--merge-output-format",
      "mp4",
      "-o",
      output_template(media_folder),
      "--",
      url,
  };
}

std::optional<std::string> download_initial_binary(const std::string& executable) {
  console_line("Binary not found. Starting download of official yt-dlp...");
  // One copy serves the whole installation, so the file and its digest come from the same
  // configuration.
  const ServiceConfig cfg = service_config();
  platform::HttpResponse resp = platform::http_get(cfg.yt_dlp_download_url);
  if (!resp.answered()) return "Failed to connect to GitHub: " + resp.error;
  if (!resp.success_status()) return status_error_text("Failed to download binary", resp.status);
  if (resp.failure != platform::HttpResponse::Failure::None) return "Failed to download binary: " + resp.error;

  Expected expected = expected_digest(cfg);
  if (!expected.digest) return expected.error;
  const std::string actual = sha256_hex(resp.body);
  if (actual != *expected.digest)
    return "The downloaded yt-dlp does not match its SHA-256 digest: expected " + *expected.digest + ", got " + actual;

  // Written under a temporary name, made executable and only then renamed
  // into place: a broken download never counts as installed.
  if (auto failure = replace_file(executable, resp.body, download_write(0755))) {
    // The stage tells a file that could not be created from one that broke off while being written
    // or put in place.
    const std::string os = platform::os_error_text(failure->err);
    if (failure->stage == platform::ReplaceFailure::Stage::Create) return "Failed to create binary file: " + os;
    return "Failed to write binary to disk: " + os;
  }
  console_line("yt-dlp download completed successfully.");
  return std::nullopt;
}

Outcome run_yt_dlp_with_update(const std::string& media_folder, const std::string& executable,
                               const std::string& url) {
  const std::vector<std::string> args = download_arguments(media_folder, url);
  platform::ProcessResult first = platform::run_blocking(executable, args);
  if (!first.started) return Outcome::error("Erro ao iniciar yt-dlp: " + first.start_error);
  // Success is decided before the error output is read, so a warning that mentions an update does
  // not start one.
  if (first.success()) return Outcome::text("Download completed successfully");
  const std::string first_err = platform::lossy_utf8(first.err);
  if (!has_update_trigger(first_err)) return Outcome::error("yt-dlp error: " + first_err);

  console_line("Iniciando Lazy Update do yt-dlp...");
  platform::ProcessResult update = platform::run_blocking(executable, {"-U"});
  if (!update.started) return Outcome::error("Falha ao executar comando de update: " + update.start_error);
  if (!update.success()) return Outcome::error("Erro interno no update: " + platform::lossy_utf8(update.err));

  // The same arguments again. The result is final whatever its error text says, which bounds a
  // call to one update and three runs.
  platform::ProcessResult retry = platform::run_blocking(executable, args);
  if (!retry.started) return Outcome::error("Erro no retry: " + retry.start_error);
  if (retry.success()) return Outcome::text("Download successful after core update");
  return Outcome::error("Falha persistente após update: " + platform::lossy_utf8(retry.err));
}

void download_youtube_video(const std::string& project_path, const std::string& settings_folder,
                            const std::string& url, Done done) {
  const std::string media_folder = join(project_path, "videos");
  const std::string tool_folder = join(settings_folder, "bin");
  const std::string executable = join(tool_folder, "yt-dlp");

  // The media folder comes first, so a bad project path is reported before anything is made in the
  // settings folder.
  for (const std::string* folder : {&media_folder, &tool_folder}) {
    if (int err = create_dir_unless_exists(*folder)) return done(Outcome::error(platform::os_error_text(err)));
  }
  // Only existence counts: a file that cannot be run is not fetched again but leads to a start
  // error.
  if (exists(executable)) return done(run_yt_dlp_with_update(media_folder, executable, url));

  // First use: the executable and its digest are fetched on a thread of its
  // own, which then goes on with the runs of yt-dlp.
  answer_from_own_thread(
      [media_folder, executable, url] {
        // Works on captured copies, since download_youtube_video may have returned by the time
        // this runs.
        if (auto err = download_initial_binary(executable)) return Outcome::error(*err);
        return run_yt_dlp_with_update(media_folder, executable, url);
      },
      std::move(done));
}

}  // namespace rm::online
