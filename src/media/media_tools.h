// The media tools: probes (get_duration, get_asset_dimensions), frame and
// image grabs (get_video_frame, get_preview_frame, get_image_data) and derived
// media (generate_thumbnail, extract_audio, get_waveform_data). ffmpeg and
// ffprobe run by their bare names through the blocking child-process runner.
#pragma once

#include "main/registry.h"

namespace rm {

// Binds the eight media tool commands.
void register_media_tool_commands(Registry& r);

}  // namespace rm
