// The image-header reader: width and height of a JPEG, PNG, BMP or WebP file
// from its header, the format chosen by the file's extension.
//
// A small parser of our own rather than gdk-pixbuf (which the module links):
// the installed gdk-pixbuf has no WebP loader (gdk_pixbuf_get_file_info
// answers nothing for .webp files), it picks the format from the file's
// content instead of its extension, and it refuses sizes of zero that a
// header may hold and that are answered as they stand.
#pragma once

#include <cstdint>
#include <string>

namespace rm::media {

enum class ImageFormat { Jpeg, Png, Bmp, Webp };

struct ImageSize {
  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::string error;  // the description when !ok
};

// Reads the size of the image at `path` in the given format. Errors: the
// operating system's text when the file cannot be opened or read, or a
// description of what is wrong with the header.
ImageSize read_image_size(const std::string& path, ImageFormat format);

}  // namespace rm::media
