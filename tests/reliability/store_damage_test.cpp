// A store file whose key index is out of step with its table passes SQLite's
// quick check, yet hides the stored entries from every read and lets a key be
// stored twice. Found by the store fuzz target; the store must treat it as damage:
// set the file aside and carry the entries over.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "platform/log.h"
#include "platform/store.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

namespace fs = std::filesystem;

void run(sqlite3* db, const char* sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// The store's own table and values, but its primary-key index is an empty one
// taken from another table, so no lookup by key finds a row.
void writeStoreWithEmptyKeyIndex(const fs::path& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  run(db, "PRAGMA application_id=1380207694");
  run(db,
      "CREATE TABLE entries (key TEXT NOT NULL, kind INTEGER NOT NULL, int_value INTEGER, "
      "text_value TEXT)");
  run(db,
      "INSERT INTO entries VALUES ('totalScore', 0, 5000, NULL), ('selectedBike', 0, 2, NULL), "
      "('gdpr', 1, NULL, '0')");
  run(db, "CREATE TABLE spare (key TEXT PRIMARY KEY NOT NULL)");
  run(db, "PRAGMA writable_schema=ON");
  run(db,
      "UPDATE sqlite_master SET name = 'sqlite_autoindex_entries_1', tbl_name = 'entries' "
      "WHERE name = 'sqlite_autoindex_spare_1'");
  run(db,
      "UPDATE sqlite_master SET sql = 'CREATE TABLE entries (key TEXT PRIMARY KEY NOT NULL, kind "
      "INTEGER "
      "NOT NULL, int_value INTEGER, text_value TEXT)' WHERE name = 'entries'");
  run(db,
      "UPDATE sqlite_master SET sql = 'CREATE TABLE spare (key TEXT NOT NULL)' WHERE name = "
      "'spare'");
  sqlite3_close(db);
}

TEST(StoreDamage, IndexOutOfStepWithTableIsSetAsideAndItsEntriesKept) {
  TempDir dir;
  const fs::path file = dir.path() / "progress.db";
  writeStoreWithEmptyKeyIndex(file);

  Log log;
  LogCapture capture(log);
  {
    auto store = openFileStore(file, log);
    EXPECT_TRUE(store->writable());
    EXPECT_EQ(store->getInt("totalScore", 0), 5000) << "stored progress must stay readable";
    EXPECT_EQ(store->getInt("selectedBike", 0), 2);
    EXPECT_EQ(store->getText("gdpr"), "0");
    store->setText("gdpr", "1");
    store->setInt("totalScore", 6100);
    EXPECT_EQ(store->getText("gdpr"), "1") << "a write must read back";
    EXPECT_EQ(store->entries().size(), 3u) << "no key may be stored twice";
  }
  auto reopened = openFileStore(file, log);
  EXPECT_EQ(reopened->getInt("totalScore", 0), 6100);
  EXPECT_EQ(reopened->getText("gdpr"), "1");

  int setAside = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) {
    if (e.path().filename().string().rfind("progress.db.damaged-", 0) == 0) ++setAside;
  }
  EXPECT_GE(setAside, 1) << "the damaged file is kept, not deleted";
  bool reported = false;
  for (const std::string& line : capture.lines())
    reported = reported || line.find("damaged") != std::string::npos;
  EXPECT_TRUE(reported) << "the damage is reported on the log";
}

}  // namespace
}  // namespace rl
