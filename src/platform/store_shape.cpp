// What a database file holds, read without writing to it: our store (possibly
// still empty), a damaged file, or another program's database.
#include <array>
#include <string>
#include <string_view>

#include "platform/store_sqlite.h"

namespace rl::store_detail {

namespace {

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

// The library's full check, not quick_check: only it sees an index out of step
// with its table, which hides stored entries from reads and lets a key be stored
// twice. The store is a few hundred rows, so it costs nothing noticeable. False,
// with `out` filled in, when the file is unreadable or fails the check.
bool passesIntegrityCheck(sqlite3* db, ShapeCheck& out) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    out = readError(out, db, rc, "cannot be read: ");
    return false;
  }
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
    out = readError(out, db, stepRc, "cannot be read: ");
    return false;
  }
  if (check != "ok") {
    out.problem = "integrity check failed: " + check;
    out.damaged = true;
    return false;
  }
  return true;
}

struct Schema {
  int objects = 0;
  bool hasEntries = false;
  std::string stranger;  // the first schema object the store does not make
};

// False, with `out` filled in, when the schema cannot be read.
bool readSchema(sqlite3* db, ShapeCheck& out, Schema& schema) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_master", -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    out = readError(out, db, rc, "cannot read its schema: ");
    return false;
  }
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++schema.objects;
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    const std::string_view type = t != nullptr ? t : "";
    const std::string_view name = n != nullptr ? n : "";
    if (type == "table" && name == "entries") {
      schema.hasEntries = true;
    } else if (!(type == "index" && name == "sqlite_autoindex_entries_1") &&
               schema.stranger.empty()) {
      // A trigger would run on every write we make, a view or another table is not ours.
      schema.stranger = std::string(type) + " \"" + std::string(name.substr(0, 80)) + "\"";
    }
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) {
    out = readError(out, db, rc, "cannot read its schema: ");
    return false;
  }
  return true;
}

int applicationId(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  int appId = 0;
  if (sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &st, nullptr) == SQLITE_OK) {
    if (sqlite3_step(st) == SQLITE_ROW) appId = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  return appId;
}

// The table must have exactly our columns, key first and the primary key. False,
// with `out` filled in, when it cannot be read or has another shape.
bool hasOurColumns(sqlite3* db, ShapeCheck& out) {
  const std::array<const char*, 4> want = {"key", "kind", "int_value", "text_value"};
  sqlite3_stmt* st = nullptr;
  const int rc = sqlite3_prepare_v2(db, "PRAGMA table_info(entries)", -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    out = readError(out, db, rc, "cannot read its table: ");
    return false;
  }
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
    return false;
  }
  return true;
}

}  // namespace

ShapeCheck checkShape(sqlite3* db) {
  ShapeCheck out;
  if (!passesIntegrityCheck(db, out)) return out;
  Schema schema;
  if (!readSchema(db, out, schema)) return out;
  const int appId = applicationId(db);
  if (appId != 0 && appId != kApplicationId) {
    out.problem = "it belongs to another program (application id " + std::to_string(appId) + ")";
    return out;
  }
  if (schema.objects == 0) {
    out.ok = true;
    out.empty = true;
    return out;
  }
  if (!schema.hasEntries) {
    out.problem = "it is an SQLite database without the store's table";
    return out;
  }
  if (!hasOurColumns(db, out)) return out;
  if (!schema.stranger.empty()) {
    out.problem = "it holds a " + schema.stranger + " that the store does not make";
    out.oursWithExtras = true;
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace rl::store_detail
