/*
 * Turns pixel rows into PNG bytes and back, and moves those bytes to and from disk. Writing runs
 * from encoding in memory to resolving the destination, and only then touches the file. Reading
 * loads the whole file, walks its chunks to verify them, and hands it to the image library only if
 * the walk succeeds. Failures come back as false, an empty vector or an empty optional, and the
 * reason goes through an error pointer that may be null.
 */
#include "app/render/png.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

// The image libraries, compiled into this file only (their functions stay private to it).
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image.h>
#include <stb_image_write.h>

#include "platform/input_file.h"

namespace rl::app {
namespace {

// Far past any screenshot a test reads back; a larger file is refused unread.
constexpr size_t kMaxPngBytes = size_t{256} * 1024 * 1024;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Built on the first call and shared after that. Each entry is the effect of shifting one byte
// through the reflected polynomial: for n = 128, seven plain shifts leave 1 and the eighth gives
// 0xEDB88320.
const std::array<uint32_t, 256>& crcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// Most significant byte first, so 00 00 01 02 reads as 258. Each byte is widened before its shift,
// because a promoted signed int could overflow at 24 bits. The caller guarantees four readable
// bytes.
uint32_t getU32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

// The inversions on entry and exit cancel between calls, so passing an earlier result as `crc`
// continues that checksum over the next block. With size 0 the result is `crc` itself.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
  const auto& table = crcTable();
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> encodePng(int width, int height, const uint8_t* rgba, int pitch) {
  // RGB rows packed tight, then compressed by the image writer library.
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(height) * 3 * static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    // Widened before multiplying, so the offset of a late row in a large image does not overflow
    // int.
    const uint8_t* row = rgba + static_cast<ptrdiff_t>(y) * pitch;
    for (ptrdiff_t x = 0; x < width; ++x) rgb.insert(rgb.end(), row + 4 * x, row + 4 * x + 3);
  }
  std::vector<uint8_t> png;
  // Captures nothing, so it converts to the plain function pointer the library takes; the output
  // vector arrives through `context`.
  auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
  };
  // Zero means failure, and clearing drops anything already appended, so the caller sees an empty
  // result and not a partial file.
  if (stbi_write_png_to_func(append, &png, width, height, 3, rgb.data(), width * 3) == 0)
    png.clear();
  return png;
}

bool writePngFile(const std::string& path, int width, int height, const uint8_t* rgba, int pitch,
                  std::string* error) {
  namespace fs = std::filesystem;
  const std::vector<uint8_t> png = encodePng(width, height, rgba, pitch);
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot write " + path + ": " + why;
    return false;
  };
  std::error_code ec;
  fs::path target = path;
  // A link is followed: the file it names is replaced and the link stays a link.
  for (int hops = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
    const fs::path to = fs::read_symlink(target, ec);
    // Up to 40 links are followed; one more is refused, which also ends a loop of links. In that
    // case `ec` is clear and the message carries no system reason.
    if (ec || hops == 40)
      return fail("cannot follow the link" + (ec ? ": " + ec.message() : std::string()));
    // A relative link counts from the folder holding the link: shots/last.png naming a.png leads
    // to shots/a.png.
    target = to.is_absolute() ? to : target.parent_path() / to;
  }
  const fs::file_status status = fs::status(target, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    // A device or FIFO (/dev/stdout, a pipe) takes the bytes; it is never replaced.
    if (!fs::is_character_file(status) && !fs::is_fifo(status))
      return fail("it is not a regular file");
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    size_t done = 0;
    while (done < png.size()) {
      // A pipe may accept only part of the data, so `done` advances by what was taken and the rest
      // is offered again.
      const ssize_t n = ::write(fd, png.data() + done, png.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Copied before close, which may overwrite errno.
        const std::string why = std::strerror(errno);
        ::close(fd);
        return fail(why);
      }
      done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return fail(std::strerror(errno));
    return true;
  }
  // Beside the resolved target, so the rename stays within one folder.
  const std::string temp = target.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail(std::strerror(errno));
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Flushing brings out errors of still buffered bytes while the old target is untouched.
    if (!out.flush()) {
      const std::string why = std::strerror(errno);
      out.close();
      std::remove(temp.c_str());
      return fail(why);
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    std::remove(temp.c_str());
    return fail(ec.message());
  }
  return true;
}

std::optional<RgbImage> decodePng(const std::vector<uint8_t>& bytes, std::string* error,
                                  bool withAlpha) {
  auto fail = [&](const std::string& why) -> std::optional<RgbImage> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0)
    return fail("not a PNG file");
  // The image library skips chunk checksums: a damaged file is caught here instead.
  bool sawEnd = false;
  for (size_t at = 8; !sawEnd;) {
    // A chunk takes at least 12 bytes: length, type and checksum, four each. Passing this also
    // keeps the subtraction below from wrapping.
    if (at + 12 > bytes.size()) return fail("file cut short before its end chunk");
    const uint32_t length = getU32(&bytes[at]);
    if (length > bytes.size() - at - 12) return fail("chunk runs past the end of the file");
    const uint8_t* type = &bytes[at + 4];
    // The checksum covers the type and the data, not the length field.
    if (crc32(type, 4 + length) != getU32(type + 4 + length))
      return fail("chunk checksum mismatch");
    sawEnd = std::memcmp(type, "IEND", 4) == 0;
    // With a 13-byte first chunk, `at` goes from 8 to 33.
    at += 12 + length;
  }
  // The library takes the size as an int, so this must precede the cast.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return fail("file too large");
  int w = 0, h = 0, channels = 0;
  const int want = withAlpha ? 4 : 3;
  stbi_uc* pixels =
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, want);
  if (!pixels) return fail(std::string("cannot decode the image (") + stbi_failure_reason() + ")");
  RgbImage image;
  image.width = w;
  image.height = h;
  image.channels = want;
  image.rgb.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * want);
  stbi_image_free(pixels);
  return image;
}

std::optional<RgbImage> readPngFile(const std::string& path, std::string* error) {
  // The capped reader: a device or FIFO named here is refused, never read.
  const InputFile in = readInputFile(path, kMaxPngBytes);
  if (!in.ok()) {
    if (error) *error = in.error;
    return std::nullopt;
  }
  // Converting each char to uint8_t keeps its bit pattern, even where char is signed.
  const std::vector<uint8_t> bytes(in.text.begin(), in.text.end());
  std::string why;
  auto image = decodePng(bytes, &why);
  if (!image && error) *error = path + ": " + why;
  return image;
}

}  // namespace rl::app
