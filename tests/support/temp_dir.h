// A fresh directory per test under GoogleTest's temporary folder, made with mkdtemp
// (so parallel test programs never share one), removed with everything in it when
// the object goes. Write permission is restored first, so a test that made a part
// read-only still cleans up. With keepOnFailure, a test that failed leaves the
// folder in place and names it, for a look at what the program wrote.
#pragma once

#include <filesystem>
#include <string>

namespace rl {

class TempDir {
 public:
  // `prefix` starts the folder's name, to tell the test that made it ('/' becomes '_').
  explicit TempDir(const std::string& prefix = "ridgeline", bool keepOnFailure = false);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const {
    return path_ / child;
  }

 private:
  std::filesystem::path path_;
  bool keepOnFailure_;
};

}  // namespace rl
