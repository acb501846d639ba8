#include "media/export_assembly.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "media/export_journal.h"
#include "media/media_text.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace rm::media {

namespace fs = std::filesystem;

using platform::decimal;

namespace {

// What an earlier export may have left: its frames (a longer, failed export
// would add them after the new ones), its mix (muxed into an export without
// sound of its own) and its silent video. 0 or the errno of the failure.
int clear_stale_intermediates(const fs::path& project, const fs::path& frames_dir) {
  std::error_code ec;
  for (fs::directory_iterator it(frames_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code rec;
    fs::remove_all(it->path(), rec);
    if (rec) return rec.value();
  }
  if (ec && ec.value() != ENOENT) return ec.value();
  for (const char* name : {kExportAudioMix, kExportVideoOnly}) {
    if (::unlink((project / name).c_str()) != 0 && errno != ENOENT) return errno;
  }
  return 0;
}

}  // namespace

std::string frame_file_name(uint32_t frame_index) {
  std::string digits = decimal(frame_index);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return digits + ".png";
}

std::string_view payload_text(std::string_view arg) {
  size_t comma = arg.rfind(',');
  return comma == std::string_view::npos ? arg : arg.substr(comma + 1);
}

std::string frame_pattern(const std::string& frames_dir) {
  std::string out;
  out.reserve(frames_dir.size() + 10);
  for (char c : frames_dir) {
    out.push_back(c);
    if (c == '%') out.push_back('%');
  }
  return out + "/%06d.png";
}

namespace {

Outcome store_frame(const std::string& project_path, uint32_t frame_index, const std::string& png_base64) {
  const fs::path project(project_path);
  const fs::path frames_dir = project / kExportFramesDir;
  if (int err = platform::create_dir_all(frames_dir))
    return Outcome::error("Erro ao criar pasta de frames: " + platform::os_error_text(err));

  const fs::path file = frames_dir / frame_file_name(frame_index);
  std::string bytes, description;
  if (!platform::base64_decode(payload_text(png_base64), bytes, description))
    return Outcome::error("Erro ao decodificar base64 do frame " + decimal(frame_index) + ": " +
                          description);

  // Frame 0 starts a new export.
  if (frame_index == 0) {
    if (int err = clear_stale_intermediates(project, frames_dir))
      return Outcome::error("Erro ao limpar arquivos da exportação anterior: " +
                            platform::os_error_text(err));
  }

  if (int err = platform::write_file(file, bytes))
    return Outcome::error("Erro ao salvar frame " + decimal(frame_index) + ": " +
                          platform::os_error_text(err));
  return Outcome::null();
}

Outcome store_mix(const std::string& project_path, const std::string& wav_base64) {
  const fs::path file = fs::path(project_path) / kExportAudioMix;
  std::string bytes, description;
  if (!platform::base64_decode(payload_text(wav_base64), bytes, description))
    return Outcome::error("Erro ao decodificar base64 do WAV: " + description);
  if (int err = platform::write_file(file, bytes))
    return Outcome::error("Erro ao salvar WAV: " + platform::os_error_text(err));
  return Outcome::null();
}

}  // namespace

// Frame 0 begins the export in the journal; a frame or mix of an export given
// up when its page went is refused, so that nothing of it is written again
// once its files are removed.
Outcome save_export_frame(const std::string& project_path, uint32_t frame_index,
                          const std::string& png_base64) {
  const auto store = [&] { return store_frame(project_path, frame_index, png_base64); };
  return frame_index == 0 ? export_journal().begin(project_path, store) : export_journal().write(project_path, store);
}

Outcome save_export_audio(const std::string& project_path, const std::string& wav_base64) {
  return export_journal().write(project_path, [&] { return store_mix(project_path, wav_base64); });
}

Outcome check_export_target(const std::string& target_path) {
  const auto refuse = [&](const std::string& why) {
    return Outcome::error("Cannot write the export file " + target_path + ": " + why);
  };
  if (target_path.empty() || target_path[0] != '/') return refuse("the path is not absolute");
  // The export is renamed into the target's place: a device, pipe or socket
  // there (or a link to one, such as /dev/null) would be replaced, not written.
  struct stat st;
  if (::stat(target_path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && platform::is_special_file(target_path))
    return refuse("not a regular file");
  // O_NONBLOCK: a pipe without a reader in the target's place answers at once.
  int fd = ::open(target_path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno != ENOENT) return refuse(platform::os_error_text(errno));
  if (fd < 0) {
    // A missing target is not made to try it: a program killed before
    // removing it again would leave an empty file under the user's name. A
    // temporary file beside it is tried instead (one left by a kill goes
    // with the folder's stale temporary files).
    const std::string folder = target_path.substr(0, target_path.rfind('/') + 1);
    const std::string probe = folder + platform::temp_file_name(".part.mp4");
    fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return refuse(platform::os_error_text(errno));
    ::unlink(probe.c_str());
  }
  ::close(fd);
  return Outcome::null();
}

Outcome discard_export(const std::string& project_path) {
  export_journal().discard(project_path);
  return Outcome::null();
}

void assemble_exported_video(const std::string& project_path, const std::string& target_path,
                             uint32_t fps, double duration, uint32_t width, uint32_t height,
                             AppHandle* app, std::function<void(Outcome)> done) {
  // ffmpeg reads a name such as "http://…" as a network address and one
  // starting with "-" as an option: only absolute paths are handed over.
  if (project_path.empty() || project_path[0] != '/')
    return done(Outcome::error("O caminho do projeto precisa ser absoluto: " + project_path));
  if (target_path.empty() || target_path[0] != '/')
    return done(Outcome::error("O caminho de destino precisa ser absoluto: " + target_path));
  // The journal follows the assembly until it ends, either way.
  if (!export_journal().assembling(project_path)) return done(Outcome::error(kExportAbandoned));

  struct Job {
    fs::path project, frames_dir, mix, video_only;
    std::string video_text, mix_text, target, partial, cut;
    AppHandle* app;
    std::function<void(Outcome)> done;
  };
  auto job = std::make_shared<Job>();
  const fs::path project(project_path);
  job->frames_dir = project / kExportFramesDir;
  job->mix = project / kExportAudioMix;
  job->video_only = project / kExportVideoOnly;
  job->video_text = platform::lossy_utf8(job->video_only.native());
  job->mix_text = platform::lossy_utf8(job->mix.native());
  job->target = target_path;
  job->cut = platform::fixed_decimal(duration, 6);
  job->project = project;
  job->app = app;
  job->done = [project_path, done = std::move(done)](Outcome o) {
    export_journal().assembled(project_path, o.ok);
    done(std::move(o));
  };

  // Frames to a silent H.264 video.
  const std::vector<std::string> first = {
      "-y",      "-framerate", decimal(fps), "-i",      frame_pattern(platform::lossy_utf8(job->frames_dir.native())),
      "-c:v",    "libx264",    "-preset",    "fast",    "-crf",
      "18",      "-pix_fmt",   "yuv420p",    "-vf",     "scale=" + decimal(width) + ":" + decimal(height),
      job->video_text};
  platform::run_awaited_async("ffmpeg", first, {}, [job](platform::LinesResult r1) {
    if (!r1.started) return job->done(Outcome::error("FFmpeg (frames→video) falhou: " + r1.start_error));
    if (!r1.success())
      return job->done(
          Outcome::error("FFmpeg (frames→video) erro: " + ffmpeg_failure_text(platform::lossy_utf8(r1.err_text()))));

    // The silent video and the mix (when there is one) to the target. A
    // pipe or device in the mix's place would hold ffmpeg forever.
    if (platform::is_special_file(job->mix))
      return job->done(Outcome::error("FFmpeg (mux final) erro: " + job->mix_text + ": not a regular file"));
    const bool has_mix = platform::exists(job->mix);
    // The file is made under a temporary name beside the target and put in
    // its place only once ffmpeg has finished it: a run that fails or is
    // killed never leaves a cut file under the name the user chose (a killed
    // run's file goes with the folder's stale temporary files).
    const fs::path target(job->target);
    platform::remove_stale_temp_files(target.parent_path().native());
    job->partial = (target.parent_path() / platform::temp_file_name(".part.mp4")).native();
    // Recorded before ffmpeg makes it: a kill from here on leaves its name
    // in the journal.
    if (!export_journal().assembling(job->project.native(), job->partial))
      return job->done(Outcome::error(kExportAbandoned));
    std::vector<std::string> second;
    if (has_mix) {
      second = {"-y",   "-i",  job->video_text, "-i",   job->mix_text, "-c:v",    "copy",
                "-c:a", "aac", "-b:a",          "192k", "-t",          job->cut, job->partial};
    } else {
      second = {"-y", "-i", job->video_text, "-c", "copy", job->partial};
    }
    platform::run_awaited_async("ffmpeg", second, {}, [job](platform::LinesResult r2) {
      if (!r2.started) return job->done(Outcome::error("FFmpeg (mux final) falhou: " + r2.start_error));
      if (!r2.success()) {
        ::unlink(job->partial.c_str());
        return job->done(
            Outcome::error("FFmpeg (mux final) erro: " + ffmpeg_failure_text(platform::lossy_utf8(r2.err_text()))));
      }
      if (::rename(job->partial.c_str(), job->target.c_str()) != 0) {
        const int err = errno;
        ::unlink(job->partial.c_str());
        return job->done(Outcome::error("FFmpeg (mux final) erro: " + job->target + ": " + platform::os_error_text(err)));
      }

      // Clean-up; a failure here does not fail the export.
      remove_intermediates(job->project);

      if (job->app != nullptr) job->app->emit("export-progress", "100");
      job->done(Outcome::null());
    });
  });
}

}  // namespace rm::media
