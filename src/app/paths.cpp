#include "app/paths.h"

#include <SDL.h>

namespace rl::app {

std::filesystem::path findAssetDir(const std::string& fromEnvironment,
                                   const std::filesystem::path& executableDir,
                                   const std::filesystem::path& compiledIn) {
  std::error_code ec;
  if (!fromEnvironment.empty() && std::filesystem::is_directory(fromEnvironment, ec))
    return fromEnvironment;
  if (!executableDir.empty()) {
    std::filesystem::path beside = executableDir / "assets";
    if (std::filesystem::is_directory(beside, ec)) return beside;
  }
  return compiledIn;
}

std::filesystem::path executableDirectory() {
  char* base = SDL_GetBasePath();  // ends with a separator; null when the system cannot tell
  if (!base) return {};
  std::filesystem::path dir = std::filesystem::path(base).parent_path();
  SDL_free(base);
  return dir;
}

}  // namespace rl::app
