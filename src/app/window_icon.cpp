#include "app/window_icon.h"

#include <vector>

#include "platform/input_file.h"

namespace rl::app {
namespace {

constexpr size_t kLargestIconBytes = size_t{1} << 20;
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
  // The capped reader: a FIFO or a device put in the file's place between a check
  // and the read is refused too, never read.
  const InputFile in = readInputFile(file, kLargestIconBytes);
  if (!in.ok()) {
    if (error) *error = in.missing ? file.string() + ": not found" : in.error;
    return std::nullopt;
  }
  const std::vector<uint8_t> bytes(in.text.begin(), in.text.end());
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
