// The media tools: probes (get_duration, get_asset_dimensions), frame and
// image grabs (get_video_frame, get_preview_frame, get_image_data) and derived
// media (generate_thumbnail, extract_audio, get_waveform_data). ffmpeg and
// ffprobe run by their bare names through the blocking child-process runner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "main/registry.h"

namespace rm::media {

Outcome get_duration(const std::string& path);
Outcome get_asset_dimensions(const std::string& path);
Outcome get_video_frame(const std::string& path, double time_ms);
Outcome get_preview_frame(const std::string& path, double time_ms, std::optional<uint32_t> width);
Outcome get_image_data(const std::string& path);
Outcome generate_thumbnail(const std::string& project, const std::string& file_name, double seconds);
Outcome extract_audio(const std::string& project, const std::string& file_name);
Outcome get_waveform_data(const std::string& path, uint64_t samples);

// The peaks of raw little-endian 32-bit float samples as a JSON array: the
// largest magnitude of each chunk of size/samples values (at least one), the
// last chunk shorter; a chunk whose peak is not finite is null. "[]" when
// there is no whole sample or no peak is asked for.
std::string waveform_peaks(std::string_view f32le, uint64_t samples);

}  // namespace rm::media
