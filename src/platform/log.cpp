/*
 * Sends each line to standard error when echo is on, then to the sinks in the order they were
 * added. LogCapture is such a sink: it registers itself on construction and leaves on destruction,
 * so the log must outlive it.
 */
#include "platform/log.h"

#include <algorithm>
#include <cstdio>

namespace rl {

void Log::write(LogLevel level, std::string_view line) {
  if (echo_) {
    const char* prefix = level == LogLevel::Error     ? "error: "
                         : level == LogLevel::Warning ? "warning: "
                                                      : "";
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(line.size()), line.data());
  }
  // Copied: a sink may remove itself while we walk the list.
  const auto sinks = sinks_;
  for (const auto& [id, sink] : sinks) sink(level, line);
}

// Ids count up and are not reused, so removing an old id cannot drop a newer sink.
int Log::addSink(Sink sink) {
  sinks_.emplace_back(nextId_, std::move(sink));
  return nextId_++;
}

void Log::removeSink(int id) {
  std::erase_if(sinks_, [id](const auto& entry) { return entry.first == id; });
}

LogCapture::LogCapture(Log& log) : log_(log) {
  id_ = log_.addSink([this](LogLevel, std::string_view line) { lines_.emplace_back(line); });
}

LogCapture::~LogCapture() {
  log_.removeSink(id_);
}

int LogCapture::count(std::string_view line) const {
  return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

}  // namespace rl
