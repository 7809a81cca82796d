// The window's icon: the shipped file read with its transparency, and files that
// cannot be an icon refused with their name and the reason.
#include "app/window_icon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace rl::app {
namespace {

namespace fs = std::filesystem;

TEST(WindowIcon, TheShippedIconIsReadWithItsTransparentCorners) {
  const fs::path file = windowIconFile(fs::path(RIDGELINE_SOURCE_DIR) / "assets");
  std::string error;
  // The result is dereferenced from here on, so a failed read ends the test and prints the
  // reader's reason.
  const auto icon = readIconFile(file, &error);
  ASSERT_TRUE(icon) << error;
  EXPECT_EQ(icon->width, 64);
  EXPECT_EQ(icon->height, 64);
  ASSERT_EQ(icon->channels, 4);
  ASSERT_EQ(icon->rgb.size(), 64u * 64u * 4u);
  const auto alpha = [&](int x, int y) {
    // Pixels lie row by row, four bytes each with alpha last: (63, 63) is pixel 4095, its alpha at
    // byte 16383, the last of 16384.
    return icon->rgb[static_cast<size_t>(y * 64 + x) * 4 + 3];
  };
  EXPECT_EQ(alpha(0, 0), 0) << "a rounded corner";
  EXPECT_EQ(alpha(63, 63), 0) << "a rounded corner";
  EXPECT_EQ(alpha(32, 32), 255) << "the middle";
}

TEST(WindowIcon, FilesThatCannotBeAnIconAreRefusedByName) {
  const TempDir temp("icon");
  const fs::path& dir = temp.path();
  fs::create_directories(dir / "folder.png");
  std::ofstream(dir / "text.png") << "not a picture";
  // One byte over the limit, 1048577 in all. The content is no PNG either, so the expected message
  // also shows that size is reported ahead of format.
  std::ofstream(dir / "huge.png", std::ios::binary) << std::string((1 << 20) + 1, 'x');
  // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so the
  // refusal must happen without such a wait.
  ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);  // read through the capped reader
  struct Case {
    fs::path file;
    std::string says;
  };
  const Case cases[] = {{dir / "missing.png", "not found"},
                        {dir / "folder.png", "not a file"},
                        {dir / "text.png", "not a PNG"},
                        {dir / "huge.png", "larger than 1 MiB"},
                        {dir / "fifo.png", "is not a regular file"},
                        {"/dev/zero", "is not a regular file"}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(readIconFile(c.file, &error)) << c.file;
    // Searching backwards from position 0 can match only at the very start, so the message must
    // begin with the file's path.
    EXPECT_EQ(error.rfind(c.file.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace rl::app
