// The key-value store on SQLite.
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

#include "platform/store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <system_error>
#include <thread>

#include "platform/log.h"

namespace rl {
namespace {

namespace fs = std::filesystem;

using Value = std::variant<int32_t, std::string>;
// A value, or nullopt for a key deleted during this run.
using Slot = std::optional<Value>;

constexpr int kKindInt = 0;
constexpr int kKindText = 1;
// Written into the file header so another program's database is told apart.
constexpr int kApplicationId = 0x52444C4E;

const char* const kCreateTable =
    "CREATE TABLE IF NOT EXISTS entries ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind INTEGER NOT NULL,"
    " int_value INTEGER,"
    " text_value TEXT)";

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

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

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

using Millis = std::chrono::milliseconds;

// How long an open or a write waits for a lock that another program holds.
Millis& lockWait() {
  static Millis wait{10000};
  return wait;
}

// A lock held elsewhere; SQLITE_LOCKED is a lock within this process (a shared cache).
bool isBusy(int rc) {
  return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// Runs `attempt` again while it reports a lock, until `wait` has passed. The busy
// handler already waits inside SQLite; this also covers the codes it returns at once
// (a stale snapshot, a WAL being recovered by another connection).
template <typename F>
int retryWhileBusy(Millis wait, F&& attempt) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (int pause = 1;; pause = std::min(pause * 2, 50)) {
    const int rc = attempt();
    if (!isBusy(rc) || std::chrono::steady_clock::now() >= deadline) return rc;
    std::this_thread::sleep_for(Millis(pause));
  }
}

std::function<void()>& commitHook() {
  static std::function<void()> hook;
  return hook;
}

void afterCommit() {
  if (commitHook()) commitHook()();
}

// Runs one statement that returns no rows we need.
int exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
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

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// "file:" URI for opening a file immutable (read-only directory without a -shm).
std::string immutableUri(const fs::path& file) {
  static const char* const hex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : fs::absolute(file).string()) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?immutable=1";
}

// What the database at hand is: ours (possibly still empty), or not a store.
struct ShapeCheck {
  bool ok = false;
  bool empty = false;           // no schema objects at all: a new file
  bool damaged = false;         // unreadable or failing the check, as opposed to foreign
  bool oursWithExtras = false;  // our table, beside schema objects we did not make
  int rc = SQLITE_OK;           // a read error that is not damage (locked, I/O, no -shm)
  std::string problem;
};

bool isDamage(int rc) {
  return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// Fills in a read error: damage, or an access problem that says nothing about the file.
ShapeCheck readError(ShapeCheck out, sqlite3* db, int rc, const char* what) {
  out.problem = std::string(what) + errorText(db, rc);
  if (isDamage(rc)) {
    out.damaged = true;
  } else {
    out.rc = rc;
  }
  return out;
}

ShapeCheck checkShape(sqlite3* db) {
  ShapeCheck out;
  sqlite3_stmt* st = nullptr;
  // The full check, not quick_check: only it sees an index out of step with its
  // table, which hides stored entries from reads and lets a key be stored twice.
  // The store is a few hundred rows, so it costs nothing noticeable.
  int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
  if (rc != SQLITE_OK) return readError(out, db, rc, "cannot be read: ");
  std::string check;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (!check.empty()) check += "; ";
    check += t != nullptr ? t : "";
    if (check.size() > 300) break;
  }
  const int stepRc = rc;
  sqlite3_finalize(st);
  if (stepRc != SQLITE_DONE && stepRc != SQLITE_ROW) {
    return readError(out, db, stepRc, "cannot be read: ");
  }
  if (check != "ok") {
    out.problem = "integrity check failed: " + check;
    out.damaged = true;
    return out;
  }

  int objects = 0;
  bool hasEntries = false;
  std::string stranger;  // the first schema object the store does not make
  rc = sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_master", -1, &st, nullptr);
  if (rc != SQLITE_OK) return readError(out, db, rc, "cannot read its schema: ");
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++objects;
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    const std::string_view type = t != nullptr ? t : "";
    const std::string_view name = n != nullptr ? n : "";
    if (type == "table" && name == "entries") {
      hasEntries = true;
    } else if (!(type == "index" && name == "sqlite_autoindex_entries_1") && stranger.empty()) {
      // A trigger would run on every write we make, a view or another table is not ours.
      stranger = std::string(type) + " \"" + std::string(name.substr(0, 80)) + "\"";
    }
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return readError(out, db, rc, "cannot read its schema: ");

  int appId = 0;
  if (sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &st, nullptr) == SQLITE_OK) {
    if (sqlite3_step(st) == SQLITE_ROW) appId = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  if (appId != 0 && appId != kApplicationId) {
    out.problem = "it belongs to another program (application id " + std::to_string(appId) + ")";
    return out;
  }
  if (objects == 0) {
    out.ok = true;
    out.empty = true;
    return out;
  }
  if (!hasEntries) {
    out.problem = "it is an SQLite database without the store's table";
    return out;
  }

  // The table must have exactly our columns, key first and the primary key.
  const std::array<const char*, 4> want = {"key", "kind", "int_value", "text_value"};
  rc = sqlite3_prepare_v2(db, "PRAGMA table_info(entries)", -1, &st, nullptr);
  if (rc != SQLITE_OK) return readError(out, db, rc, "cannot read its table: ");
  size_t i = 0;
  bool same = true;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    const int pk = sqlite3_column_int(st, 5);
    if (i >= want.size() || n == nullptr || std::string_view(n) != want[i] ||
        (pk != 0) != (i == 0)) {
      same = false;
    }
    ++i;
  }
  sqlite3_finalize(st);
  if (!same || i != want.size()) {
    out.problem = "its table \"entries\" has another shape";
    return out;
  }
  if (!stranger.empty()) {
    out.problem = "it holds a " + stranger + " that the store does not make";
    out.oursWithExtras = true;
    return out;
  }
  out.ok = true;
  return out;
}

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
  // retryWhileBusy with SQLite's own busy wait set to the same `wait`.
  template <typename F>
  int retry(Millis wait, F&& attempt) {
    sqlite3_busy_timeout(db_.get(), static_cast<int>(wait.count()));
    const int rc = retryWhileBusy(wait, attempt);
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

// Sets up a connection opened for writing; returns SQLITE_OK or the failing code.
int prepareWritable(sqlite3* db) {
  int rc = exec(db, "PRAGMA journal_mode=WAL");
  if (rc != SQLITE_OK) return rc;
  rc = exec(db, "PRAGMA synchronous=FULL");
  if (rc != SQLITE_OK) return rc;
  return SQLITE_OK;
}

// One transaction: a copy that opens the file meanwhile sees no table, or our table
// with our application id.
int createTable(sqlite3* db) {
  int rc = exec(db, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return rc;
  rc = exec(db, kCreateTable);
  if (rc == SQLITE_OK)
    rc = exec(db, ("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
  if (rc == SQLITE_OK) rc = exec(db, "COMMIT");
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
  return rc;
}

struct Opened {
  DbPtr db;
  int rc = SQLITE_OK;
};

Opened openDb(const std::string& name, int flags) {
  sqlite3* raw = nullptr;
  Opened out;
  out.rc = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  out.db.reset(raw);
  if (out.rc == SQLITE_OK) {
    sqlite3_extended_result_codes(raw, 1);
    // Another running copy of the game may hold the lock for a moment.
    sqlite3_busy_timeout(raw, static_cast<int>(lockWait().count()));
  }
  return out;
}

// Moves the file and its journal siblings to "<name>.damaged-<UTC stamp>[-n]".
// Returns the new path, or nullopt when the move failed.
std::optional<fs::path> moveAside(const fs::path& file, Log& log) {
  const std::string base = file.string() + ".damaged-" + utcStamp();
  std::string target = base;
  std::error_code ec;
  for (int n = 1; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n) {
    target = base + "-" + std::to_string(n);
  }
  fs::rename(file, target, ec);
  if (ec) {
    log.error("store file " + file.string() + " could not be moved aside: " + ec.message());
    return std::nullopt;
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const fs::path sibling = file.string() + suffix;
    if (fs::exists(sibling, ec)) {
      std::error_code mv;
      fs::rename(sibling, target + suffix, mv);
      if (mv) {
        log.error("store file " + sibling.string() + " could not be moved aside: " + mv.message());
      }
    }
  }
  return fs::path(target);
}

// Copies what can still be read from a moved-aside store that has our table.
int salvage(const fs::path& damaged, SqliteStore& into) {
  Opened src = openDb(damaged.string(), SQLITE_OPEN_READONLY);
  if (src.rc != SQLITE_OK) return 0;
  // Lets a truncated file (shorter than its header says) be read as far as it goes;
  // the connection is read-only, so nothing is written.
  exec(src.db.get(), "PRAGMA writable_schema=ON");
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(src.db.get(), "SELECT key, kind, int_value, text_value FROM entries", -1,
                         &st, nullptr) != SQLITE_OK) {
    return 0;
  }
  int count = 0;
  // A damaged page ends the scan; rows read before it are kept.
  into.batch([&] {
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (sqlite3_column_type(st, 0) != SQLITE_TEXT) continue;
      const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      const std::string key(k, static_cast<size_t>(sqlite3_column_bytes(st, 0)));
      const auto v = rowValue(st, 1);
      if (!v) continue;
      if (std::holds_alternative<int32_t>(*v)) {
        into.setInt(key, std::get<int32_t>(*v));
      } else {
        into.setText(key, std::get<std::string>(*v));
      }
      ++count;
    }
  });
  sqlite3_finalize(st);
  return count;
}

// Opens the file without writing to it (read-only file or directory).
std::unique_ptr<Store> openReadOnly(const fs::path& file, Log& log, const std::string& why) {
  const std::string where = file.string();
  Opened ro = openDb(where, SQLITE_OPEN_READONLY);
  ShapeCheck shape;
  if (ro.rc == SQLITE_OK) shape = checkShape(ro.db.get());
  if (ro.rc != SQLITE_OK || shape.rc != SQLITE_OK) {
    // A WAL file in a directory where the -shm cannot be made: read it as immutable.
    ro = openDb(immutableUri(file), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    if (ro.rc == SQLITE_OK) shape = checkShape(ro.db.get());
  }
  if (ro.rc != SQLITE_OK) {
    log.error("progress cannot be saved: " + where + ": " + why +
              "; the store is kept in memory for this run only");
    return std::make_unique<SqliteStore>(nullptr, where, log, false);
  }
  if (shape.rc != SQLITE_OK) {
    log.error("progress cannot be saved: " + where + " cannot be read (" + shape.problem +
              "); the store is kept in memory for this run only");
    return std::make_unique<SqliteStore>(nullptr, where, log, false);
  }
  if (!shape.ok) {
    log.error("store file " + where + " is not usable (" + shape.problem +
              ") and cannot be moved aside (" + why +
              "); it is left as it is and this run keeps progress in memory only");
    return std::make_unique<SqliteStore>(nullptr, where, log, false);
  }
  log.error("progress cannot be saved: " + where + ": " + why +
            "; stored progress is read, changes are kept for this run only");
  return std::make_unique<SqliteStore>(std::move(ro.db), where, log, false);
}

}  // namespace

std::optional<int32_t> storedInt(const Store& store, std::string_view key) {
  if (!store.hasKey(key)) return std::nullopt;
  // A stored integer cannot equal both fallbacks, so this tells an integer from a text.
  const int32_t low = store.getInt(key, std::numeric_limits<int32_t>::min());
  const int32_t high = store.getInt(key, std::numeric_limits<int32_t>::max());
  if (low != high) return std::nullopt;
  return low;
}

std::unique_ptr<Store> openMemoryStore(Log& log) {
  Opened o = openDb(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (o.rc != SQLITE_OK || createTable(o.db.get()) != SQLITE_OK) {
    log.error("in-memory store could not be made: " + errorText(o.db.get(), o.rc));
    return std::make_unique<SqliteStore>(nullptr, ":memory:", log, false);
  }
  return std::make_unique<SqliteStore>(std::move(o.db), ":memory:", log, true);
}

std::unique_ptr<Store> openFileStore(const fs::path& file, Log& log) {
  const std::string where = file.string();
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);

  // Two attempts: the second one after a damaged file has been moved aside.
  std::optional<fs::path> movedTo;
  bool salvageable = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    Opened o;
    ShapeCheck shape;
    // Another copy may be making or writing the file right now: wait for its lock.
    const int rc = retryWhileBusy(lockWait(), [&] {
      o = openDb(where, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      int r = o.rc;
      if (r == SQLITE_OK && sqlite3_db_readonly(o.db.get(), "main") == 1) r = SQLITE_READONLY;
      // The check reads only: a file that turns out not to be ours is left unchanged.
      shape = ShapeCheck{};
      if (r == SQLITE_OK) {
        shape = checkShape(o.db.get());
        if (shape.rc != SQLITE_OK) r = shape.rc;
      }
      if (r == SQLITE_OK && shape.ok) r = prepareWritable(o.db.get());
      if (r == SQLITE_OK && shape.ok && shape.empty) r = createTable(o.db.get());
      return r;
    });
    // Anything but damage is an access problem: the file is left as it is.
    if (rc != SQLITE_OK && !isDamage(rc)) {
      const std::string why = errorText(o.db.get(), rc);
      o.db.reset();
      if (fs::exists(file, ec)) return openReadOnly(file, log, why);
      log.error("progress cannot be saved: " + where + ": " + why +
                "; the store is kept in memory for this run only");
      return std::make_unique<SqliteStore>(nullptr, where, log, false);
    }
    if (rc == SQLITE_OK && shape.ok) {
      auto store = std::make_unique<SqliteStore>(std::move(o.db), where, log, true);
      if (movedTo && salvageable) {
        const int n = salvage(*movedTo, *store);
        if (n > 0) {
          log.warning("recovered " + std::to_string(n) + " entries from " + movedTo->string());
        }
      }
      return store;
    }
    // Damaged or not a store: keep it, under another name, and start afresh.
    const std::string problem = rc != SQLITE_OK ? errorText(o.db.get(), rc) : shape.problem;
    // A foreign database is not ours to copy from; a damaged store is, and so is our
    // table beside objects we did not make (reading it runs none of them).
    salvageable = rc != SQLITE_OK || shape.damaged || shape.oursWithExtras;
    o.db.reset();
    if (attempt == 1) break;
    movedTo = moveAside(file, log);
    if (!movedTo) return openReadOnly(file, log, "the file is damaged: " + problem);
    log.error("store file " + where + " is damaged or not a store (" + problem +
              "); moved it aside to " + movedTo->string() + " and started a fresh store");
  }
  log.error("store file " + where + " could not be made afresh; progress is kept in memory only");
  return std::make_unique<SqliteStore>(nullptr, where, log, false);
}

void setStoreCommitHook(std::function<void()> hook) {
  commitHook() = std::move(hook);
}

void setStoreLockWait(std::chrono::milliseconds wait) {
  lockWait() = wait;
}

fs::path defaultDataDirectory() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return fs::path(xdg) / "ridgeline";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return fs::path(home) / ".local/share/ridgeline";
  if (const passwd* pw = getpwuid(getuid());
      pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
    return fs::path(pw->pw_dir) / ".local/share/ridgeline";
  }
  return {};
}

}  // namespace rl
