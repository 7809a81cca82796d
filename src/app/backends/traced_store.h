// A store that reports each write once it is durable: the kill test reads these
// lines and checks, after killing the program, that every reported write is on
// disk. One line per write, handed to `emit` without a newline:
//
//   stored KEY 1200          an integer
//   stored KEY "TEXT"        a text, with \" \\ and control characters escaped
//   deleted KEY
//   waiting KEY              the write of KEY found the file locked by another program
//   waiting                  the same for a batch, or for the save of writes that waited
//
// A key is written with the same escapes and spaces as \u0020, so it is one word.
// A write outside a batch is reported when it returns; the writes of a batch are
// reported one by one after the outermost batch has committed, and the writes of
// a batch that threw are never reported. Nothing is reported once the store has
// stopped being writable: those writes live in memory only. A "waiting" line comes as
// the wait starts (the store's lock hook, which the traced store holds from its making
// to its end), before the write it waits for is reported or even made.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store.h"

namespace rl::app {

class TracedStore : public Store {
 public:
  using Emit = std::function<void(const std::string& line)>;
  TracedStore(std::unique_ptr<Store> inner, Emit emit);
  ~TracedStore() override;
  TracedStore(const TracedStore&) = delete;
  TracedStore& operator=(const TracedStore&) = delete;

  bool hasKey(std::string_view key) const override { return inner_->hasKey(key); }
  int32_t getInt(std::string_view key, int32_t fallback) const override {
    return inner_->getInt(key, fallback);
  }
  std::string getText(std::string_view key, std::string_view fallback) const override {
    return inner_->getText(key, fallback);
  }
  void setInt(std::string_view key, int32_t value) override;
  void setText(std::string_view key, std::string_view value) override;
  void deleteKey(std::string_view key) override;
  void batch(const std::function<void()>& fn) override;
  std::vector<StoreEntry> entries() const override { return inner_->entries(); }
  bool writable() const override { return inner_->writable(); }
  bool flush() override;

 private:
  void written(std::string line);
  // Runs `write` on the inner store; `what` (" KEY", or empty) ends a "waiting" line.
  template <typename F>
  void outermost(std::string what, F&& write);

  std::unique_ptr<Store> inner_;
  Emit emit_;
  int depth_ = 0;
  std::vector<std::string> pending_;  // lines of the open batch, in write order
  std::string waitingFor_;            // " KEY" of the outermost write under way; empty for a batch
};

// Writes each line to stdout with a newline and flushes, so a reader sees it
// before the next write starts.
TracedStore::Emit stdoutLines();

// Escapes for the trace lines: JSON string escapes; with `word`, spaces too.
std::string traceEscape(std::string_view text, bool word);

}  // namespace rl::app
