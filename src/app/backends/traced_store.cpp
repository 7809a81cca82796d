/*
 * Forwards each write to the inner store, then turns it into a text line that is either emitted at
 * once or kept in pending_. The batch depth decides which: at zero a line goes straight out, above
 * zero it stays until the outermost batch ends, or is dropped when its batch throws. waitingFor_
 * is set before the inner call because the lock hook reads it during that call.
 */
#include "app/backends/traced_store.h"

#include <cstdio>
#include <utility>

namespace rl::app {

std::string traceEscape(std::string_view text, bool word) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Where char is signed, the bytes of a non-ASCII UTF-8 letter would be negative and pass the
    // test for control characters below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f || (word && c == ' ')) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

TracedStore::TracedStore(std::unique_ptr<Store> inner, Emit emit)
    : inner_(std::move(inner)), emit_(std::move(emit)) {
  setStoreLockHook([this] { emit_("waiting" + waitingFor_); });
}

// Before the inner store goes: its last save may still wait, and this is gone then.
TracedStore::~TracedStore() {
  setStoreLockHook({});
}

template <typename F>
void TracedStore::outermost(std::string what, F&& write) {
  // Inside a batch the batch holds the lock: only its start waits.
  if (depth_ == 0) waitingFor_ = std::move(what);
  write();
  if (depth_ == 0) waitingFor_.clear();
}

void TracedStore::setInt(std::string_view key, int32_t value) {
  outermost(" " + traceEscape(key, true), [&] { inner_->setInt(key, value); });
  written("stored " + traceEscape(key, true) + " " + std::to_string(value));
}

void TracedStore::setText(std::string_view key, std::string_view value) {
  outermost(" " + traceEscape(key, true), [&] { inner_->setText(key, value); });
  written("stored " + traceEscape(key, true) + " \"" + traceEscape(value, false) + "\"");
}

void TracedStore::deleteKey(std::string_view key) {
  outermost(" " + traceEscape(key, true), [&] { inner_->deleteKey(key); });
  written("deleted " + traceEscape(key, true));
}

bool TracedStore::flush() {
  bool saved = false;
  outermost("", [&] { saved = inner_->flush(); });
  return saved;
}

void TracedStore::written(std::string line) {
  if (depth_ > 0) {
    pending_.push_back(std::move(line));
  } else if (inner_->writable()) {
    emit_(line);
  }
}

void TracedStore::batch(const std::function<void()>& fn) {
  // A nested batch that throws cuts pending_ back to this size: it loses its own lines and the
  // outer batch keeps its earlier ones.
  const size_t mark = pending_.size();
  if (depth_ == 0) waitingFor_.clear();
  ++depth_;
  try {
    inner_->batch(fn);
  } catch (...) {
    --depth_;
    pending_.resize(mark);  // rolled back: never durable
    throw;
  }
  if (--depth_ > 0) return;
  // Emptied before the writable check, so the lines of a failed batch cannot turn up in a later
  // one.
  std::vector<std::string> lines = std::exchange(pending_, {});
  // A failed commit leaves the store unwritable and the batch in memory only.
  if (!inner_->writable()) return;
  for (const std::string& line : lines) emit_(line);
}

TracedStore::Emit stdoutLines() {
  return [](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
}

}  // namespace rl::app
