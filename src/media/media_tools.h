// The media tools: probes (get_duration, get_asset_dimensions), frame and
// image grabs (get_video_frame, get_preview_frame, get_image_data) and derived
// media (generate_thumbnail, extract_audio, get_waveform_data). ffmpeg and
// ffprobe run by their bare names through the blocking child-process runner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// there is no whole sample or no peak is asked for. Holds the peaks of at
// most max(min_blocks, 4 × samples) blocks of values: the stream is taken in
// pieces, and memory stays bounded however long it is. Up to that many values
// a block is one value and the peaks are exact; past it neighbouring blocks
// are merged two into one, and a chunk takes the blocks that begin in it, so
// that a chunk's edges may move by less than one block (for the 200 peaks
// the page asks for, under 1/2,600 of a chunk). The number of peaks is
// always exact.
class PeakReducer {
 public:
  static constexpr uint64_t kMinBlocks = uint64_t{1} << 20;  // 4 MiB of peaks
  explicit PeakReducer(uint64_t samples, uint64_t min_blocks = kMinBlocks);
  // Takes the next bytes of the stream, in pieces of any size.
  void feed(std::string_view bytes);
  // The peaks of the whole floats taken so far; 1 to 3 bytes left over are ignored.
  std::string finish() const;

 private:
  void add(const unsigned char* le_float);
  void halve();

  uint64_t samples_;
  uint64_t max_blocks_;
  uint64_t count_ = 0;     // whole floats taken
  uint64_t block_ = 1;     // floats per block
  uint64_t in_block_ = 0;  // floats in the last block so far (0: it is full)
  std::vector<float> blocks_;
  unsigned char carry_[4];
  size_t carried_ = 0;
};

std::string waveform_peaks(std::string_view f32le, uint64_t samples);

}  // namespace rm::media
