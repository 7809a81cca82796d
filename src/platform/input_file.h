// Reading the files the game takes in (levels, bikes, replays, configuration,
// scripts): one helper, so that every loader refuses the same things the same way.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace rl {

struct InputFile {
  std::string text;
  std::string error;  // "PATH: why"; empty when the whole file was read
  bool ok() const { return error.empty(); }
};

// Reads the whole of `file`, at most `maxBytes` of it. Only a regular file (or a
// link to one) is read: a FIFO, a device or a directory is refused before any read,
// so that /dev/zero cannot fill memory and a FIFO without a writer cannot block.
// The size is checked by reading at most maxBytes + 1 bytes, never by trusting the
// size the file system reports.
InputFile readInputFile(const std::filesystem::path& file, size_t maxBytes);

}  // namespace rl
