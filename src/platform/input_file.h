// Reading the files the game takes in (levels, bikes, replays, configuration,
// scripts): one helper, so that every loader refuses the same things the same way.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace rl {

struct InputFile {
  std::string text;
  std::string error;     // "PATH: why"; empty when the whole file was read
  bool missing = false;  // the error is that no file is there at all
  bool ok() const { return error.empty(); }
};

// Reads the whole of `file`, at most `maxBytes` of it. Only a regular file (or a
// link to one) is read: a FIFO, a device or a directory is refused before any read,
// so that /dev/zero cannot fill memory and a FIFO without a writer cannot block.
// The size is checked by reading at most maxBytes + 1 bytes, never by trusting the
// size the file system reports.
InputFile readInputFile(const std::filesystem::path& file, size_t maxBytes);

// What an error message quotes of a text it refuses: at most `maxBytes` of it, cut
// on a character boundary and ending in "..." when cut, control characters shown
// as '?', so that a 100 MiB token never becomes a 100 MB log line.
inline constexpr size_t kExcerptBytes = 40;
std::string excerpt(std::string_view text, size_t maxBytes = kExcerptBytes);

// The JSON parser's error text with the token it quotes ("last read: '...'") cut
// to an excerpt; any other text is left as it is.
std::string shortJsonError(const std::string& what);

}  // namespace rl
