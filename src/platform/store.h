// The persistent key-value store: text keys mapped to 32-bit integers or texts.
// Every write is durable when it returns; writes made inside batch() become
// durable together or not at all. A read of a missing key, or of a key that holds
// the other type, gives the caller's default.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rl {

class Log;

struct StoreEntry {
  std::string key;
  std::variant<int32_t, std::string> value;
};

class Store {
 public:
  virtual ~Store() = default;

  virtual bool hasKey(std::string_view key) const = 0;
  virtual int32_t getInt(std::string_view key, int32_t fallback = 0) const = 0;
  virtual std::string getText(std::string_view key, std::string_view fallback = "") const = 0;
  virtual void setInt(std::string_view key, int32_t value) = 0;
  virtual void setText(std::string_view key, std::string_view value) = 0;
  virtual void deleteKey(std::string_view key) = 0;
  // Runs fn; the writes it makes are committed as one atomic, durable batch.
  // A batch inside a batch joins it. If fn throws, what it wrote in this batch is
  // rolled back (nothing of it is committed) and the exception propagates.
  virtual void batch(const std::function<void()>& fn) = 0;
  // Every entry, ordered by key.
  virtual std::vector<StoreEntry> entries() const = 0;
  // False once a write could not be made durable (read-only or full disk), and
  // while writes wait in memory for a lock that another program held too long.
  virtual bool writable() const = 0;
  // Writes what waits for another program's lock, waiting for it up to the lock
  // wait. False when something of this run is still not in the file for that reason.
  virtual bool flush() { return true; }
};

// The integer stored under `key`; none when the key is absent or holds a text.
std::optional<int32_t> storedInt(const Store& store, std::string_view key);

// A store in memory only (tests, headless runs without a data directory).
std::unique_ptr<Store> openMemoryStore(Log& log);

// A store in an SQLite file; parent directories are created. A damaged file, or one
// that is not a store, is moved aside to "<name>.damaged-<UTC stamp>" (never
// deleted), reported on the log, and a fresh store is made; entries still readable
// from a damaged store are copied into it. A file that cannot be written is read,
// and this run's writes are kept in memory (writable() is false). Another program's
// lock on the file is waited for (see setStoreLockWait), never taken for damage.
std::unique_ptr<Store> openFileStore(const std::filesystem::path& file, Log& log);

// Called after each write, and each outermost batch, that a file store has committed
// (never for memory stores, nor for writes kept in memory only). The web build flushes
// the browser's copy of the file there. An empty function turns it off (the default).
void setStoreCommitHook(std::function<void()> hook);

// Called when a write or a batch of a file store (or the save of writes that waited)
// finds the file locked by another program, once per wait, before it starts waiting.
// --trace-store reports it as a line; tests wait on it rather than on the clock. An
// empty function turns it off (the default).
void setStoreLockHook(std::function<void()> hook);

// How long an open or a write of a file store waits for a lock held by another
// program before its writes wait in memory (10 s unless set; tests shorten it).
void setStoreLockWait(std::chrono::milliseconds wait);

// The user's data directory: $XDG_DATA_HOME/ridgeline (when set and absolute), else
// ~/.local/share/ridgeline. Empty when no home directory is known.
std::filesystem::path defaultDataDirectory();

}  // namespace rl
