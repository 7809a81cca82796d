// Where the program finds its assets (levels/, bikes/, config/).
#pragma once

#include <filesystem>
#include <string>

namespace rl::app {

// The first that is a directory: `fromEnvironment` (RIDGELINE_ASSETS; empty counts
// as unset), the folder "assets" beside the executable, `installed` taken from the
// executable's folder (an install: bin/ridgeline finds ../share/ridgeline), then
// `compiledIn` (the source tree's assets/, fixed at build time). `compiledIn` when
// none is.
std::filesystem::path findAssetDir(const std::string& fromEnvironment,
                                   const std::filesystem::path& executableDir,
                                   const std::filesystem::path& installed,
                                   const std::filesystem::path& compiledIn);

// findAssetDir for this program: RIDGELINE_ASSETS, beside it, its install, its source.
std::filesystem::path programAssetDir();

// The running executable's directory (SDL_GetBasePath, on every system SDL runs on);
// empty if unknown.
std::filesystem::path executableDirectory();

}  // namespace rl::app
