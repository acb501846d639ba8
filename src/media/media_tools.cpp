#include "media/media_tools.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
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

// `text` with every `from` in it replaced by `to`.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool non_empty_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// ffmpeg ends with status 0 when writing the end of its output fails (a full
// disk, say) and only reports it on standard error, naming the output: such
// a file is cut short.
bool output_write_failed(const std::string& err, const std::string& output) {
  return err.find("Error writing trailer of " + output) != std::string::npos ||
         err.find("Error closing file " + output) != std::string::npos;
}

// Renames the written `temp` to `output`. Returns 0 or the errno of the
// failed rename, after which `temp` is removed.
int move_into_place(const std::string& temp, const std::string& output) {
  if (::rename(temp.c_str(), output.c_str()) == 0) return 0;
  int e = errno;
  ::unlink(temp.c_str());
  return e;
}

// ---- derived files: which source a cached file was made from ------------------------

// Beside each derived file, in the hidden folder `.sources` of its folder, a
// stamp records the source it was made from: a line with the source's size,
// modification time and inode number, then the source's file name. Replacing
// a source (a new import over it, a rename onto its name) changes that line.
struct Derived {
  std::string file_name;  // of the source, inside `videos`
  std::string source;
  std::string output;
  std::string stamp;
};

Derived derived_file(const std::string& project, const std::string& file_name, const std::string& folder,
                     const std::string& name) {
  return {file_name, join(join(project, "videos"), file_name), join(folder, name),
          join(join(folder, ".sources"), name)};
}

std::string identity_line(const struct stat& st) {
  return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + " " +
         std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ino) + "\n";
}

bool newer_or_same(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

void write_stamp(const Derived& d, const struct stat& source) {
  size_t slash = d.stamp.rfind('/');
  if (create_dir_unless_exists(d.stamp.substr(0, slash)) != 0) return;  // then the next call makes it again
  platform::write_file(d.stamp, identity_line(source) + d.file_name);
}

// True when the existing output may be answered as it is: its source is gone
// or is not a file to make anything from; or its stamp names this very
// source; or its stamp names another source of the same output that still
// exists (clip.mp4 and clip.mov share clip.mp3: the first one's sound is
// kept). A file from before stamps were kept counts when it is not older
// than its source, and is stamped.
bool output_is_current(const Derived& d, const struct stat* source) {
  if (source == nullptr || !S_ISREG(source->st_mode)) return true;
  std::string stamp;
  if (platform::read_file(d.stamp, stamp) == 0) {
    size_t line_end = stamp.find('\n');
    std::string_view named;
    if (line_end != std::string::npos) named = std::string_view(stamp).substr(line_end + 1);
    if (named == d.file_name) return stamp == identity_line(*source) + d.file_name;
    size_t slash = d.source.rfind('/');
    return is_single_name(named) && exists(join(d.source.substr(0, slash), named));
  }
  struct stat out;
  if (::stat(d.output.c_str(), &out) != 0 || !newer_or_same(out.st_mtim, source->st_mtim)) return false;
  write_stamp(d, *source);
  return true;
}

// The texts of one derived-file command's failures.
struct DerivedTexts {
  std::string prefix_not_regular;  // before "<source>: not a regular file"
  std::string prefix_start;        // before the failed start's text
  std::string prefix_failed;       // before ffmpeg's standard error
  std::string nothing_written;     // when a failed run said nothing
};

// Answers the output when it is current, else runs `make(temp)` (ffmpeg
// writing to a temporary name in `folder`) and puts the result in place only
// when the run succeeded and wrote a whole, non-empty file; a failed run
// leaves nothing. `answer` is what a success answers. One run per output at a
// time.
Outcome make_derived(const Derived& d, const std::string& folder, const char* extension, const DerivedTexts& texts,
                     const std::string& answer,
                     const std::function<platform::ProcessResult(const std::string&)>& make) {
  auto lock_of_output = output_locks().get(d.output);
  std::lock_guard<std::mutex> lock(*lock_of_output);
  struct stat source;
  bool source_there = ::stat(d.source.c_str(), &source) == 0;
  if (exists(d.output)) {
    if (output_is_current(d, source_there ? &source : nullptr)) return Outcome::text(answer);
    // Made from an earlier source: it goes, so that a failed run leaves
    // nothing that could pass for the new source's file.
    ::unlink(d.output.c_str());
  }
  if (platform::is_special_file(d.source)) return Outcome::error(texts.prefix_not_regular + not_regular_text(d.source));

  // No stamp ever vouches for a file that is not there yet.
  ::unlink(d.stamp.c_str());
  std::string temp = temp_path(folder, extension);
  auto r = make(temp);
  if (!r.started) return Outcome::error(texts.prefix_start + r.start_error);
  std::string err = lossy_utf8(r.err);
  if (!r.success() || !non_empty_file(temp) || output_write_failed(err, lossy_utf8(temp))) {
    ::unlink(temp.c_str());
    // ffmpeg names the file it wrote: the user knows it by the output's name.
    std::string told = replace_all(media::ffmpeg_failure_text(err), lossy_utf8(temp), lossy_utf8(d.output));
    return Outcome::error(texts.prefix_failed + (told.empty() ? texts.nothing_written : told));
  }
  if (int e = move_into_place(temp, d.output)) return Outcome::error(os_error_text(e));
  if (source_there) write_stamp(d, source);
  return Outcome::text(answer);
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

// ---- which frame a grab takes ----------------------------------------------------------

namespace {

// A grab shows the frame on display at the asked instant: the last frame whose
// presentation time is at or before it. ffmpeg's own seek gives the first
// frame at or after the time it is given, so the seek only brings the decoder
// near the instant, and the `fps` filter (on a microsecond grid, rounding
// down) keeps the last frame that starts by then; `trim` ends the run at that
// frame (else the filter would repeat it, once a microsecond, up to the next
// frame). An instant before the start takes the first frame. The instant reaches a
// little past the asked time, so that an instant on a frame's time, reckoned
// in floating point by the page or stored in a container's coarser time base
// (Matroska keeps milliseconds), still takes that frame.
constexpr double kFrameTimeSlack = 0.001;
// Demuxers round the seek time to their own time base (an AVI's is one frame)
// and may land on a keyframe just past it: the decoder starts a little earlier.
constexpr double kSeekLead = 0.25;

struct FrameChoice {
  std::string seek;    // for -ss, before the input
  std::string filter;  // the -vf chain that keeps the frame on display
};

FrameChoice frame_on_display(double time_ms) {
  double instant = std::max(0.0, time_ms / 1000.0) + kFrameTimeSlack;
  std::string at = platform::fixed_decimal(instant, 6);
  return {platform::fixed_decimal(std::max(0.0, instant - kSeekLead), 6),
          "fps=fps=1000000:start_time=" + at + ":round=down,trim=end_frame=1"};
}

// ffmpeg's arguments for one frame of `path` at `time_ms` through `filters`
// (after the frame choice), as a JPEG on standard output.
std::vector<std::string> grab_args(const std::string& path, double time_ms, const std::string& filters,
                                   const std::vector<std::string>& encoder) {
  FrameChoice c = frame_on_display(time_ms);
  // Timestamps stay the file's own (counted from its start), so that the
  // filter's start time is the asked instant whatever the seek reached.
  std::vector<std::string> args{"-ss", c.seek, "-noaccurate_seek", "-copyts", "-start_at_zero", "-i", path,
                                "-frames:v", "1", "-vf", filters.empty() ? c.filter : c.filter + "," + filters,
                                "-f", "image2", "-vcodec", "mjpeg"};
  args.insert(args.end(), encoder.begin(), encoder.end());
  args.push_back("pipe:1");
  return args;
}

}  // namespace

Outcome get_video_frame(const std::string& path, double time_ms) {
  const char* none = "Unable to read the video frame";
  // A missing file is answered at once: the monitor asks again on every
  // redraw, and an ffmpeg run per layer would only say the same.
  if (!tool_input_ok(path) || !platform::exists(path)) return Outcome::error(none);
  auto r = platform::run_blocking("ffmpeg", grab_args(path, time_ms, "", {}));
  if (!r.started) return Outcome::error("Erro ao executar ffmpeg: " + r.start_error);
  if (r.out.empty()) return Outcome::error(none);
  return jpeg_data_url(r.out);
}

Outcome get_preview_frame(const std::string& path, double time_ms, std::optional<uint32_t> width) {
  const char* none = "Unable to read the preview frame";
  if (!tool_input_ok(path) || !platform::exists(path)) return Outcome::error(none);
  auto r = platform::run_blocking(
      "ffmpeg", grab_args(path, time_ms, "scale=" + std::to_string(width.value_or(320)) + ":-1", {"-q:v", "5"}));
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
  std::string folder = join(project, "thumbnails");
  std::string time = media::plain_decimal(seconds);
  Derived d = derived_file(project, file_name, folder, file_name + "-" + time + ".png");
  if (!tool_path_ok(d.source)) return Outcome::error(not_absolute_text(d.source));
  if (int e = create_dir_unless_exists(folder)) return Outcome::error(os_error_text(e));

  // A run that ends well but writes nothing (a time past the end of the
  // video) is a failure too.
  DerivedTexts texts{"", "Failed to run ffmpeg: ", "", "ffmpeg wrote no image for " + lossy_utf8(d.output)};
  return make_derived(d, folder, ".png", texts, lossy_utf8(d.output), [&](const std::string& temp) {
    return platform::run_blocking("ffmpeg", {"-ss", time, "-i", lossy_utf8(d.source), "-frames:v", "1", "-update",
                                             "1", "-y", lossy_utf8(temp)});
  });
}

Outcome extract_audio(const std::string& project, const std::string& file_name) {
  if (!is_single_name(file_name)) return Outcome::error(invalid_name_text(file_name));
  std::string folder = join(project, "extracted_audios");
  std::string name = std::string(media::stem_of(file_name)) + ".mp3";
  Derived d = derived_file(project, file_name, folder, name);
  if (!tool_path_ok(d.source)) return Outcome::error("Error extracting audio: " + not_absolute_text(d.source));
  if (int e = create_dir_unless_exists(folder)) return Outcome::error(os_error_text(e));

  DerivedTexts texts{"Error extracting audio: ", "", "Error extracting audio: ", ""};
  return make_derived(d, folder, ".mp3", texts, lossy_utf8(name), [&](const std::string& temp) {
    return platform::run_blocking("ffmpeg", {"-i", d.source, "-vn", "-acodec", "libmp3lame", "-q:a", "2", temp});
  });
}

Outcome get_waveform_data(const std::string& path, uint64_t samples) {
  // The chunk size is the number of decoded values divided by `samples`.
  if (samples == 0) return Outcome::error("Invalid samples: at least 1 peak must be asked for");
  if (!tool_input_ok(path)) return Outcome::raw_json("[]");
  // The decoded stream (32,000 bytes per second of sound) is reduced as it
  // arrives: a long file is never held whole.
  PeakReducer peaks(samples);
  platform::ProcessOptions options;
  options.on_stdout = [&peaks](std::string_view bytes) { peaks.feed(bytes); };
  auto r = platform::run_blocking("ffmpeg", {"-i", path, "-ar", "8000", "-ac", "1", "-f", "f32le", "-"}, options);
  if (!r.started) return Outcome::error(r.start_error);
  return Outcome::raw_json(peaks.finish());
}

std::string waveform_peaks(std::string_view f32le, uint64_t samples) {
  PeakReducer peaks(samples);
  peaks.feed(f32le);
  return peaks.finish();
}

// ---- PeakReducer ---------------------------------------------------------------------

PeakReducer::PeakReducer(uint64_t samples, uint64_t min_blocks)
    : samples_(samples),
      max_blocks_(std::max({uint64_t{2}, min_blocks + min_blocks % 2,
                            samples > std::numeric_limits<uint64_t>::max() / 4 ? std::numeric_limits<uint64_t>::max()
                                                                               : 4 * samples})) {}

void PeakReducer::feed(std::string_view bytes) {
  if (carried_ > 0) {  // a float split between two pieces
    size_t take = std::min(bytes.size(), sizeof carry_ - carried_);
    std::memcpy(carry_ + carried_, bytes.data(), take);
    carried_ += take;
    bytes.remove_prefix(take);
    if (carried_ < sizeof carry_) return;
    add(carry_);
  }
  for (; bytes.size() >= 4; bytes.remove_prefix(4)) add(reinterpret_cast<const unsigned char*>(bytes.data()));
  std::memcpy(carry_, bytes.data(), bytes.size());
  carried_ = bytes.size();
}

void PeakReducer::add(const unsigned char* p) {
  uint32_t bits = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  float v;
  std::memcpy(&v, &bits, 4);
  if (in_block_ == 0) {
    if (blocks_.size() == max_blocks_) halve();
    blocks_.push_back(0.0f);
  }
  float a = std::fabs(v);
  if (a > blocks_.back()) blocks_.back() = a;  // NaN compares false and leaves the peak unchanged
  ++count_;
  if (++in_block_ == block_) in_block_ = 0;
}

void PeakReducer::halve() {
  for (size_t i = 0; i < blocks_.size() / 2; ++i) blocks_[i] = std::max(blocks_[2 * i], blocks_[2 * i + 1]);
  blocks_.resize(blocks_.size() / 2);
  block_ *= 2;
}

std::string PeakReducer::finish() const {
  if (count_ == 0 || samples_ == 0) return "[]";
  const uint64_t n = count_, chunk = std::max<uint64_t>(1, n / samples_), b = block_;
  std::string out = "[";
  out.reserve(2 + (n / chunk + 1) * 12);
  for (uint64_t start = 0; start < n; start += chunk) {
    uint64_t end = std::min(n, start + chunk);
    // The blocks that begin inside the chunk; a last chunk shorter than a
    // block takes the block it lies in.
    uint64_t first = (start + b - 1) / b, last = (end + b - 1) / b;
    if (first >= last) first = start / b, last = first + 1;
    float peak = 0.0f;
    for (uint64_t i = first; i < last; ++i) peak = std::max(peak, blocks_[i]);
    if (start != 0) out += ',';
    out += std::isfinite(peak) ? platform::shortest_float(peak) : "null";
  }
  out += ']';
  return out;
}

}  // namespace rm::media
