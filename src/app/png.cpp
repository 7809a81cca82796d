/*
 * Turns RGBA pixels into an uncompressed RGB PNG and reads that same narrow kind back. encodePng
 * builds the whole file in memory before writePngFile touches the disk; readPngFile loads a file
 * whole and hands it to decodePng. Both directions share the CRC over each chunk and the Adler sum
 * over the scanlines. The decoder refuses compressed blocks, filtered rows and other pixel
 * formats, so a change to what the encoder emits needs a matching one there.
 */
#include "app/png.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace rl::app {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// A stored block gives its length in 16 bits, so longer data must be split.
constexpr size_t kStoredBlockMax = 65535;  // bytes of one stored deflate block

// Entry n is what eight single-bit CRC steps make of byte n, so crc32 can take a byte at a time;
// entry 128 is 0xEDB88320. Built once, on the first call.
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

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Each byte is widened before the shift; as a plain int, a high byte of 0x80 or more would reach
// the sign bit.
uint32_t getU32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The CRC covers the type and the data but not the length, hence the position noted after the
// length is written. An empty chunk takes 12 bytes.
void putChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  putU32(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putU32(out, crc32(out.data() + typeAt, 4 + data.size()));
}

}  // namespace

// The inversion at the start undoes the one at the end, so passing an earlier result as `crc`
// continues that sum over further bytes.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
  const auto& table = crcTable();
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Reducing at every step keeps both sums below 65521, so they cannot overflow and each fits its 16
// bits. The single byte 97 gives 0x00620062; no bytes give 1.
uint32_t adler32(const uint8_t* data, size_t size) {
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < size; ++i) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// `pitch` is the distance in bytes between row starts and may exceed 4 * width; alpha is dropped.
// A 2x1 image makes 7 raw bytes in one block.
std::vector<uint8_t> encodePng(int width, int height, const uint8_t* rgba, int pitch) {
  // Raw scanlines: a filter byte (0, none) then the row's RGB bytes.
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const uint8_t* row = rgba + static_cast<ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x) raw.insert(raw.end(), row + 4 * x, row + 4 * x + 3);
  }

  // zlib stream of stored blocks.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  // 70000 raw bytes make a block of 65535 flagged 0, then one of 4465 flagged 1. Testing at the
  // end gives even empty data its final block.
  do {
    const size_t n = std::min(kStoredBlockMax, raw.size() - at);
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    // The length is repeated with its bits inverted: 7 is stored as 07 00 F8 FF.
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at),
             raw.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  putU32(z, adler32(raw.data(), raw.size()));

  std::vector<uint8_t> png(std::begin(kSignature), std::end(kSignature));
  std::vector<uint8_t> header;
  putU32(header, static_cast<uint32_t>(width));
  putU32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit, RGB, deflate, no filter set, no interlace
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", z);
  putChunk(png, "IEND", {});
  return png;
}

// A regular or new file is written under a temporary name and renamed into place, so a failed
// write leaves the old picture whole. `error` may be null.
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
    // Up to 40 links are followed, which ends a circular chain.
    if (ec || hops == 40)
      return fail("cannot follow the link" + (ec ? ": " + ec.message() : std::string()));
    // A relative link counts from the folder holding the link, not from the working directory.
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
    // A pipe may take only part of the bytes per call, so writing resumes at `done`; a call
    // interrupted by a signal is repeated.
    while (done < png.size()) {
      const ssize_t n = ::write(fd, png.data() + done, png.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The reason is copied first because close may change errno.
        const std::string why = std::strerror(errno);
        ::close(fd);
        return fail(why);
      }
      done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return fail(std::strerror(errno));
    return true;
  }
  // Kept in the target's folder so that the rename stays on one file system.
  const std::string temp = target.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail(std::strerror(errno));
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Buffered bytes may fail only here, so this must be checked before the rename replaces the
    // old file.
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

std::optional<RgbImage> decodePng(const std::vector<uint8_t>& bytes, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<RgbImage> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0)
    return fail("not a PNG file");
  RgbImage image;
  std::vector<uint8_t> z;
  bool sawHeader = false, sawEnd = false;
  size_t at = 8;
  while (at + 12 <= bytes.size() && !sawEnd) {
    const uint32_t length = getU32(&bytes[at]);
    // The loop condition guarantees 12 bytes for length, type and CRC, so this subtraction cannot
    // wrap, and a huge length cannot overflow a sum.
    if (length > bytes.size() - at - 12) return fail("chunk runs past the end of the file");
    const uint8_t* type = &bytes[at + 4];
    const uint8_t* data = type + 4;
    if (crc32(type, 4 + length) != getU32(data + length)) return fail("chunk checksum mismatch");
    const std::string name(reinterpret_cast<const char*>(type), 4);
    if (name == "IHDR") {
      if (length != 13) return fail("bad header chunk");
      image.width = static_cast<int>(getU32(data));
      image.height = static_cast<int>(getU32(data + 4));
      if (data[8] != 8 || data[9] != 2 || data[12] != 0)
        return fail("only 8-bit RGB without interlace is read");
      // A size of 2^31 or more turns negative in the casts above and is refused here too.
      if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535)
        return fail("bad image size");
      sawHeader = true;
    } else if (name == "IDAT") {
      // The stream may be split across chunks at any byte, so the pieces are joined before any
      // block is parsed.
      z.insert(z.end(), data, data + length);
    } else if (name == "IEND") {
      sawEnd = true;
    }
    at += 12 + length;
  }
  if (!sawHeader || !sawEnd) return fail("missing header or end chunk");
  if (z.size() < 6 || (z[0] & 0x0F) != 8) return fail("not a deflate stream");

  std::vector<uint8_t> raw;
  size_t p = 2;
  for (bool last = false; !last;) {
    if (p + 5 > z.size()) return fail("deflate stream cut short");
    // Bits 1 and 2 hold the block type, 0 for stored. Stored data ends on a byte boundary, so the
    // next block's header starts at a whole byte.
    if ((z[p] & 0x06) != 0) return fail("only stored deflate blocks are read");
    last = z[p] & 1;
    const size_t n = z[p + 1] | (size_t{z[p + 2]} << 8);
    const size_t nn = z[p + 3] | (size_t{z[p + 4]} << 8);
    if ((n ^ nn) != 0xFFFF) return fail("bad stored block length");
    p += 5;
    if (p + n > z.size()) return fail("deflate stream cut short");
    raw.insert(raw.end(), z.begin() + static_cast<ptrdiff_t>(p),
               z.begin() + static_cast<ptrdiff_t>(p + n));
    p += n;
  }
  if (p + 4 > z.size() || getU32(&z[p]) != adler32(raw.data(), raw.size()))
    return fail("data checksum mismatch");

  const size_t rowBytes = 1 + 3 * static_cast<size_t>(image.width);
  // This exact match keeps the row indexing below within `raw`.
  if (raw.size() != rowBytes * static_cast<size_t>(image.height))
    return fail("pixel data has the wrong size");
  image.rgb.reserve(3 * static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = &raw[rowBytes * static_cast<size_t>(y)];
    if (row[0] != 0) return fail("only unfiltered rows are read");
    image.rgb.insert(image.rgb.end(), row + 1, row + rowBytes);
  }
  return image;
}

std::optional<RgbImage> readPngFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // Decoding reports into a local string so that the path can be put before the reason.
  std::string why;
  auto image = decodePng(bytes, &why);
  if (!image && error) *error = path + ": " + why;
  return image;
}

}  // namespace rl::app
