#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rl {

namespace {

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
    out.error = where + ": cannot be read (" + std::strerror(errno) + ")";
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool dir = S_ISDIR(st.st_mode);
    ::close(fd);
    out.error = where + (dir ? ": is a directory, not a file"
                             : ": is not a regular file (a device, FIFO or socket)");
    return out;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // One byte more than the cap tells a file of exactly the cap from a larger one.
  const size_t limit = maxBytes + 1;
  out.text.resize(
      std::min<size_t>(limit, st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096));
  size_t got = 0;
  for (;;) {
    if (got == out.text.size()) {
      if (out.text.size() >= limit) break;
      out.text.resize(std::min(limit, out.text.size() * 2));
    }
    const ssize_t n = ::read(fd, out.text.data() + got, out.text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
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

}  // namespace rl
