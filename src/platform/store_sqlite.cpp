// The key-value store on SQLite: the store itself (opening it: store.cpp).
//
// One table, entries(key, kind, int_value, text_value); kind 0 is an integer, 1 a
// text. Keys use the default BINARY collation, so they match exactly, case included,
// and entries() orders them bytewise, like std::string.
//
// Durability: WAL journal with synchronous=FULL; a write outside batch() is its own
// transaction and is on disk when it returns. batch() is one IMMEDIATE transaction;
// a nested batch is a savepoint inside it.
//
// When the file cannot be written (read-only, full disk, I/O error), the store logs
// one error, keeps this run's writes in an in-memory overlay that reads consult
// first, and reports writable() == false. What is on disk is never touched then.
//
// Another copy of the game (or any program) may hold the file's lock. Every open,
// write and batch waits for it, up to the lock wait; only a lock held longer than
// that puts the writes into the overlay, and they are written to the file, in one
// transaction, at the next write or flush() once the lock has freed.

#include "platform/store_sqlite.h"

#include <array>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log.h"

namespace rl::store_detail {

std::string errorText(sqlite3* db, int rc) {
  std::string text = sqlite3_errstr(rc);
  if (db != nullptr && sqlite3_extended_errcode(db) == rc) {
    const char* msg = sqlite3_errmsg(db);
    if (msg != nullptr && text != msg) {
      text += " (";
      text += msg;
      text += ")";
    }
  }
  return text;
}

Millis& lockWait() {
  static Millis wait{10000};
  return wait;
}

std::function<void()>& commitHook() {
  static std::function<void()> hook;
  return hook;
}

void afterCommit() {
  if (commitHook()) commitHook()();
}

std::function<void()>& lockHook() {
  static std::function<void()> hook;
  return hook;
}

void lockFound() {
  if (lockHook()) lockHook()();
}

// Decodes the current row's kind/int/text columns starting at column `first`.
// A row that does not hold a valid value of its kind (a hand-edited file) reads
// as absent.
std::optional<Value> rowValue(sqlite3_stmt* st, int first) {
  const int64_t kind = sqlite3_column_int64(st, first);
  if (kind == kKindInt && sqlite3_column_type(st, first + 1) == SQLITE_INTEGER) {
    const int64_t v = sqlite3_column_int64(st, first + 1);
    if (v >= INT32_MIN && v <= INT32_MAX) return Value(static_cast<int32_t>(v));
    return std::nullopt;
  }
  if (kind == kKindText && sqlite3_column_type(st, first + 2) != SQLITE_NULL) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, first + 2));
    const int n = sqlite3_column_bytes(st, first + 2);
    return Value(std::string(p != nullptr ? p : "", static_cast<size_t>(n)));
  }
  return std::nullopt;
}

namespace {

enum Stmt : size_t {
  kGet,
  kSetInt,
  kSetText,
  kDelete,
  kAll,
  kBegin,
  kCommit,
  kRollback,
  kSavepoint,
  kRelease,
  kRollbackTo,
  kStmtCount
};

const std::array<const char*, kStmtCount> kStmtSql = {
    "SELECT kind, int_value, text_value FROM entries WHERE key = ?1",
    "INSERT OR REPLACE INTO entries (key, kind, int_value, text_value) VALUES (?1, 0, ?2, NULL)",
    "INSERT OR REPLACE INTO entries (key, kind, int_value, text_value) VALUES (?1, 1, NULL, ?2)",
    "DELETE FROM entries WHERE key = ?1",
    "SELECT key, kind, int_value, text_value FROM entries ORDER BY key",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT nested_batch",
    "RELEASE nested_batch",
    "ROLLBACK TO nested_batch",
};

class SqliteStore final : public Store {
 public:
  // db may be null: nothing could be opened, the store lives in the overlay only.
  SqliteStore(DbPtr db, std::string where, Log& log, bool writable)
      : db_(std::move(db)),
        where_(std::move(where)),
        log_(log),
        canWrite_(writable && db_),
        onDisk_(where_ != ":memory:") {}

  ~SqliteStore() override {
    // A destructor must not throw: a failure of the last save (or of its message)
    // must not end the program before the statements are finalised.
    try {
      if (waiting_ && !saveWaiting(lockWait())) {
        log_.error("progress not saved: " + where_ + " stayed locked by another program; " +
                   std::to_string(overlay_.size()) + " changes of this run are lost");
      }
    } catch (...) {
    }
    for (sqlite3_stmt* st : stmts_) sqlite3_finalize(st);
  }

  bool hasKey(std::string_view key) const override { return lookup(key).has_value(); }

  int32_t getInt(std::string_view key, int32_t fallback) const override {
    const auto v = lookup(key);
    if (v && std::holds_alternative<int32_t>(*v)) return std::get<int32_t>(*v);
    return fallback;
  }

  std::string getText(std::string_view key, std::string_view fallback) const override {
    const auto v = lookup(key);
    if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
    return std::string(fallback);
  }

  void setInt(std::string_view key, int32_t value) override { write(key, Value(value)); }
  void setText(std::string_view key, std::string_view value) override {
    write(key, Value(std::string(value)));
  }
  void deleteKey(std::string_view key) override { write(key, std::nullopt); }

  // Exceptions from fn propagate after everything fn wrote in this batch (and only
  // this batch, when nested) has been rolled back.
  void batch(const std::function<void()>& fn) override {
    const bool outer = depth_ == 0;
    const size_t mark = pending_.size();
    if (outer && waiting_) saveWaiting(kRetryWait);
    // IMMEDIATE: the write lock is taken before fn runs, so what fn reads stays
    // true until the commit (no other copy can write in between).
    if (outer ? canWrite_ && !waiting_ : inTxn_) {
      const int rc = outer ? retry(lockWait(), [&] { return run(kBegin); }) : run(kSavepoint);
      if (rc == SQLITE_OK) {
        if (outer) inTxn_ = true;
      } else {
        if (inTxn_) abandonTxn();
        failWrite(rc);
      }
    }
    ++depth_;
    try {
      fn();
    } catch (...) {
      --depth_;
      pending_.resize(mark);
      if (inTxn_) {
        if (outer) {
          endTxn(kRollback);
        } else if (run(kRollbackTo) != SQLITE_OK || run(kRelease) != SQLITE_OK) {
          abandonTxn();
        }
      }
      throw;
    }
    --depth_;
    if (!outer) {
      if (inTxn_ && run(kRelease) != SQLITE_OK) abandonTxn();
      return;
    }
    if (inTxn_) {
      const int rc = retry(lockWait(), [&] { return run(kCommit); });
      if (rc == SQLITE_OK) {
        inTxn_ = false;
        if (onDisk_) afterCommit();
      } else {
        abandonTxn();
        failWrite(rc);
      }
    }
    // Not committed to disk (unwritable from the start, waiting for a lock, or a
    // write or the commit failed): this run keeps the whole batch in memory.
    if (!writable()) {
      for (auto& [k, v] : pending_) overlay_[k] = std::move(v);
    }
    pending_.clear();
  }

  std::vector<StoreEntry> entries() const override {
    std::map<std::string, Slot, std::less<>> all;
    if (db_) {
      sqlite3_stmt* st = stmt(kAll);
      if (st != nullptr) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
          const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
          const int n = sqlite3_column_bytes(st, 0);
          auto v = rowValue(st, 1);
          if (v) all[std::string(k != nullptr ? k : "", static_cast<size_t>(n))] = std::move(v);
        }
        if (rc != SQLITE_DONE) failRead(rc);
        sqlite3_reset(st);
      }
    }
    for (const auto& [k, v] : overlay_) all[k] = v;
    for (const auto& [k, v] : pending_) all[k] = v;
    std::vector<StoreEntry> out;
    out.reserve(all.size());
    for (auto& [k, v] : all) {
      if (v) out.push_back(StoreEntry{k, std::move(*v)});
    }
    return out;
  }

  bool writable() const override { return canWrite_ && !waiting_; }

  bool flush() override { return saveWaiting(lockWait()); }

 private:
  // One attempt that does not wait; when it finds the lock held elsewhere, the lock
  // hook hears of it and retryWhileBusy waits, with SQLite's own busy wait set to the
  // same `wait`.
  template <typename F>
  int retry(Millis wait, F&& attempt) {
    sqlite3_busy_timeout(db_.get(), 0);
    int rc = attempt();
    if (isBusy(rc)) {
      lockFound();
      sqlite3_busy_timeout(db_.get(), static_cast<int>(wait.count()));
      rc = retryWhileBusy(wait, attempt);
    }
    sqlite3_busy_timeout(db_.get(), static_cast<int>(lockWait().count()));
    return rc;
  }

  // How long a write waits for the lock when earlier writes already wait for it:
  // a held lock must not stall every frame for the whole lock wait.
  static constexpr Millis kRetryWait{100};

  // Writes the overlay, this run's writes that waited for the lock, to the file in
  // one transaction. True when nothing waits any more.
  bool saveWaiting(Millis wait) {
    if (!waiting_) return true;
    if (!canWrite_ || depth_ > 0) return false;
    int rc = retry(wait, [&] { return run(kBegin); });
    if (rc == SQLITE_OK) {
      for (const auto& [k, v] : overlay_) {
        rc = writeDb(k, v);
        if (rc != SQLITE_OK) break;
      }
      if (rc == SQLITE_OK) rc = retry(wait, [&] { return run(kCommit); });
      if (rc != SQLITE_OK) abandonTxn();
    }
    if (rc != SQLITE_OK) {
      if (!isBusy(rc)) failWrite(rc);
      return false;
    }
    log_.info("progress saved to " + where_ + " (" + std::to_string(overlay_.size()) +
              " changes that waited for its lock)");
    overlay_.clear();
    waiting_ = false;
    if (onDisk_) afterCommit();
    return true;
  }

  std::optional<Value> lookup(std::string_view key) const {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      if (it->first == key) return it->second;
    }
    if (auto it = overlay_.find(key); it != overlay_.end()) return it->second;
    if (!db_) return std::nullopt;
    sqlite3_stmt* st = stmt(kGet);
    if (st == nullptr) return std::nullopt;
    std::optional<Value> out;
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      out = rowValue(st, 0);
    } else if (rc != SQLITE_DONE) {
      failRead(rc);
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return out;
  }

  void write(std::string_view key, Slot value) {
    // Inside a batch every write is also recorded, so that a batch whose commit
    // fails can still be kept in memory as a whole.
    if (depth_ > 0) pending_.emplace_back(std::string(key), value);
    if (depth_ == 0 && waiting_) saveWaiting(kRetryWait);
    if (depth_ > 0 ? inTxn_ : canWrite_ && !waiting_) {
      // Inside a batch the lock is already held.
      const int rc =
          depth_ > 0 ? writeDb(key, value) : retry(lockWait(), [&] { return writeDb(key, value); });
      if (rc == SQLITE_OK) {
        // Outside a batch the write was its own transaction; inside, the batch commits.
        if (depth_ == 0 && onDisk_) afterCommit();
        return;
      }
      if (inTxn_) abandonTxn();
      failWrite(rc);
    }
    if (depth_ == 0) overlay_[std::string(key)] = std::move(value);
  }

  int writeDb(std::string_view key, const Slot& value) {
    sqlite3_stmt* st = nullptr;
    if (!value) {
      st = stmt(kDelete);
    } else if (std::holds_alternative<int32_t>(*value)) {
      st = stmt(kSetInt);
      if (st != nullptr) sqlite3_bind_int(st, 2, std::get<int32_t>(*value));
    } else {
      st = stmt(kSetText);
      if (st != nullptr) {
        const auto& s = std::get<std::string>(*value);
        sqlite3_bind_text(st, 2, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
      }
    }
    if (st == nullptr) return sqlite3_errcode(db_.get());
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  // The batch's writes did not reach the disk; what fn wrote so far stays in
  // pending_ and reads keep seeing it.
  void abandonTxn() {
    if (!sqlite3_get_autocommit(db_.get())) exec(db_.get(), "ROLLBACK");
    inTxn_ = false;
  }

  void endTxn(Stmt which) {
    if (run(which) != SQLITE_OK) abandonTxn();
    inTxn_ = false;
  }

  int run(Stmt which) {
    sqlite3_stmt* st = stmt(which);
    if (st == nullptr) return sqlite3_errcode(db_.get());
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  sqlite3_stmt* stmt(Stmt which) const {
    sqlite3_stmt*& st = stmts_[which];
    if (st == nullptr) {
      sqlite3_prepare_v3(db_.get(), kStmtSql[which], -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    }
    return st;
  }

  void failWrite(int rc) {
    if (!canWrite_) return;
    if (isBusy(rc)) {
      // A lock held past the lock wait: the writes wait in memory and go to the file
      // as soon as it is free again.
      if (!waiting_) {
        log_.error("progress not saved yet: " + where_ + ": " + errorText(db_.get(), rc) +
                   " (another program holds it); changes are kept and saved once it is free");
      }
      waiting_ = true;
      return;
    }
    canWrite_ = false;
    log_.error("progress cannot be saved: " + where_ + ": " + errorText(db_.get(), rc) +
               "; changes are kept for this run only");
  }

  void failRead(int rc) const {
    if (readFailed_) return;
    readFailed_ = true;
    log_.error("store " + where_ + " could not be read: " + errorText(db_.get(), rc));
  }

  DbPtr db_;
  std::string where_;
  Log& log_;
  bool canWrite_;         // false after a failure that a wait does not mend (read-only, full disk)
  bool waiting_ = false;  // the overlay holds writes waiting for another program's lock
  bool onDisk_;           // a file store: its commits are reported to the commit hook
  bool inTxn_ = false;
  int depth_ = 0;
  std::vector<std::pair<std::string, Slot>> pending_;
  std::map<std::string, Slot, std::less<>> overlay_;
  mutable std::array<sqlite3_stmt*, kStmtCount> stmts_{};
  mutable bool readFailed_ = false;
};

}  // namespace

std::unique_ptr<Store> makeSqliteStore(DbPtr db, std::string where, Log& log, bool writable) {
  return std::make_unique<SqliteStore>(std::move(db), std::move(where), log, writable);
}

}  // namespace rl::store_detail
