#include "app/window_icon.h"

#include <fstream>
#include <vector>

namespace rl::app {
namespace {

constexpr std::uintmax_t kLargestIconBytes = 1 << 20;
constexpr int kLargestIconSide = 1024;  // pixels

}  // namespace

std::filesystem::path windowIconFile(const std::filesystem::path& assetDir) {
  return assetDir / "icons" / "ridgeline-64.png";
}

std::optional<RgbImage> readIconFile(const std::filesystem::path& file, std::string* error) {
  const auto fail = [&](const std::string& why) -> std::optional<RgbImage> {
    if (error) *error = file.string() + ": " + why;
    return std::nullopt;
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return fail("not found, or not a file");
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return fail("cannot be read (" + ec.message() + ")");
  if (size > kLargestIconBytes) return fail("the file is larger than 1 MiB");
  // Never past the cap, even when the file grows meanwhile: one byte more tells.
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size) + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return fail("cannot be read");
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (bytes.size() > kLargestIconBytes) return fail("the file is larger than 1 MiB");
  std::string why;
  auto image = decodePng(bytes, &why, true);
  if (!image) return fail(why);
  if (image->width > kLargestIconSide || image->height > kLargestIconSide)
    return fail("larger than 1024 pixels a side");
  return image;
}

bool setWindowIconFrom(SDL_Window* window, const std::filesystem::path& file, std::string* error) {
  std::optional<RgbImage> icon = readIconFile(file, error);
  if (!icon) return false;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon->rgb.data(), icon->width, icon->height, 32, icon->width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    if (error) *error = file.string() + ": " + SDL_GetError();
    return false;
  }
  SDL_SetWindowIcon(window, surface);  // SDL keeps its own copy
  SDL_FreeSurface(surface);
  return true;
}

}  // namespace rl::app
