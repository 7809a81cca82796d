// The screenshot format: checksums against known values, and a round trip through
// several stored blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/png.h"

namespace rl::app {
namespace {

// Tests the PNG writer by feeding its output to the reader and comparing pixels, after checking
// the two checksums on their own. Images go in as RGBA rows with a pitch in bytes and come back as
// packed RGB, so the alpha byte is lost on the way. Damage must give a failure with a reason and
// not a picture.
const uint8_t* bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// The CRC of "IEND" with no data is the same value that closes a PNG, seen again as the last four
// bytes in the round trip. Adler-32 of nothing is 1 because its first sum starts at 1.
TEST(Png, ChecksumsMatchTheirStandardValues) {
  EXPECT_EQ(crc32(bytes("IEND"), 4), 0xAE426082u);
  EXPECT_EQ(crc32(bytes("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(adler32(bytes("Wikipedia"), 9), 0x11E60398u);
  EXPECT_EQ(adler32(bytes(""), 0), 1u);
}

// Makes neighbouring pixels differ in both directions, so swapped axes or shifted rows show up.
// Values wrap at 256: x = 299 stores 43 in the red byte.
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

TEST(Png, RoundTripKeepsEveryPixelAcrossManyBlocks) {
  // 300 × 200 × 3 bytes is over 65535, so the data spans several stored blocks.
  const int w = 300, h = 200;
  const std::vector<uint8_t> rgba = gradient(w, h);
  const std::vector<uint8_t> png = encodePng(w, h, rgba.data(), w * 4);
  std::string error;
  const auto image = decodePng(png, &error);
  ASSERT_TRUE(image) << error;
  ASSERT_EQ(image->width, w);
  ASSERT_EQ(image->height, h);
  for (int i = 0; i < w * h; ++i) {
    ASSERT_EQ(image->rgb[static_cast<size_t>(i * 3)], rgba[static_cast<size_t>(i * 4)]) << i;
    ASSERT_EQ(image->rgb[static_cast<size_t>(i * 3 + 1)], rgba[static_cast<size_t>(i * 4 + 1)]) << i;
    ASSERT_EQ(image->rgb[static_cast<size_t>(i * 3 + 2)], rgba[static_cast<size_t>(i * 4 + 2)]) << i;
  }
  // Ends with the standard end chunk.
  const uint8_t end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  ASSERT_GE(png.size(), 12u);
  EXPECT_EQ(std::memcmp(png.data() + png.size() - 12, end, 12), 0);
}

TEST(Png, RowsWithPaddingAreReadByPitch) {
  const int w = 3, h = 2, pitch = 20;
  std::vector<uint8_t> rgba(static_cast<size_t>(pitch * h), 0xEE);
  // The second row starts at byte 20, not at 3 × 4 = 12. In the packed result it starts at 3 × 3 =
  // 9, the index checked below; a reader that ignored the pitch would find 0xEE there.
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
  // The signature takes 8 bytes and the header chunk 25, so a cut at 40 leaves 7 bytes of the next
  // chunk, not even its full length and type.
  EXPECT_FALSE(decodePng(std::vector<uint8_t>(good.begin(), good.begin() + 40), &error));
  EXPECT_FALSE(decodePng({'n', 'o', 't'}, &error));
  EXPECT_EQ(error, "not a PNG file");
}

}  // namespace
}  // namespace rl::app
