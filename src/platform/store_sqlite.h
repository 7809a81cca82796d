// The store's own pieces, shared by its files and seen by nothing else: the SQLite
// connection, the value encoding, the lock wait and its retry, the commit hook, the
// check of what a file holds, and the store class behind the Store interface.
//   store.cpp         opening a file (or memory), moving a damaged one aside, salvage
//   store_sqlite.cpp  the store itself: reads, writes, batches, the overlay
//   store_shape.cpp   what a database file holds: ours, damaged, or another program's
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "platform/store.h"

namespace rl::store_detail {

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

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

// The library's text for `rc`, with the connection's own message when it has one.
std::string errorText(sqlite3* db, int rc);

using Millis = std::chrono::milliseconds;

// How long an open or a write waits for a lock that another program holds.
Millis& lockWait();

// A lock held elsewhere; SQLITE_LOCKED is a lock within this process (a shared cache).
inline bool isBusy(int rc) {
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

// What setStoreCommitHook set; afterCommit() calls it when set.
std::function<void()>& commitHook();
void afterCommit();

// What setStoreLockHook set; lockFound() calls it when set.
std::function<void()>& lockHook();
void lockFound();

// Runs one statement that returns no rows we need.
inline int exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Decodes the current row's kind/int/text columns starting at column `first`.
// A row that does not hold a valid value of its kind (a hand-edited file) reads
// as absent.
std::optional<Value> rowValue(sqlite3_stmt* st, int first);

// A file the library finds damaged, or that is no database at all.
inline bool isDamage(int rc) {
  return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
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

// Reads the whole file: its integrity, its schema, its application id and its table.
ShapeCheck checkShape(sqlite3* db);

// The store on `db`. `db` may be null: nothing could be opened, and the store lives
// in memory only. `writable` false: the file is read, writes stay in memory.
std::unique_ptr<Store> makeSqliteStore(DbPtr db, std::string where, Log& log, bool writable);

}  // namespace rl::store_detail
