/*
 * Creates the folder in the constructor, and in the destructor either keeps it or deletes it.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace rl {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix, bool keepOnFailure) : keepOnFailure_(keepOnFailure) {
  std::string name = prefix + "_XXXXXX";
  for (char& c : name) {
    if (c == '/') c = '_';  // a parameterised test's name holds one
  }
  std::string pattern = (fs::path(testing::TempDir()) / name).string();
  // mkdtemp replaces the six X's in place, so path_ is taken from pattern afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  if (keepOnFailure_ && testing::Test::HasFailure()) {
    std::fprintf(stderr, "kept for a look: %s\n", path_.c_str());
    return;
  }
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto& e : fs::recursive_directory_iterator(path_, ec)) {
    // The iterator enters a folder only after this body has run, so its permissions are restored
    // by then.
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

}  // namespace rl
