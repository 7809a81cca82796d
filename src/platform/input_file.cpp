/*
 * Reads a data file into memory under a size cap and prepares short, printable quotes for error
 * messages. readInputFile opens the file, checks the open descriptor, then reads until the end or
 * one byte past the cap. Each failure leaves a reason in error and no text. excerpt does the
 * cutting, and shortJsonError applies it to the token inside a parser message.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rl {

namespace {

// A larger unit is used only when it divides evenly: 2097152 gives "2 MiB", 1536 stays "1536
// bytes".
std::string sizeText(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

InputFile readInputFile(const std::filesystem::path& file, size_t maxBytes) {
  InputFile out;
  const std::string where = file.string();
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    out.missing = errno == ENOENT;
    out.error = where + ": cannot be read (" + std::strerror(errno) + ")";
    return out;
  }
  struct stat st {};
  // Asking the descriptor rather than the path means the file checked is the one read, even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool dir = S_ISDIR(st.st_mode);
    ::close(fd);
    out.error = where + (dir ? ": is a directory, not a file"
                             : ": is not a regular file (a device, FIFO or socket)");
    return out;
  }
  // Only the open needed the non-blocking flag, so reads go back to normal mode.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // One byte more than the cap tells a file of exactly the cap from a larger one.
  const size_t limit = maxBytes + 1;
  // The reported size is only a first guess. Its extra byte leaves room for the read that returns
  // 0, so an unchanged file needs no growth.
  out.text.resize(
      std::min<size_t>(limit, st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096));
  size_t got = 0;
  for (;;) {
    // A full buffer at the limit means the file is over the cap. Otherwise it doubles: with a cap
    // of 10000 and a reported size of 0 it goes 4096, 8192, 10001.
    if (got == out.text.size()) {
      if (out.text.size() >= limit) break;
      out.text.resize(std::min(limit, out.text.size() * 2));
    }
    const ssize_t n = ::read(fd, out.text.data() + got, out.text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before close, which may overwrite errno.
      out.error = where + ": cannot be read (" + std::strerror(errno) + ")";
      ::close(fd);
      out.text.clear();
      return out;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  out.text.resize(got);
  if (got > maxBytes) {
    out.error = where + ": the file is larger than " + sizeText(maxBytes);
    out.text.clear();
  }
  return out;
}

std::string excerpt(std::string_view text, size_t maxBytes) {
  const bool cut = text.size() > maxBytes;
  // text[end] is the first byte dropped. If it continues a character, that character goes
  // entirely: a two-byte letter after "a", cut at 2, leaves "a...".
  size_t end = cut ? maxBytes : text.size();
  // Not inside a multi-byte character: back over its continuation bytes.
  if (cut) {
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  std::string out(text.substr(0, end));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  if (cut) out += "...";
  return out;
}

std::string shortJsonError(const std::string& what) {
  constexpr std::string_view kMark = "last read: '";
  const size_t start = what.find(kMark);
  if (start == std::string::npos) return what;
  const size_t from = start + kMark.size();
  // The token may hold quotes itself: it ends at the last "'; expected" or the last quote.
  size_t to = what.rfind("'; expected");
  // A position before the token is the mark's own opening quote, so the token then runs to the end
  // of the text.
  if (to == std::string::npos || to < from) to = what.rfind('\'');
  if (to == std::string::npos || to < from) to = what.size();
  return what.substr(0, from) + excerpt(std::string_view(what).substr(from, to - from)) +
         what.substr(to);
}

}  // namespace rl
