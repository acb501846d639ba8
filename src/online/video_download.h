// Download of online videos with yt-dlp, which the program fetches into the
// settings folder on first use (only after its SHA-256 digest matched) and
// lets update itself once when a download fails in a way that points to an
// outdated tool.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/registry.h"
#include "platform/process.h"

namespace rm::online {

// The lower-case hexadecimal SHA-256 digest of `bytes`.
std::string sha256_hex(std::string_view bytes);

// The digest listed for `file_name` in a SHA-256 sums file ("<hex>  <name>"
// or "<hex> *<name>" lines), lower-cased; nothing when no line names it.
std::optional<std::string> digest_from_sums(std::string_view sums, std::string_view file_name);

// yt-dlp's output template for `media_folder`: the folder (lossy UTF-8, each
// "%" doubled so that it is read literally) and "/%(title)s.%(ext)s".
std::string output_template(const std::string& media_folder);

// The download arguments handed to yt-dlp, ending with "--" and `url`.
std::vector<std::string> download_arguments(const std::string& media_folder, const std::string& url);

// Fetches the yt-dlp executable and installs it at `executable` once its
// digest matched. Returns the error text of a failure. Blocks the calling
// thread while the requests run.
std::optional<std::string> download_initial_binary(const std::string& executable);

// Runs yt-dlp with the download arguments and, when it fails in a way that
// points to an outdated tool, lets it update itself and runs it once more.
// Blocks the calling thread until the runs end.
Outcome run_yt_dlp_with_update(const std::string& media_folder, const std::string& executable,
                               const std::string& url);

// The command: creates the media and tool folders, installs yt-dlp on first
// use and downloads `url` into `project_path`/videos; answers through `done`.
// With yt-dlp installed, the runs block the calling (worker) thread and the
// answer comes before this returns; on first use the executable is fetched on
// a thread of its own, which then makes the runs and answers.
void download_youtube_video(const std::string& project_path, const std::string& settings_folder,
                            const std::string& url, Done done);

}  // namespace rm::online
