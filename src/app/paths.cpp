#include "app/paths.h"

namespace rl::app {

std::filesystem::path findAssetDir(const std::string& fromEnvironment, const std::filesystem::path& executableDir,
                                   const std::filesystem::path& compiledIn) {
  std::error_code ec;
  if (!fromEnvironment.empty() && std::filesystem::is_directory(fromEnvironment, ec)) return fromEnvironment;
  if (!executableDir.empty()) {
    const std::filesystem::path beside = executableDir / "assets";
    if (std::filesystem::is_directory(beside, ec)) return beside;
  }
  return compiledIn;
}

std::filesystem::path executableDirectory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace rl::app
