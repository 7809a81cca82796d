// The diagnostic log: plain lines. Tests attach a capture to read what was written.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rl {

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  void info(std::string_view line) { write(LogLevel::Info, line); }
  void warning(std::string_view line) { write(LogLevel::Warning, line); }
  void error(std::string_view line) { write(LogLevel::Error, line); }
  void write(LogLevel level, std::string_view line);

  // Echo to standard error (off by default; the program turns it on).
  void setEcho(bool on) { echo_ = on; }
  // Returns an id for removeSink.
  int addSink(Sink sink);
  void removeSink(int id);

 private:
  bool echo_ = false;
  int nextId_ = 1;
  std::vector<std::pair<int, Sink>> sinks_;
};

// Collects every line written while it lives.
class LogCapture {
 public:
  explicit LogCapture(Log& log);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  int count(std::string_view line) const;
  bool contains(std::string_view line) const { return count(line) > 0; }
  void clear() { lines_.clear(); }

 private:
  Log& log_;
  int id_;
  std::vector<std::string> lines_;
};

}  // namespace rl
