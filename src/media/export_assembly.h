// The frame-by-frame export: the page hands over PNG frames and a WAV mix,
// stored as intermediates in the project folder, then one call turns them into
// the target MP4 with two ffmpeg runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "main/registry.h"

namespace rm::media {

// Names of the intermediates inside the project folder.
inline constexpr const char* kExportFramesDir = "export_frames";
inline constexpr const char* kExportAudioMix = "export_audio_mix.wav";
inline constexpr const char* kExportVideoOnly = "export_video_only.mp4";

// "000000.png" … "999999.png", then "1000000.png".
std::string frame_file_name(uint32_t frame_index);

// The Base64 text of a payload: what follows the last comma, or all of it.
std::string_view payload_text(std::string_view arg);

// The image-sequence input of the first ffmpeg run: the frames folder with
// every "%" doubled (read literally by ffmpeg), then "/%06d.png".
std::string frame_pattern(const std::string& frames_dir);

// The bodies. Each answers JSON null or the error text.
Outcome save_export_frame(const std::string& project_path, uint32_t frame_index,
                          const std::string& png_base64);
Outcome save_export_audio(const std::string& project_path, const std::string& wav_base64);

// Whether the export's target file can be written, asked before the first
// frame is rendered: an existing file must open for writing (it is left as
// it is), a missing one must be creatable (it is created and removed again).
// JSON null, or "Cannot write the export file {path}: {os message}".
Outcome check_export_target(const std::string& target_path);

// The page's export of the project ended without its target (failed or
// stopped): what it made goes at once (ExportJournal::discard). JSON null.
Outcome discard_export(const std::string& project_path);

// Starts the assembly and returns at once: the two ffmpeg runs are awaited on
// the process runner's threads, holding no worker. `done` is called exactly
// once, from one of those threads (or at once when nothing could start).
void assemble_exported_video(const std::string& project_path, const std::string& target_path,
                             uint32_t fps, double duration, uint32_t width, uint32_t height,
                             AppHandle* app, std::function<void(Outcome)> done);

}  // namespace rm::media
