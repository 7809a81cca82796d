// The screenshot format: the chunk checksum against known values, a round trip, real
// compression, a PNG made elsewhere, and damaged files.
#include "app/render/png.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace rl::app {
namespace {

// Tests PNG encoding, decoding and file writing together: pixels made here are encoded, decoded
// again and compared, and files written to disk must hold the same bytes that encodePng returns.
// RGBA rows with a pitch go in and packed RGB comes out. One picture is given as literal bytes, so
// that the reader is also tested on input the writer did not make. Failures are judged by the
// returned value and by the text left in the error string.
const uint8_t* bytes(const char* s) {
  return reinterpret_cast<const uint8_t*>(s);
}

// CRC-32 of no bytes is 0, because the all-ones start value and the final inversion cancel out.
TEST(Png, ChecksumsMatchTheirStandardValues) {
  EXPECT_EQ(crc32(bytes("IEND"), 4), 0xAE426082u);
  EXPECT_EQ(crc32(bytes("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(crc32(bytes(""), 0), 0u);
}

// Gives each pixel a value that depends on its column and row, so a shifted row or swapped channel
// is noticed. The alpha byte is 17 throughout and has no place in the decoded RGB.
std::vector<uint8_t> gradient(int w, int h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[static_cast<size_t>((y * w + x) * 4)];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x ^ y);
      p[3] = 17;  // dropped
    }
  return rgba;
}

TEST(Png, RoundTripKeepsEveryPixel) {
  const int w = 300, h = 200;
  const std::vector<uint8_t> rgba = gradient(w, h);
  const std::vector<uint8_t> png = encodePng(w, h, rgba.data(), w * 4);
  std::string error;
  const auto image = decodePng(png, &error);
  ASSERT_TRUE(image) << error;
  ASSERT_EQ(image->width, w);
  ASSERT_EQ(image->height, h);
  for (int i = 0; i < w * h; ++i) {
    // Source pixels are 4 bytes apart and decoded ones 3, so pixel i is compared at i × 4 and i ×
    // 3. ASSERT stops at the first mismatch instead of printing up to 60000 of them.
    ASSERT_EQ(image->rgb[static_cast<size_t>(i * 3)], rgba[static_cast<size_t>(i * 4)]) << i;
    ASSERT_EQ(image->rgb[static_cast<size_t>(i * 3 + 1)], rgba[static_cast<size_t>(i * 4 + 1)])
        << i;
    ASSERT_EQ(image->rgb[static_cast<size_t>(i * 3 + 2)], rgba[static_cast<size_t>(i * 4 + 2)])
        << i;
  }
  // Ends with the standard end chunk.
  const uint8_t end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  ASSERT_GE(png.size(), 12u);
  EXPECT_EQ(std::memcmp(png.data() + png.size() - 12, end, 12), 0);
}

TEST(Png, AScreenshotIsCompressed) {
  // A frame of the game: flat sky over flat ground, as most screenshots are.
  const int w = 1280, h = 720;
  std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4));
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // Half of the bytes is 1280 × 360 × 4, so the change from sky to ground falls exactly between
    // two rows.
    const bool sky = i < rgba.size() / 2;
    rgba[i] = sky ? 120 : 90;
    rgba[i + 1] = sky ? 180 : 70;
    rgba[i + 2] = sky ? 230 : 40;
  }
  const std::vector<uint8_t> png = encodePng(w, h, rgba.data(), w * 4);
  // The raw RGB size is 2,764,800 bytes, so the file has to stay below 55,296. Stored blocks would
  // be larger than the raw data and fail at once.
  EXPECT_LT(png.size(), static_cast<size_t>(w * h * 3) / 50) << "stored, not compressed";
  const auto image = decodePng(png, nullptr);
  ASSERT_TRUE(image);
  // The first byte is the sky's red and the last one the ground's blue, which shows that the data
  // was restored up to its end.
  EXPECT_EQ(image->rgb[0], 120);
  EXPECT_EQ(image->rgb.back(), 40);
}

TEST(Png, APngMadeElsewhereIsRead) {
  // 3 × 2, palette colours, a text chunk, the second row stored with the "up" filter.
  const std::vector<uint8_t> png = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
      0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x03, 0x00, 0x00, 0x00, 0xaa,
      0xaa, 0x96, 0x28, 0x00, 0x00, 0x00, 0x0c, 0x50, 0x4c, 0x54, 0x45, 0xff, 0x00, 0x00, 0x00,
      0xff, 0x00, 0x00, 0x00, 0xff, 0x0a, 0x14, 0x1e, 0x22, 0x88, 0x29, 0x04, 0x00, 0x00, 0x00,
      0x16, 0x74, 0x45, 0x58, 0x74, 0x43, 0x6f, 0x6d, 0x6d, 0x65, 0x6e, 0x74, 0x00, 0x6d, 0x61,
      0x64, 0x65, 0x20, 0x65, 0x6c, 0x73, 0x65, 0x77, 0x68, 0x65, 0x72, 0x65, 0x4d, 0xb6, 0xd1,
      0xa6, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x60, 0x60, 0x64,
      0x62, 0x62, 0x66, 0x60, 0x00, 0x00, 0x00, 0x29, 0x00, 0x09, 0x43, 0xb0, 0xcb, 0xc8, 0x00,
      0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  std::string error;
  const auto image = decodePng(png, &error);
  ASSERT_TRUE(image) << error;
  ASSERT_EQ(image->width, 3);
  ASSERT_EQ(image->height, 2);
  // Six pixels of three bytes each, in row order. The reader must have turned palette entries into
  // RGB, since the caller gets the same layout for any colour type.
  const std::vector<uint8_t> want = {255, 0,  0,  0, 255, 0, 0, 0, 255,
                                     10,  20, 30, 0, 255, 0, 0, 0, 255};
  EXPECT_EQ(image->rgb, want);
}

TEST(Png, RowsWithPaddingAreReadByPitch) {
  const int w = 3, h = 2, pitch = 20;
  std::vector<uint8_t> rgba(static_cast<size_t>(pitch * h), 0xEE);
  // Byte 20 is where the second row begins with this pitch. A tightly packed row would end at byte
  // 12, which holds 0xEE, so the 1 expected at rgb[9] (row 1 × 3 pixels × 3 bytes) proves that the
  // pitch was used.
  rgba[pitch + 0] = 1;  // first pixel of the second row
  const auto image = decodePng(encodePng(w, h, rgba.data(), pitch), nullptr);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgb[9], 1);
  EXPECT_EQ(image->rgb[0], 0xEE);
}

TEST(Png, DamagedFilesAreRefusedWithAReason) {
  const std::vector<uint8_t> rgba = gradient(16, 16);
  const std::vector<uint8_t> good = encodePng(16, 16, rgba.data(), 16 * 4);
  std::string error;
  std::vector<uint8_t> flipped = good;
  flipped[good.size() / 2] ^= 0x40;  // inside the pixel data
  EXPECT_FALSE(decodePng(flipped, &error));
  EXPECT_NE(error.find("checksum"), std::string::npos) << error;
  // 40 bytes cover the signature (8) and the header chunk (25), plus 7 bytes of the chunk that
  // follows.
  EXPECT_FALSE(decodePng(std::vector<uint8_t>(good.begin(), good.begin() + 40), &error));
  // The end chunk is 12 bytes: length, type and checksum, with no data. Taking off just that
  // leaves the pixel data whole, and the file must still be refused as incomplete.
  EXPECT_FALSE(decodePng(std::vector<uint8_t>(good.begin(), good.end() - 12), &error));
  EXPECT_NE(error.find("cut short"), std::string::npos) << error;
  EXPECT_FALSE(decodePng({'n', 'o', 't'}, &error));
  EXPECT_EQ(error, "not a PNG file");
  // Read from a path through the capped reader: a device is refused, never read.
  EXPECT_FALSE(readPngFile("/dev/zero", &error));
  EXPECT_EQ(error.rfind("/dev/zero: is not a regular file", 0), 0u) << error;
}

// Reads the raw bytes, without skipping whitespace as a formatted read would. A file that cannot
// be opened gives an empty vector, so the comparison with the expected picture fails plainly.
std::vector<uint8_t> fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The screenshot's path may name a link, a FIFO or a folder: a link keeps being a
// link to the new picture, a FIFO gets the picture and stays a FIFO, a folder is
// refused and left alone.
TEST(Png, ScreenshotOntoALinkOrAFifoKeepsItWhatItIs) {
  namespace fs = std::filesystem;
  const TempDir temp("png_targets");
  const fs::path& dir = temp.path();
  const std::vector<uint8_t> rgba = gradient(8, 8);
  const std::vector<uint8_t> png = encodePng(8, 8, rgba.data(), 8 * 4);
  std::string error;

  // The first pass links to a file that holds "old", which must be replaced; the second links to a
  // name that does not exist yet, so the write has to create it at the far end of the link.
  for (const bool dangling : {false, true}) {
    const fs::path picture = dir / (dangling ? "new.png" : "old.png");
    if (!dangling) std::ofstream(picture) << "old";
    const fs::path link = dir / (dangling ? "dangling.png" : "link.png");
    // The link stores a bare file name, which is resolved against the folder of the link. A writer
    // that follows it by hand must not resolve it against the working directory.
    fs::create_symlink(picture.filename(), link);
    ASSERT_TRUE(writePngFile(link.string(), 8, 8, rgba.data(), 8 * 4, &error)) << error;
    EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(fileBytes(picture), png) << picture;
  }

  const fs::path fifo = dir / "shot.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reading end has to be open before the picture is written, since opening a FIFO for writing
  // normally waits for a reader. O_NONBLOCK lets this open return although there is no writer yet.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Nothing reads until writePngFile has returned, all on one thread. A picture larger than the
  // FIFO's buffer would leave the writer waiting for ever.
  ASSERT_LT(png.size(), 65536u) << "fits in the FIFO's buffer";
  ASSERT_TRUE(writePngFile(fifo.string(), 8, 8, rgba.data(), 8 * 4, &error)) << error;
  // Room for 16 bytes more than expected, so that extra output shows up as a longer result instead
  // of being cut off unseen.
  std::vector<uint8_t> got(png.size() + 16);
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  ASSERT_GE(n, 0);
  got.resize(static_cast<size_t>(n));
  EXPECT_EQ(got, png);
  EXPECT_TRUE(fs::is_fifo(fifo));

  const fs::path folder = dir / "folder.png";
  fs::create_directory(folder);
  EXPECT_FALSE(writePngFile(folder.string(), 8, 8, rgba.data(), 8 * 4, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace rl::app
