// PNG files for screenshots, on the stb image libraries: written as compressed 8-bit RGB;
// read from any PNG (grey, palette, alpha, 16-bit, interlaced) into 8-bit RGB. Tests use
// the reader to look at frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rl::app {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // row-major, top row first, `channels` bytes per pixel
  int channels = 3;          // 3: RGB; 4: RGBA (read with alpha)
};

// The PNG chunk checksum (CRC-32 of ISO 3309), which the reader checks on every chunk.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// `rgba` holds width × height pixels of 4 bytes (alpha is dropped), `pitch` bytes
// per row.
std::vector<uint8_t> encodePng(int width, int height, const uint8_t* rgba, int pitch);
// Writes atomically enough for a screenshot: a temporary file renamed into place.
// A symbolic link is followed (the file it names is replaced, the link stays); a
// character device or FIFO is written into, never replaced; any other file that is
// not a regular file (a folder, a socket) is refused.
bool writePngFile(const std::string& path, int width, int height, const uint8_t* rgba, int pitch,
                  std::string* error);

// None (with the reason) for a file that is not a PNG, is cut short, has a chunk whose
// checksum is wrong, or does not decode. `withAlpha`: 4 bytes a pixel, RGBA (opaque where
// the file has no alpha).
std::optional<RgbImage> decodePng(const std::vector<uint8_t>& bytes, std::string* error,
                                  bool withAlpha = false);
std::optional<RgbImage> readPngFile(const std::string& path, std::string* error);

}  // namespace rl::app
