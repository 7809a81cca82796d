// Shared by the fuzz targets: a private scratch directory, writing an input to a
// file there, silent sound clips and a check that stops the run with a reason.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/log.h"
#include "sound/clips.h"
#include "support/silent_clips.h"

namespace rl::fuzz {

// A broken promise of the code under test: reported like a crash, so the input is
// kept as a reproducer.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

// One directory per process, under $RIDGELINE_FUZZ_TMP, else /dev/shm (no disk
// syncs, so store inputs run fast), else the system's temporary directory.
inline const std::filesystem::path& scratchDir() {
  static const std::filesystem::path dir = [] {
    namespace fs = std::filesystem;
    fs::path base;
    if (const char* env = std::getenv("RIDGELINE_FUZZ_TMP"); env != nullptr && *env != '\0') {
      base = env;
    } else if (std::error_code ec;
               fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) {
      base = "/dev/shm";
    } else {
      base = fs::temp_directory_path();
    }
    std::string pattern = (base / "ridgeline-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      fail("cannot make a scratch directory under " + base.string());
    const fs::path made = pattern;
    // Removed when the process ends normally; a crash leaves it for inspection.
    static struct Cleanup {
      fs::path path;
      ~Cleanup() {
        std::error_code ec;
        fs::remove_all(path, ec);
      }
    } cleanup{made};
    return made;
  }();
  return dir;
}

inline std::filesystem::path writeInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::filesystem::path file = scratchDir() / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) fail("cannot write the input to " + file.string());
  return file;
}

inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void checkNamesSource(const std::string& line, const std::string& source) {
  check(!line.empty(), "an empty error message");
  check(line.find(source) != std::string::npos, "error without the file name: " + line);
}

}  // namespace rl::fuzz
