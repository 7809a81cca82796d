// The window's icon, from the game's own icon files (assets/icons/).
#pragma once

#include <SDL.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/render/png.h"

namespace rl::app {

// The icon file the window shows: the 64-pixel one, the size task bars and window
// switchers scale from.
std::filesystem::path windowIconFile(const std::filesystem::path& assetDir);

// The icon as RGBA; none, with the file and the reason, for a file that is not a
// regular file, is larger than 1 MiB, is not a PNG or is larger than 1024 pixels a side.
std::optional<RgbImage> readIconFile(const std::filesystem::path& file, std::string* error);

// Reads `file` and makes it the window's icon; false, with the reason, when it cannot.
bool setWindowIconFrom(SDL_Window* window, const std::filesystem::path& file, std::string* error);

}  // namespace rl::app
