/*
 * Picks the asset folder by testing candidates on disk in a fixed order, and finds the program's
 * own folder through SDL. programAssetDir gathers the environment variable, SDL's answer and the
 * build-time macros; findAssetDir chooses from its arguments alone. The last candidate is returned
 * untested, so the result may not exist.
 */
#include "app/paths.h"

#include <SDL.h>

#include <cstdlib>

#ifndef RIDGELINE_ASSET_DIR
#define RIDGELINE_ASSET_DIR "assets"
#endif
// The installed assets' folder relative to the installed program's (CMakeLists.txt).
#ifndef RIDGELINE_INSTALLED_ASSETS
#define RIDGELINE_INSTALLED_ASSETS "../share/ridgeline"
#endif

namespace rl::app {

std::filesystem::path findAssetDir(const std::string& fromEnvironment,
                                   const std::filesystem::path& executableDir,
                                   const std::filesystem::path& installed,
                                   const std::filesystem::path& compiledIn) {
  // Passing an error code makes a folder that cannot be examined count as absent instead of
  // throwing.
  std::error_code ec;
  if (!fromEnvironment.empty() && std::filesystem::is_directory(fromEnvironment, ec))
    return fromEnvironment;
  if (!executableDir.empty()) {
    std::filesystem::path beside = executableDir / "assets";
    if (std::filesystem::is_directory(beside, ec)) return beside;
    if (!installed.empty()) {
      // From /usr/bin, ../share/ridgeline gives /usr/share/ridgeline; the ".." is folded as text,
      // without following links.
      std::filesystem::path fromInstall = (executableDir / installed).lexically_normal();
      if (std::filesystem::is_directory(fromInstall, ec)) return fromInstall;
    }
  }
  return compiledIn;
}

std::filesystem::path programAssetDir() {
  const char* fromEnvironment = std::getenv("RIDGELINE_ASSETS");
  return findAssetDir(fromEnvironment ? fromEnvironment : "", executableDirectory(),
                      RIDGELINE_INSTALLED_ASSETS, RIDGELINE_ASSET_DIR);
}

std::filesystem::path executableDirectory() {
  char* base = SDL_GetBasePath();  // ends with a separator; null when the system cannot tell
  if (!base) return {};
  std::filesystem::path dir = std::filesystem::path(base).parent_path();
  SDL_free(base);
  return dir;
}

}  // namespace rl::app
