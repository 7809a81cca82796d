// The key-value store on SQLite: opening a file or memory, and what happens to a
// file that cannot be used as it is. The store's rules (durability, the overlay,
// another program's lock) are at the top of store_sqlite.cpp.
#include "platform/store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <system_error>

#include "platform/log.h"
#include "platform/store_sqlite.h"

namespace rl {

using namespace store_detail;

namespace {

namespace fs = std::filesystem;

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
int salvage(const fs::path& damaged, Store& into) {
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
    return makeSqliteStore(nullptr, where, log, false);
  }
  if (shape.rc != SQLITE_OK) {
    log.error("progress cannot be saved: " + where + " cannot be read (" + shape.problem +
              "); the store is kept in memory for this run only");
    return makeSqliteStore(nullptr, where, log, false);
  }
  if (!shape.ok) {
    log.error("store file " + where + " is not usable (" + shape.problem +
              ") and cannot be moved aside (" + why +
              "); it is left as it is and this run keeps progress in memory only");
    return makeSqliteStore(nullptr, where, log, false);
  }
  log.error("progress cannot be saved: " + where + ": " + why +
            "; stored progress is read, changes are kept for this run only");
  return makeSqliteStore(std::move(ro.db), where, log, false);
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
    return makeSqliteStore(nullptr, ":memory:", log, false);
  }
  return makeSqliteStore(std::move(o.db), ":memory:", log, true);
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
      return makeSqliteStore(nullptr, where, log, false);
    }
    if (rc == SQLITE_OK && shape.ok) {
      auto store = makeSqliteStore(std::move(o.db), where, log, true);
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
  return makeSqliteStore(nullptr, where, log, false);
}

void setStoreCommitHook(std::function<void()> hook) {
  commitHook() = std::move(hook);
}

void setStoreLockHook(std::function<void()> hook) {
  lockHook() = std::move(hook);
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
