#include "media/media_tools.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/image_header.h"
#include "media/media_text.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace rm::media {

namespace {


using platform::lossy_utf8;
using platform::os_error_text;

// ---- paths --------------------------------------------------------------------

using platform::create_dir_unless_exists;
using platform::exists;
using platform::is_single_name;
using platform::join;

// A path that may be handed to ffmpeg or ffprobe: absolute, so that it is
// never read as an option ("-…") or as a protocol or network address
// ("http://…", "concat:…"), and free of NUL bytes.
bool tool_path_ok(const std::string& path) {
  return !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos;
}

// A path that may be handed to ffmpeg or ffprobe as an input: as above, and
// not a folder, pipe, socket or device, on which a tool would wait or which it
// would read without end. A missing file passes: the tool reports it.
bool tool_input_ok(const std::string& path) { return tool_path_ok(path) && !platform::is_special_file(path); }

std::string not_regular_text(const std::string& path) { return lossy_utf8(path) + ": not a regular file"; }

std::string invalid_name_text(const std::string& name) {
  return "Invalid file name " + platform::debug_quote(name) +
         ": it must be a single file name, without \"/\"";
}

std::string not_absolute_text(const std::string& path) {
  return lossy_utf8(path) + ": the path is not absolute";
}

// ---- JSON texts -----------------------------------------------------------------

std::string json_number(double v) {
  return std::isfinite(v) ? platform::shortest_double(v) : "null";
}

std::string dimensions_json(double x, double y) {
  return "{\"x\":" + json_number(x) + ",\"y\":" + json_number(y) + "}";
}

// ---- derived files: one run per output path at a time -----------------------------

class PathLocks {
 public:
  std::shared_ptr<std::mutex> get(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_);
    if (locks_.size() > 256) {
      for (auto it = locks_.begin(); it != locks_.end();) {
        it = it->second.expired() ? locks_.erase(it) : std::next(it);
      }
    }
    auto& weak = locks_[path];
    auto strong = weak.lock();
    if (!strong) {
      strong = std::make_shared<std::mutex>();
      weak = strong;
    }
    return strong;
  }

 private:
  std::mutex m_;
  std::map<std::string, std::weak_ptr<std::mutex>> locks_;
};

PathLocks& output_locks() {
  static PathLocks* locks = new PathLocks();
  return *locks;
}

// A name in the output's folder under which ffmpeg writes before the result
// is renamed into place: short whatever the output's name, ending in the
// extension from which ffmpeg picks the output format. Those that a killed
// run left behind are removed first.
std::string temp_path(const std::string& folder, const char* extension) {
  platform::remove_stale_temp_files(folder);
  return join(folder, platform::temp_file_name(std::string(".part") + extension));
}

bool non_empty_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Renames the written `temp` to `output`. Returns 0 or the errno of the
// failed rename, after which `temp` is removed.
int move_into_place(const std::string& temp, const std::string& output) {
  if (::rename(temp.c_str(), output.c_str()) == 0) return 0;
  int e = errno;
  ::unlink(temp.c_str());
  return e;
}

}  // namespace

// ---- bodies -------------------------------------------------------------------------

Outcome get_duration(const std::string& path) {
  const char* failed = "Failed to parse duration";
  if (!tool_input_ok(path)) return Outcome::error(failed);
  auto r = platform::run_blocking("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                              "default=noprint_wrappers=1:nokey=1", path});
  if (!r.started) return Outcome::error(r.start_error);
  std::string text = lossy_utf8(r.out);
  std::string error;
  auto v = media::parse_float(media::trim_unicode(text), error);
  if (!v) return Outcome::error(failed);
  return Outcome::raw_json("{\"duration\":" + json_number(*v) + "}");
}

Outcome get_asset_dimensions(const std::string& path) {
  auto ext = media::extension_of(path);
  if (!ext || lossy_utf8(*ext) != *ext) return Outcome::error("Arquivo sem extensão válida");
  std::string lower = media::ascii_lower(*ext);
  static const std::pair<const char*, ImageFormat> pictures[] = {
      {"jpg", ImageFormat::Jpeg}, {"jpeg", ImageFormat::Jpeg}, {"png", ImageFormat::Png},
      {"bmp", ImageFormat::Bmp},  {"webp", ImageFormat::Webp}};
  for (const auto& [e, format] : pictures) {
    if (lower != e) continue;
    auto size = media::read_image_size(path, format);
    if (!size.ok) return Outcome::error("Erro ao ler imagem: " + size.error);
    return Outcome::raw_json(dimensions_json(size.width, size.height));
  }

  const char* unknown = "Não foi possível determinar as dimensões do vídeo";
  if (!tool_input_ok(path)) return Outcome::error(unknown);
  auto r = platform::run_blocking("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                              "stream=width,height", "-of", "csv=p=0", path});
  if (!r.started) return Outcome::error("Erro ao executar ffprobe: " + r.start_error);
  std::string text = lossy_utf8(r.out);
  std::string_view rest = media::trim_unicode(text);
  std::vector<std::string_view> pieces;
  for (;;) {
    size_t comma = rest.find(',');
    pieces.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (pieces.size() < 2) return Outcome::error(unknown);
  std::string error;
  auto w = media::parse_float(pieces[0], error);
  if (!w) return Outcome::error("Erro ao parsear width: " + error);
  auto h = media::parse_float(pieces[1], error);
  if (!h) return Outcome::error("Erro ao parsear height: " + error);
  if (*w == 0 || *h == 0) return Outcome::error(unknown);
  return Outcome::raw_json(dimensions_json(*w, *h));
}

static Outcome jpeg_data_url(const std::string& bytes) {
  return Outcome::text("data:image/jpeg;base64," + platform::base64_encode(bytes));
}

Outcome get_video_frame(const std::string& path, double time_ms) {
  const char* none = "Unable to read the video frame";
  if (!tool_input_ok(path)) return Outcome::error(none);
  auto r = platform::run_blocking(
      "ffmpeg", {"-ss", platform::fixed_decimal(time_ms / 1000.0, 3), "-i", path, "-frames:v", "1", "-f",
                 "image2", "-vcodec", "mjpeg", "pipe:1"});
  if (!r.started) return Outcome::error("Erro ao executar ffmpeg: " + r.start_error);
  if (r.out.empty()) return Outcome::error(none);
  return jpeg_data_url(r.out);
}

Outcome get_preview_frame(const std::string& path, double time_ms, std::optional<uint32_t> width) {
  const char* none = "Unable to read the preview frame";
  if (!tool_input_ok(path)) return Outcome::error(none);
  auto r = platform::run_blocking(
      "ffmpeg", {"-ss", platform::fixed_decimal(time_ms / 1000.0, 3), "-i", path, "-frames:v", "1", "-vf",
                 "scale=" + std::to_string(width.value_or(320)) + ":-1", "-f", "image2", "-vcodec",
                 "mjpeg", "-q:v", "5", "pipe:1"});
  if (!r.started) return Outcome::error("Erro ao executar ffmpeg: " + r.start_error);
  if (r.out.empty()) return Outcome::error(none);
  return jpeg_data_url(r.out);
}

Outcome get_image_data(const std::string& path) {
  if (path.find('\0') != std::string::npos) return Outcome::error("Invalid path: it contains a NUL byte");
  std::string bytes;
  if (int e = platform::read_file(path, bytes)) return Outcome::error(os_error_text(e));
  std::string lower = media::ascii_lower(path);
  bool png = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0;
  return Outcome::text(std::string("data:") + (png ? "image/png" : "image/jpeg") + ";base64," +
                       platform::base64_encode(bytes));
}

Outcome generate_thumbnail(const std::string& project, const std::string& file_name, double seconds) {
  if (!is_single_name(file_name)) return Outcome::error(invalid_name_text(file_name));
  std::string source = join(join(project, "videos"), file_name);
  if (!tool_path_ok(source)) return Outcome::error(not_absolute_text(source));

  std::string folder = join(project, "thumbnails");
  if (int e = create_dir_unless_exists(folder)) return Outcome::error(os_error_text(e));
  std::string time = media::plain_decimal(seconds);
  std::string name = file_name + "-" + time + ".png";
  std::string output = join(folder, name);

  auto lock_of_output = output_locks().get(output);
  std::lock_guard<std::mutex> lock(*lock_of_output);
  if (exists(output)) return Outcome::text(lossy_utf8(output));
  if (platform::is_special_file(source)) return Outcome::error(not_regular_text(source));

  std::string temp = temp_path(folder, ".png");
  auto r = platform::run_blocking("ffmpeg", {"-ss", time, "-i", lossy_utf8(source), "-frames:v", "1",
                                             "-update", "1", "-y", lossy_utf8(temp)});
  if (!r.started) return Outcome::error("Failed to run ffmpeg: " + r.start_error);
  // A run that ends well but writes nothing (a time past the end of the
  // video) is a failure too: only a written image is put in place.
  if (!r.success() || !non_empty_file(temp)) {
    ::unlink(temp.c_str());
    std::string err = lossy_utf8(r.err);
    return Outcome::error(err.empty() ? "ffmpeg wrote no image for " + lossy_utf8(output) : err);
  }
  if (int e = move_into_place(temp, output)) return Outcome::error(os_error_text(e));
  return Outcome::text(lossy_utf8(output));
}

Outcome extract_audio(const std::string& project, const std::string& file_name) {
  if (!is_single_name(file_name)) return Outcome::error(invalid_name_text(file_name));
  std::string source = join(join(project, "videos"), file_name);
  if (!tool_path_ok(source)) return Outcome::error("Error extracting audio: " + not_absolute_text(source));

  std::string folder = join(project, "extracted_audios");
  if (int e = create_dir_unless_exists(folder)) return Outcome::error(os_error_text(e));
  std::string name = std::string(media::stem_of(file_name)) + ".mp3";
  std::string output = join(folder, name);

  auto lock_of_output = output_locks().get(output);
  std::lock_guard<std::mutex> lock(*lock_of_output);
  if (exists(output)) return Outcome::text(lossy_utf8(name));
  if (platform::is_special_file(source)) return Outcome::error("Error extracting audio: " + not_regular_text(source));

  std::string temp = temp_path(folder, ".mp3");
  auto r = platform::run_blocking(
      "ffmpeg", {"-i", source, "-vn", "-acodec", "libmp3lame", "-q:a", "2", temp});
  if (!r.started) return Outcome::error(r.start_error);
  if (!r.success() || !non_empty_file(temp)) {
    ::unlink(temp.c_str());
    return Outcome::error("Error extracting audio: " + lossy_utf8(r.err));
  }
  if (int e = move_into_place(temp, output)) return Outcome::error(os_error_text(e));
  return Outcome::text(lossy_utf8(name));
}

Outcome get_waveform_data(const std::string& path, uint64_t samples) {
  // The chunk size is the number of decoded values divided by `samples`.
  if (samples == 0) return Outcome::error("Invalid samples: at least 1 peak must be asked for");
  if (!tool_input_ok(path)) return Outcome::raw_json("[]");
  // ffmpeg writes the raw stream in pieces of under 1 KiB: an in-memory file
  // spares a wake-up per piece that a pipe would cost.
  platform::ProcessOptions options;
  options.stdout_to_memory = true;
  auto r = platform::run_blocking("ffmpeg", {"-i", path, "-ar", "8000", "-ac", "1", "-f", "f32le", "-"},
                                  options);
  if (!r.started) return Outcome::error(r.start_error);
  return Outcome::raw_json(waveform_peaks(r.out, samples));
}

std::string waveform_peaks(std::string_view f32le, uint64_t samples) {
  size_t n = f32le.size() / 4;
  if (n == 0 || samples == 0) return "[]";
  size_t chunk = static_cast<size_t>(std::max<uint64_t>(1, n / samples));
  const auto* p = reinterpret_cast<const unsigned char*>(f32le.data());
  std::string out = "[";
  out.reserve(2 + (n / chunk + 1) * 12);
  for (size_t start = 0; start < n; start += chunk) {
    size_t end = std::min(n, start + chunk);
    float peak = 0.0f;
    for (size_t i = start; i < end; ++i) {
      uint32_t bits = uint32_t{p[4 * i]} | (uint32_t{p[4 * i + 1]} << 8) | (uint32_t{p[4 * i + 2]} << 16) |
                      (uint32_t{p[4 * i + 3]} << 24);
      float v;
      std::memcpy(&v, &bits, 4);
      float a = std::fabs(v);
      if (a > peak) peak = a;  // NaN compares false and leaves the peak unchanged
    }
    if (start != 0) out += ',';
    out += std::isfinite(peak) ? platform::shortest_float(peak) : "null";
  }
  out += ']';
  return out;
}

}  // namespace rm::media
