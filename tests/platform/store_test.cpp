// The key-value store against real SQLite: durability across reopen, type rules,
// batch atomicity, damaged and foreign files, unwritable storage, and a process
// killed in the middle of a stream of writes.
#include "platform/store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/log.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using rl::TempDir;

// Lines written at error level.
struct ErrorLines {
  // The sink captures this, so the object must stay at one address, and it hears only lines logged
  // after its construction. Two instances on one log collect independently.
  explicit ErrorLines(rl::Log& log) : log_(log) {
    id_ = log.addSink([this](rl::LogLevel level, std::string_view line) {
      if (level == rl::LogLevel::Error) lines.emplace_back(line);
    });
  }
  // The sink has to go before the lines vector does, or a later error would append to a destroyed
  // object. The log must therefore outlive this object.
  ~ErrorLines() { log_.removeSink(id_); }
  // Counts matching lines, not matches: a line holding the part twice adds 1.
  int containing(std::string_view part) const {
    int n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  rl::Log& log_;
  int id_;
  std::vector<std::string> lines;
};

// A missing or unreadable file gives an empty string instead of an error, so a caller that needs
// content must check for it.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Finds the copies a store leaves beside its file when it moves it aside. Names containing -wal or
// -shm are SQLite's side files and are skipped, so one damaged store counts once however many
// files were moved with it.
std::vector<fs::path> damagedCopies(const fs::path& file) {
  std::vector<fs::path> out;
  const std::string prefix = file.filename().string() + ".damaged-";
  for (auto& e : fs::directory_iterator(file.parent_path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos) {
      out.push_back(e.path());
    }
  }
  return out;
}

// An ordinary SQLite database made by some other program.
void makeSqliteFile(const fs::path& p, const char* sql) {
  sqlite3* db = nullptr;
  // sqlite3_open creates the file when it is absent and opens it when it exists, so the same
  // helper can build a foreign database or add an object to a store already made. A failed ASSERT
  // returns from this helper only; the calling test goes on.
  ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(Store, ReopenedFileSeesEveryWrite) {
  TempDir dir;
  const fs::path file = dir.path() / "nested" / "deeper" / "store.db";  // parents are created
  // Used both as key and as value. If either were spliced into SQL text, the quote would end the
  // literal and the rest would run as a statement.
  const std::string hostile = "x'); DROP TABLE entries; --";
  rl::Log log;
  ErrorLines errors(log);
  {
    // The inner scope destroys the store, so the checks below read what reached the file and not
    // what a live object remembers.
    auto store = rl::openFileStore(file, log);
    store->setInt("scorelevel3", 1100);
    store->setInt("Scorelevel3", 7);  // case matters
    store->setInt("min", INT32_MIN);
    store->setInt("max", INT32_MAX);
    store->setText("gdpr", "0");
    store->setText("empty", "");
    store->setText(hostile, hostile);
    // The explicit lengths keep the NUL inside the string; built from a bare literal, the key
    // would end at "nul". The hasKey("nul") check after reopening catches a key cut short that
    // way.
    store->setText(std::string("nul\0key", 7), std::string("a\0b", 3));
    store->setInt("retyped", 5);
    store->setText("retyped", "now text");
    store->setInt("gone", 1);
    store->deleteKey("gone");
    store->deleteKey("never-there");
    store->batch([&] {
      store->setInt("scorelevel4", 900);
      store->batch([&] { store->setInt("totalScore", 2000); });  // joins the outer batch
    });
    EXPECT_TRUE(store->writable());
  }
  auto store = rl::openFileStore(file, log);
  EXPECT_EQ(store->getInt("scorelevel3"), 1100);
  EXPECT_EQ(store->getInt("Scorelevel3"), 7);
  // A third spelling that was not written: it would be found only if keys were compared without
  // regard to case.
  EXPECT_FALSE(store->hasKey("SCORELEVEL3"));
  EXPECT_EQ(store->getInt("min"), INT32_MIN);
  EXPECT_EQ(store->getInt("max"), INT32_MAX);
  EXPECT_EQ(store->getText("gdpr"), "0");
  EXPECT_TRUE(store->hasKey("empty"));
  // The fallback differs from the stored value, so an empty text that is present can be told from
  // a missing key.
  EXPECT_EQ(store->getText("empty", "fallback"), "");
  EXPECT_EQ(store->getText(hostile), hostile);
  EXPECT_EQ(store->getText(std::string("nul\0key", 7)), std::string("a\0b", 3));
  EXPECT_FALSE(store->hasKey("nul"));
  EXPECT_EQ(store->getText("retyped"), "now text");
  EXPECT_FALSE(store->hasKey("gone"));
  EXPECT_EQ(store->getInt("scorelevel4"), 900);
  EXPECT_EQ(store->getInt("totalScore"), 2000);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(errors.lines.empty()) << errors.lines.front();

  const auto all = store->entries();
  std::vector<std::string> keys;
  for (const auto& e : all) keys.push_back(e.key);
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(keys, sorted) << "entries() must be ordered by key";
  // Twelve distinct keys were set and "gone" was deleted again, which leaves 11. Setting "retyped"
  // twice must leave one entry, not one for each type.
  EXPECT_EQ(keys.size(), 11u);
  EXPECT_EQ(std::get<int32_t>(all.front().value), 7) << "\"Scorelevel3\" sorts first, bytewise";
}

// One write and one read. A stored value of nullopt means the key is not written at all. The
// expected variant must hold the type that readInt selects, since std::get throws on the other
// one.
struct TypeCase {
  const char* name;
  std::optional<std::variant<int32_t, std::string>> stored;
  bool readInt;
  std::variant<int32_t, std::string> expected;  // with fallbacks -1 and "dflt"
};

// GoogleTest finds this overload by argument type and prints the case name in failures, where it
// would otherwise dump the raw bytes of the struct.
void PrintTo(const TypeCase& c, std::ostream* os) {
  *os << c.name;
}

class StoreTypes : public testing::TestWithParam<TypeCase> {};

// Runs the same case against a memory store and a file store, so the two cannot drift apart in
// their type rules. The file store is closed and reopened between write and read, which also shows
// that the type survives in the file.
TEST_P(StoreTypes, OtherTypeOrMissingGivesTheDefault) {
  const TypeCase& c = GetParam();
  TempDir dir;
  rl::Log log;
  auto memory = rl::openMemoryStore(log);
  {
    auto file = rl::openFileStore(dir.path() / "s.db", log);
    for (rl::Store* s : {memory.get(), file.get()}) {
      if (c.stored && std::holds_alternative<int32_t>(*c.stored)) {
        s->setInt("key", std::get<int32_t>(*c.stored));
      } else if (c.stored) {
        s->setText("key", std::get<std::string>(*c.stored));
      }
    }
  }
  auto reopened = rl::openFileStore(dir.path() / "s.db", log);
  for (rl::Store* s : {memory.get(), reopened.get()}) {
    EXPECT_EQ(s->hasKey("key"), c.stored.has_value());
    if (c.readInt) {
      EXPECT_EQ(s->getInt("key", -1), std::get<int32_t>(c.expected));
    } else {
      EXPECT_EQ(s->getText("key", "dflt"), std::get<std::string>(c.expected));
    }
  }
}

// The stored values are picked so that a wrong conversion shows: "123" read as an int must give
// -1, not 123, and 42 read as text must give "dflt", not "42". The stored 0 differs from the -1
// fallback, so a zero treated as missing fails as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreTypes,
    testing::Values(TypeCase{"MissingInt", std::nullopt, true, -1},
                    TypeCase{"MissingText", std::nullopt, false, std::string("dflt")},
                    TypeCase{"IntAsInt", 0, true, 0},
                    TypeCase{"IntAsText", 42, false, std::string("dflt")},
                    TypeCase{"NumericTextAsInt", std::string("123"), true, -1},
                    TypeCase{"TextAsText", std::string("1"), false, std::string("1")},
                    TypeCase{"EmptyTextAsText", std::string(""), false, std::string("")},
                    TypeCase{"EmptyTextAsInt", std::string(""), true, -1}),
    [](const testing::TestParamInfo<TypeCase>& p) { return std::string(p.param.name); });

TEST(Store, ThrowingBatchCommitsNothing) {
  TempDir dir;
  const fs::path file = dir.path() / "s.db";
  rl::Log log;
  {
    auto store = rl::openFileStore(file, log);
    store->setInt("totalScore", 100);
    // The exception must pass through batch to the caller after the undo. Both writes are then
    // gone from the live store: the new key is absent and totalScore is back to 100.
    EXPECT_THROW(store->batch([&] {
      store->setInt("scorelevel1", 500);
      store->setInt("totalScore", 600);
      throw std::runtime_error("mid-batch");
    }),
                 std::runtime_error);
    EXPECT_FALSE(store->hasKey("scorelevel1"));
    EXPECT_EQ(store->getInt("totalScore"), 100);

    // An inner batch that throws is undone alone when the outer one goes on.
    store->batch([&] {
      // Committed as 1. The inner batch changes it to 2 and throws, so the undo must return to the
      // state at the inner batch's start, neither keeping 2 nor dropping the key.
      store->setInt("outer", 1);
      try {
        store->batch([&] {
          store->setInt("inner", 1);
          store->setInt("outer", 2);
          throw std::runtime_error("inner");
        });
      } catch (const std::runtime_error&) {
      }
      // Read while the outer batch is still open, so it also shows that a batch sees its own
      // uncommitted writes.
      EXPECT_EQ(store->getInt("outer"), 1);
    });
    // An inner batch that finished is still undone when the outer one throws.
    EXPECT_THROW(store->batch([&] {
      store->batch([&] { store->setInt("joined", 1); });
      throw std::runtime_error("outer");
    }),
                 std::runtime_error);
    EXPECT_TRUE(store->writable());
  }
  // Repeats the checks on a new store: the undo has to hold in the file and not just in what the
  // first store object reported.
  auto store = rl::openFileStore(file, log);
  EXPECT_FALSE(store->hasKey("scorelevel1"));
  EXPECT_EQ(store->getInt("totalScore"), 100);
  EXPECT_EQ(store->getInt("outer"), 1);
  EXPECT_FALSE(store->hasKey("inner"));
  EXPECT_FALSE(store->hasKey("joined"));
}

// A valid store with enough rows to span several pages, closed cleanly.
void makeValidStore(const fs::path& file, int rows) {
  rl::Log log;
  auto store = rl::openFileStore(file, log);
  // One batch puts all rows in a single transaction instead of one for each row.
  store->batch([&] {
    for (int i = 0; i < rows; ++i) {
      // Key and value both follow from i, so a reader can recompute the value from the key alone:
      // i = 27 gives "key1027" and 200 times 'b', as 27 % 26 is 1. With 300 rows the values alone
      // take 60000 bytes, well over eight pages of 4096.
      store->setText("key" + std::to_string(1000 + i),
                     std::string(200, static_cast<char>('a' + i % 26)));
    }
  });
}

// The make function receives a path where nothing exists yet and must leave a non-empty file there
// that the store will refuse to use as it is.
struct DamageCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  // False is checked too: the fresh store must then start with no entries at all.
  bool salvages = false;  // entries of a damaged store are copied to the fresh one
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

class StoreDamage : public testing::TestWithParam<DamageCase> {};

// Builds the bad file, keeps its bytes, and lets the store open it. The first open must report,
// move aside and replace; the second must find an ordinary store, with no new error and no second
// copy.
TEST_P(StoreDamage, FileIsMovedAsideReportedAndReplaced) {
  TempDir dir;
  const fs::path file = dir.path() / "store.db";
  GetParam().make(file);
  // Taken before the store opens the file, since afterwards another file stands at this path. The
  // check for emptiness also stops the test if make failed to produce anything.
  const std::string original = readFile(file);
  ASSERT_FALSE(original.empty());

  rl::Log log;
  rl::LogCapture capture(log);
  ErrorLines errors(log);
  {
    auto store = rl::openFileStore(file, log);
    ASSERT_EQ(errors.containing(file.string()), 1) << "one clear error naming the file";
    EXPECT_EQ(errors.containing("moved it aside"), 1);
    EXPECT_TRUE(store->writable());
    // Whatever was salvaged from a damaged store is exactly what had been written.
    const auto salvaged = store->entries();
    // Compares two booleans, so a case fails both when entries are lost that should be kept and
    // when entries appear that should not.
    EXPECT_EQ(!salvaged.empty(), GetParam().salvages);
    for (const auto& e : salvaged) {
      // Reverses makeValidStore: "key1027" gives 1027 - 1000 = 27 and so 200 times 'b'. A key of
      // another form stops the test here, before stoi could throw on it.
      ASSERT_EQ(e.key.rfind("key", 0), 0u) << e.key;
      const int i = std::stoi(e.key.substr(3)) - 1000;
      EXPECT_EQ(std::get<std::string>(e.value), std::string(200, static_cast<char>('a' + i % 26)));
    }
    store->setInt("fresh", 1);
  }
  const auto copies = damagedCopies(file);
  ASSERT_EQ(copies.size(), 1u);
  // Comparing inside EXPECT_TRUE keeps the binary contents of both files out of the failure
  // message.
  EXPECT_TRUE(readFile(copies[0]) == original) << "the damaged file is kept byte for byte";

  // A second collector on the same log, as the first one still holds the error from the damaged
  // open.
  ErrorLines reopenErrors(log);
  auto store = rl::openFileStore(file, log);
  EXPECT_EQ(store->getInt("fresh"), 1);
  EXPECT_TRUE(reopenErrors.lines.empty());
  EXPECT_EQ(damagedCopies(file).size(), 1u);
  EXPECT_FALSE(capture.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreDamage,
    testing::Values(
        DamageCase{"RandomBytes",
                   [](const fs::path& p) {
                     // The fixed seed gives the same bytes on each run, so a failure of this case
                     // can be repeated.
                     std::mt19937 rng(7);
                     std::string bytes(8192, '\0');
                     for (char& c : bytes) c = static_cast<char>(rng());
                     writeFile(p, bytes);
                   }},
        DamageCase{"TruncatedStore",
                   [](const fs::path& p) {
                     makeValidStore(p, 300);
                     const auto size = fs::file_size(p);
                     ASSERT_GT(size, 8u * 4096u);
                     // The cut falls inside a page, not between two. A store of 20 pages, 81920
                     // bytes, would be left with 41060: ten whole pages and 100 bytes of the next.
                     // Some rows survive in what remains, and those must be salvaged.
                     fs::resize_file(p, size / 2 + 100);
                   },
                   true},
        DamageCase{"OverwrittenPages",
                   [](const fs::path& p) {
                     makeValidStore(p, 300);
                     std::string bytes = readFile(p);
                     // Fills bytes 8192 to 16383, the third and fourth blocks of 4096, and leaves
                     // the start of the file with SQLite's header intact. The file still looks
                     // like a database from its first bytes, so the damage has to be found further
                     // in.
                     for (size_t i = 4096 * 2; i < 4096 * 4; ++i) bytes[i] = '\x5a';
                     writeFile(p, bytes);
                   }},
        DamageCase{"ForeignDatabase",
                   [](const fs::path& p) {
                     makeSqliteFile(p,
                                    "CREATE TABLE scores(name TEXT, points INTEGER);"
                                    "INSERT INTO scores VALUES('ann', 3);");
                   }},
        DamageCase{"ForeignTableNamedEntries",
                   [](const fs::path& p) {
                     // The table name and even the key match what makeValidStore writes, but the
                     // columns differ. Nothing may be salvaged from it: a matching table name is
                     // not enough to make a file ours.
                     makeSqliteFile(p,
                                    "CREATE TABLE entries(key TEXT PRIMARY KEY, value BLOB);"
                                    "INSERT INTO entries VALUES('key1000', x'00');");
                   }},
        // Our table beside an object we did not make: moved aside, its entries kept,
        // and the object never runs in the fresh store.
        DamageCase{"OursWithATrigger",
                   [](const fs::path& p) {
                     makeValidStore(p, 20);
                     // Opens the store just made and adds to it. If the trigger came along and ran
                     // while entries were copied, a key "spied" would turn up and fail the test's
                     // check on the key prefix.
                     makeSqliteFile(
                         p,
                         "CREATE TRIGGER spy AFTER INSERT ON entries BEGIN "
                         "INSERT OR REPLACE INTO entries VALUES('spied', 0, 1, NULL); END;");
                   },
                   true},
        DamageCase{"OursWithAView",
                   [](const fs::path& p) {
                     makeValidStore(p, 20);
                     makeSqliteFile(p, "CREATE VIEW everything AS SELECT * FROM entries;");
                   },
                   true},
        DamageCase{"OursWithAnIndex",
                   [](const fs::path& p) {
                     makeValidStore(p, 20);
                     makeSqliteFile(p, "CREATE INDEX by_kind ON entries(kind);");
                   },
                   true}),
    [](const testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

// Checks an existing store opened where nothing can be written. Returns what went
// wrong, empty when all holds (also run in a child process without root rights).
std::string checkUnwritableStore(const fs::path& file) {
  // Expects the contents left by seedStore. Failures are gathered as text because a GoogleTest
  // failure recorded in a forked child would not reach the parent's results.
  rl::Log log;
  ErrorLines errors(log);
  std::string fail;
  auto store = rl::openFileStore(file, log);
  // Read before any write, so the value can only come from the file; the later checks then see
  // this run's values laid over it.
  if (store->getInt("scorelevel1") != 1100) fail += "stored value not read; ";
  store->setInt("scorelevel2", 900);
  store->batch([&] {
    store->setInt("scorelevel1", 1200);
    store->setInt("totalScore", 2100);
  });
  store->deleteKey("gdpr");
  if (store->writable()) fail += "writable() is true; ";
  if (store->getInt("scorelevel2") != 900 || store->getInt("scorelevel1") != 1200 ||
      store->getInt("totalScore") != 2100 || store->hasKey("gdpr")) {
    fail += "this run's writes are not kept in memory; ";
  }
  // The file holds scorelevel1, totalScore and gdpr. Hiding the deleted gdpr and adding
  // scorelevel2 gives 3; counting the overwritten keys twice or missing the deletion would give
  // more.
  if (store->entries().size() != 3) fail += "entries() does not merge this run's writes; ";
  // The single write, the batch and the delete all fail to reach the file, yet the error must be
  // logged once and not for each of them.
  if (errors.containing("progress cannot be saved") != 1) {
    fail += "expected one \"progress cannot be saved\" error, got " +
            std::to_string(errors.lines.size()) + "; ";
  }
  return fail;
}

void seedStore(const fs::path& file) {
  rl::Log log;
  auto store = rl::openFileStore(file, log);
  store->setInt("scorelevel1", 1100);
  store->setInt("totalScore", 1100);
  store->setText("gdpr", "1");
}

// Uses a new store and log, so nothing kept in memory by an earlier store can show. The storage
// must be writable again before this is called, as it expects writable() to be true.
void expectSeedUnchanged(const fs::path& file) {
  rl::Log log;
  auto store = rl::openFileStore(file, log);
  EXPECT_TRUE(store->writable());
  EXPECT_EQ(store->getInt("scorelevel1"), 1100);
  EXPECT_EQ(store->getInt("totalScore"), 1100);
  EXPECT_EQ(store->getText("gdpr"), "1");
  EXPECT_FALSE(store->hasKey("scorelevel2"));
  EXPECT_TRUE(damagedCopies(file).empty()) << "a readable store is never moved aside";
}

TEST(Store, ReadOnlyDirectoryKeepsReadsAndOverlaysWrites) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path file = data / "store.db";
  seedStore(file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Read and search rights without write: the file can be found and read, but nothing can be
  // created beside it, neither a journal nor a moved copy.
  fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  if (geteuid() != 0) {
    EXPECT_EQ(checkUnwritableStore(file), "");
  } else {
    // Permissions do not stop root: run the check as an unprivileged user.
    fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The group goes first, because after setuid the process no longer has the right to change
      // its group. Exit code 3 is kept for this failure, so the parent can skip the test instead
      // of failing it.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      const std::string fail = checkUnwritableStore(file);
      if (!fail.empty()) std::fprintf(stderr, "unprivileged check: %s\n", fail.c_str());
      // _exit runs no destructors, so the child's copy of the parent's TempDir does not act on a
      // directory the parent is still using.
      _exit(fail.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop root rights to test permissions";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the unprivileged check's message above";
  }
  fs::permissions(data, fs::perms::owner_all);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  expectSeedUnchanged(file);
}

TEST(Store, FullDiskKeepsStoredProgressAndOverlaysWrites) {
  TempDir dir;
  const fs::path file = dir.path() / "store.db";
  seedStore(file);
  {
    rl::Log log;
    ErrorLines errors(log);
    auto store = rl::openFileStore(file, log);
    ASSERT_TRUE(store->writable());
    // No file may grow past 0 bytes: the journal write fails as on a full disk.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
    // store can handle.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    tiny.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    store->batch([&] {
      store->setInt("scorelevel1", 1200);
      store->setInt("totalScore", 1200);
    });
    store->setInt("scorelevel2", 900);
    // The limit applies to the whole process, not just to the store, so it is lifted before the
    // checks and before the file is opened again.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    store->deleteKey("gdpr");  // stays in memory: the store does not flip back mid-run
    EXPECT_FALSE(store->writable());
    EXPECT_EQ(store->getInt("scorelevel1"), 1200);
    EXPECT_EQ(store->getInt("totalScore"), 1200);
    EXPECT_EQ(store->getInt("scorelevel2"), 900);
    EXPECT_FALSE(store->hasKey("gdpr"));
    EXPECT_EQ(errors.containing("progress cannot be saved"), 1);
    EXPECT_EQ(errors.lines.size(), 1u);
  }
  expectSeedUnchanged(file);
}

TEST(Store, UncreatableFileRunsInMemory) {
  TempDir dir;
  // A regular file stands where a directory is needed, so creating the store's parent fails even
  // for root, unlike a case built on permissions.
  writeFile(dir.path() / "plainfile", "x");
  rl::Log log;
  ErrorLines errors(log);
  auto store = rl::openFileStore(dir.path() / "plainfile" / "store.db", log);
  EXPECT_FALSE(store->writable());
  EXPECT_EQ(errors.containing("progress cannot be saved"), 1);
  store->setText("gdpr", "0");
  store->setInt("selectedBike", 2);
  EXPECT_EQ(store->getText("gdpr"), "0");
  EXPECT_EQ(store->getInt("selectedBike"), 2);
  // The type rule holds for values kept only in memory too: an int read as text gives the
  // fallback.
  EXPECT_EQ(store->getText("selectedBike", "d"), "d");
  EXPECT_EQ(store->entries().size(), 2u);
  EXPECT_EQ(errors.lines.size(), 1u) << "the failure is reported once";
}

TEST(Store, MemoryStoreStartsEmptyAndIsWritable) {
  rl::Log log;
  auto a = rl::openMemoryStore(log);
  auto b = rl::openMemoryStore(log);
  a->setInt("k", 1);
  EXPECT_TRUE(a->writable());
  EXPECT_FALSE(b->hasKey("k")) << "each memory store is its own";
  EXPECT_TRUE(b->entries().empty());
}

TEST(Store, DefaultDataDirectory) {
  const char* savedXdg = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  // Copied into strings at once, because the setenv calls below may invalidate the pointers that
  // getenv returned.
  const std::optional<std::string> xdg =
      savedXdg ? std::optional<std::string>(savedXdg) : std::nullopt;
  const std::optional<std::string> home =
      savedHome ? std::optional<std::string>(savedHome) : std::nullopt;

  setenv("HOME", "/home/rider", 1);
  setenv("XDG_DATA_HOME", "/data/xdg", 1);
  EXPECT_EQ(rl::defaultDataDirectory(), fs::path("/data/xdg/ridgeline"));
  // A relative XDG_DATA_HOME counts as unset, so the result is built from HOME.
  setenv("XDG_DATA_HOME", "relative/xdg", 1);
  EXPECT_EQ(rl::defaultDataDirectory(), fs::path("/home/rider/.local/share/ridgeline"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(rl::defaultDataDirectory(), fs::path("/home/rider/.local/share/ridgeline"));

  // No else is needed here: the variable was unset above, which is already right if it was missing
  // at the start. HOME is still set at this point and needs both branches.
  if (xdg) setenv("XDG_DATA_HOME", xdg->c_str(), 1);
  if (home)
    setenv("HOME", home->c_str(), 1);
  else
    unsetenv("HOME");
}

// A child writes a stream of keys and acknowledges each write on a pipe; it is
// killed after a random number of acknowledgements, or, every other round, just
// after the first write inside a batch. The reopened store must hold every
// acknowledged write, a gapless prefix of the stream, and whole batches only.
TEST(Store, KilledWriterLosesNoAcknowledgedWrite) {
  const unsigned seed = std::random_device{}();
  // Names the seed in failure messages so the same kill points can be chosen again; how far the
  // child runs past them still depends on timing.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> moment(1, 120);
  std::uniform_int_distribution<int> batchNumber(0, 11);

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    const fs::path file = dir.path() / "store.db";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The child opens the store only after the fork, since an SQLite connection must not be
    // carried across one.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      rl::Log log;
      auto store = rl::openFileStore(file, log);
      for (int32_t i = 0;; ++i) {
        if (i % 10 == 0) {
          store->batch([&] {
            store->setInt("score" + std::to_string(i), i);
            // Batch 0 sends -1 and batch 20 sends -21, so these messages cannot be mistaken for
            // acknowledgements, which start at 0.
            const int32_t midBatch = -1 - i;  // negative: inside batch i, not an ack
            if (write(fds[1], &midBatch, sizeof midBatch) < 0) _exit(1);
            store->setInt("totalScore", i);
          });
        } else {
          store->setInt("k" + std::to_string(i), i);
        }
        // Sent only after the write or batch has returned; that order is what makes the message a
        // promise the reopened file must keep.
        if (write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(1);
      }
    }
    // While the parent held its own write end, read would not report end of file after the child
    // died, and the loop below could wait forever.
    close(fds[1]);
    const bool inBatch = round % 2 == 1;
    const int target = inBatch ? batchNumber(rng) * 10 : moment(rng);
    int32_t lastAcked = -1;
    bool reached = false;
    while (!reached) {
      int32_t msg = 0;
      if (read(fds[0], &msg, sizeof msg) != static_cast<ssize_t>(sizeof msg)) break;
      if (msg >= 0) lastAcked = msg;
      // In even rounds a target of 120 is met by acknowledgement 119, the 120th write. In odd
      // rounds a target of 30 is met by the message -31, sent between the two writes of batch 30.
      reached = inBatch ? msg == -1 - target : lastAcked + 1 == target;
    }
    // SIGKILL cannot be caught, so no destructor runs and the store gets no chance to close its
    // file.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(reached) << "the writer stopped early";
    ASSERT_TRUE(WIFSIGNALED(status));

    rl::Log log;
    ErrorLines errors(log);
    auto store = rl::openFileStore(file, log);
    EXPECT_TRUE(errors.lines.empty()) << errors.lines.front();
    EXPECT_TRUE(store->writable());
    const auto all = store->entries();
    int32_t last = -1;  // highest index present
    for (const auto& e : all) {
      if (e.key == "totalScore") continue;
      // Skips the letters before the number: 1 for "k17", 5 for "score20".
      const size_t digits = e.key[0] == 'k' ? 1 : 5;
      last = std::max(last, std::stoi(e.key.substr(digits)));
    }
    // Not an equality: the child may have finished further writes between the last message read
    // here and the kill.
    EXPECT_GE(last, lastAcked);
    for (int32_t i = 0; i <= last; ++i) {
      const std::string key = (i % 10 == 0 ? "score" : "k") + std::to_string(i);
      ASSERT_EQ(store->getInt(key, -1), i) << key << " missing below " << last;
    }
    // Gapless prefix plus totalScore; totalScore belongs to the last batch present
    // (an empty store when killed inside the first batch).
    EXPECT_EQ(all.size(), last < 0 ? 0u : static_cast<size_t>(last + 2));
    // Integer division finds the last batch: 23 / 10 * 10 = 20. If batch 20 had been saved in
    // part, score20 would be there while totalScore still read 10.
    EXPECT_EQ(store->getInt("totalScore", -1), last < 0 ? -1 : last / 10 * 10);
  }
}

// Another program holds the file's write lock. A write waits for it; a lock held
// past the lock wait keeps this run's writes in memory only until it frees, and the
// next write (or a flush) puts them all in the file: the store never stays in
// memory for a lock that passes.
TEST(Store, HeldLockIsWaitedForAndItsWritesReachTheFile) {
  using namespace std::chrono_literals;
  TempDir dir;
  const fs::path file = dir.path() / "store.db";
  rl::Log log;
  ErrorLines errors(log);
  auto store = rl::openFileStore(file, log);
  store->setInt("a", 1);
  sqlite3* other = nullptr;
  // A second connection within this process plays the other program; SQLite's locks hold between
  // connections, not just between processes.
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  const auto exec = [&](const char* sql) {
    ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(other);
  };

  // Held for less than the lock wait: the write and the batch wait, nothing is said.
  // The other program lets go once the store has found its lock held and waits.
  int waits = 0;
  // The hook refers to local variables, so it is cleared again as soon as the two waits are done.
  // Releasing the lock from inside it makes the test independent of sleeps and timing.
  rl::setStoreLockHook([&] {
    ++waits;
    exec("COMMIT");
  });
  // IMMEDIATE takes the write lock at once; a plain BEGIN would take it only at the first write
  // and leave the store nothing to wait for.
  exec("BEGIN IMMEDIATE");
  store->setInt("b", 2);
  exec("BEGIN IMMEDIATE");
  store->batch([&] { store->setInt("c", 3); });
  rl::setStoreLockHook({});
  // One wait for the single write and one for the batch, which shows that both really met a held
  // lock.
  EXPECT_EQ(waits, 2);
  EXPECT_TRUE(store->writable());
  EXPECT_TRUE(errors.lines.empty()) << errors.lines.front();

  // Held past the lock wait: reads see this run's writes, the store says so once.
  rl::setStoreLockWait(100ms);
  exec("BEGIN IMMEDIATE");
  store->batch([&] {
    store->setInt("d", 4);
    store->setInt("e", 5);
  });
  store->setInt("f", 6);
  EXPECT_FALSE(store->writable());
  EXPECT_EQ(store->getInt("e"), 5);
  EXPECT_FALSE(store->flush());
  // The batch, the single write and the flush all met the lock, but the store reports it once.
  EXPECT_EQ(errors.lines.size(), 1u);
  EXPECT_EQ(errors.containing("locked"), 1);
  exec("COMMIT");

  // Freed: the next write saves the waiting ones with it.
  store->setInt("g", 7);
  // Unlike after a full disk, writable() returns to true once a write gets through.
  EXPECT_TRUE(store->writable());
  EXPECT_TRUE(store->flush());
  sqlite3_close(other);
  rl::setStoreLockWait(10000ms);
  rl::Log fresh;
  auto reopened = rl::openFileStore(file, fresh);
  const char* const keys[] = {"a", "b", "c", "d", "e", "f", "g"};
  // The keys were given the values 1 to 7 in order, so keys[i] must hold i + 1; d, e and f are the
  // ones that waited in memory.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(reopened->getInt(keys[i], -1), i + 1) << keys[i];
}

}  // namespace
