// SQLite backend: one connection per process behind a lock (a statement takes
// microseconds; the rides are verified outside it), write-ahead logging so readers
// never wait for the writer, and a wait of up to 10 s for another process's
// transaction. A held job is marked with its taker ("pid:random"); one whose taker
// is gone (killed) or held past the lease goes back to the queue.
#include <signal.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "server/storage.h"

namespace rl::server {

namespace {

// Keeps players, queued replays, accepted rides and each player's best times in a SQLite file. A
// replay enters through submit or enqueue as a job; take marks the oldest one as held and hands
// out a lease, and the lease's accept or refuse closes the job, which outcome then reports. A
// lease dropped without an answer puts its job back. The public calls that use the database lock
// one mutex, open a transaction where several statements must stand or fall together, and run
// short-lived prepared statements. migrate has to run on a new file before anything touches the
// tables.
int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Run in this order by migrate, because later tables refer to earlier ones. The UNIQUE job_id in
// rides allows one ride per job, and the primary key of bests allows one row per player for a
// level and bike. bests_order has the columns of the ranking's ORDER BY, so a page can be read in
// index order without sorting. jobs.ride_id carries no REFERENCES clause, which is what lets
// removePlayer delete rides before jobs.
const char* const kSchemaV1[] = {
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE players (id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
    " skeleton TEXT NOT NULL UNIQUE, token_hash TEXT NOT NULL UNIQUE, created_at INTEGER NOT NULL)",
    "CREATE TABLE jobs (id INTEGER PRIMARY KEY, player_id INTEGER NOT NULL REFERENCES players(id),"
    " replay TEXT NOT NULL, state TEXT NOT NULL CHECK (state IN ('queued', 'taken', 'done')),"
    " taken_by TEXT, taken_at INTEGER, attempts INTEGER NOT NULL DEFAULT 0, ride_id INTEGER,"
    " status INTEGER, code TEXT, message TEXT, submitted_at INTEGER NOT NULL, done_at INTEGER)",
    "CREATE INDEX jobs_open ON jobs (state, id)",
    "CREATE TABLE rides (id INTEGER PRIMARY KEY, job_id INTEGER NOT NULL UNIQUE REFERENCES "
    "jobs(id),"
    " player_id INTEGER NOT NULL REFERENCES players(id), level INTEGER NOT NULL,"
    " bike INTEGER NOT NULL, time_cs INTEGER NOT NULL, score INTEGER NOT NULL,"
    " medal INTEGER NOT NULL, steps INTEGER NOT NULL, replay TEXT NOT NULL,"
    " created_at INTEGER NOT NULL)",
    "CREATE TABLE bests (level INTEGER NOT NULL, bike INTEGER NOT NULL,"
    " player_id INTEGER NOT NULL REFERENCES players(id), ride_id INTEGER NOT NULL REFERENCES "
    "rides(id),"
    " time_cs INTEGER NOT NULL, PRIMARY KEY (level, bike, player_id))",
    "CREATE INDEX bests_order ON bests (level, bike, time_cs, ride_id)",
};

class Db;

// One prepared statement; values bound by position from 1.
class Stmt {
 public:
  // When preparing fails, SQLite leaves stmt_ null, so nothing leaks although the destructor does
  // not run after a throwing constructor.
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw StorageError(std::string("SQLite: ") + sqlite3_errmsg(db) + " in: " + sql);
  }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& bind(int i, int64_t v) {
    check(sqlite3_bind_int64(stmt_, i, v));
    return *this;
  }
  Stmt& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the string may change or die before
    // step() runs.
    check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // A separate type lets addPlayer and accept treat a refused row as an ordinary answer, while
    // callers that catch StorageError still see it as a failure. Foreign key violations arrive
    // here too, for example an enqueue for a player id that does not exist.
    if (rc == SQLITE_CONSTRAINT) throw Constraint();
    throw StorageError(std::string("SQLite: ") + sqlite3_errmsg(db_));
  }
  // Columns count from 0, unlike the bound parameters. A NULL reads as 0, so call null() first
  // where the two must be told apart.
  int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  bool null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::string text(int col) const {
    // The text has to be fetched before its byte count: this call may convert the value to UTF-8,
    // and sqlite3_column_bytes then gives the length of the converted form. A NULL column becomes
    // an empty string.
    const auto* p = sqlite3_column_text(stmt_, col);
    return p == nullptr ? std::string()
                        : std::string(reinterpret_cast<const char*>(p),
                                      static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
  }

  // A row that a UNIQUE or CHECK constraint keeps out.
  struct Constraint : StorageError {
    Constraint() : StorageError("SQLite: a constraint refused the row") {}
  };

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) throw StorageError(std::string("SQLite: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied before the free below, since SQLite owns the buffer that message points to.
    const std::string why = message != nullptr ? message : "unknown error";
    sqlite3_free(message);
    throw StorageError("SQLite: " + why + " in: " + sql);
  }
}

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at the start, so what a transaction reads cannot be changed by
  // another process before it writes. Declare it after the lock_guard and before the statements:
  // destruction then finalizes the statements, rolls back if needed, and releases the mutex last.
  explicit Transaction(sqlite3* db) : db_(db) { exec(db_, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    // Calls sqlite3_exec directly because exec() throws, and a throw from a destructor during
    // unwinding would end the program. Plain early returns without commit() come through here as
    // well.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    exec(db_, "COMMIT");
    // Set only after COMMIT has succeeded; if it throws, the destructor still rolls back.
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

// A taker "pid:random" that is gone: its process does not exist, or this process
// has its number but another random part (a restart that got the same number).
bool takerGone(const std::string& taker, const std::string& me) {
  const size_t colon = taker.find(':');
  if (colon == std::string::npos || colon == 0) return true;
  const std::string pidText = taker.substr(0, colon);
  // At most nine digits keeps the value within 999999999, so neither stol nor a 32-bit pid_t can
  // overflow.
  if (pidText.find_first_not_of("0123456789") != std::string::npos || pidText.size() > 9)
    return true;
  const pid_t pid = static_cast<pid_t>(std::stol(pidText));
  const std::string mine = me.substr(0, me.find(':'));
  if (pidText == mine) return taker != me;
  // Signal 0 sends nothing and only tests for the process. Any error other than ESRCH, such as
  // EPERM for another user's process, means that it exists, so its job is left alone.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

class SqliteStorage;

// Holds a reference to the storage and uses its mutex and connection, also in the destructor, so a
// lease must not outlive the storage that made it.
class SqliteLease : public JobLease {
 public:
  SqliteLease(SqliteStorage& s, std::string worker) : storage_(s), worker_(std::move(worker)) {}
  ~SqliteLease() override;
  std::optional<int64_t> accept(const NewRide& ride) override;
  void refuse(int status, const std::string& code, const std::string& message) override;

 private:
  SqliteStorage& storage_;
  std::string worker_;
  bool finished_ = false;
};

class SqliteStorage : public Storage {
 public:
  explicit SqliteStorage(const std::string& file) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    // The error code is ignored on purpose: if the directory is missing afterwards, opening the
    // file fails and reports it. A bare file name has an empty parent and needs no directory.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      // SQLite usually hands back a connection even when opening fails, and it must be closed here
      // because the destructor does not run after a throw. The message is read first, since it
      // belongs to that connection.
      sqlite3_close(db_);
      db_ = nullptr;
      throw StorageError(file + ": cannot open the database: " + why);
    }
    sqlite3_busy_timeout(db_, 10000);
    exec(db_, "PRAGMA journal_mode = WAL");
    exec(db_, "PRAGMA synchronous = FULL");
    // SQLite keeps this setting per connection, so it is made at every opening; without it the
    // REFERENCES clauses may go unchecked.
    exec(db_, "PRAGMA foreign_keys = ON");
  }
  ~SqliteStorage() override { sqlite3_close(db_); }

  void migrate() override {
    std::lock_guard lock(mutex_);
    // Looking up the version inside the write transaction lets two processes start on the same new
    // file: the second waits, then finds version 1 and creates nothing. A failure midway leaves no
    // partial schema.
    Transaction tx(db_);
    Stmt has(db_,
             "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'");
    has.step();
    int version = 0;
    if (has.integer(0) > 0) {
      Stmt v(db_, "SELECT max(version) FROM schema_version");
      if (v.step() && !v.null(0)) version = static_cast<int>(v.integer(0));
    }
    if (version > kSchemaVersion)
      throw StorageError("the database's schema is version " + std::to_string(version) +
                         ", newer than this server's " + std::to_string(kSchemaVersion));
    if (version < 1) {
      for (const char* sql : kSchemaV1) exec(db_, sql);
      exec(db_, "INSERT INTO schema_version (version) VALUES (1)");
    }
    // Later versions: one step per version here, each in this transaction.
    tx.commit();
  }

  int schemaVersion() override {
    std::lock_guard lock(mutex_);
    Stmt v(db_, "SELECT max(version) FROM schema_version");
    // max() over an empty table gives one NULL row, which reads as 0. Before migrate has created
    // the table, preparing the query throws instead.
    return v.step() ? static_cast<int>(v.integer(0)) : 0;
  }

  std::optional<int64_t> addPlayer(const std::string& name, const std::string& skeleton,
                                   const std::string& tokenHash) override {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT INTO players (name, skeleton, token_hash, created_at) VALUES (?, ?, ?, ?)");
    s.bind(1, name).bind(2, skeleton).bind(3, tokenHash).bind(4, nowSeconds());
    try {
      s.step();
    } catch (const Stmt::Constraint&) {
      // The skeleton or the token hash is already in use. Names alone may repeat, as only those
      // two columns are UNIQUE.
      return std::nullopt;
    }
    // The row id belongs to the connection, so it must be read under the same lock as the insert;
    // otherwise another thread's insert could replace it.
    return sqlite3_last_insert_rowid(db_);
  }

  std::optional<int64_t> playerByToken(const std::string& tokenHash) override {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT id FROM players WHERE token_hash = ?");
    s.bind(1, tokenHash);
    if (!s.step()) return std::nullopt;
    return s.integer(0);
  }

  // Returns how many rides were deleted, or nothing for an unknown player, in which case the
  // transaction is rolled back.
  std::optional<int64_t> removePlayer(int64_t player) override {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    // Children first: a best names its ride, a ride its job, all of them the player.
    // A worker still verifying one of the jobs finds it gone and keeps nothing.
    Stmt bests(db_, "DELETE FROM bests WHERE player_id = ?");
    bests.bind(1, player);
    bests.step();
    Stmt rides(db_, "DELETE FROM rides WHERE player_id = ?");
    rides.bind(1, player);
    rides.step();
    // Read at once, because the next DELETE overwrites the count.
    const int64_t removed = sqlite3_changes(db_);
    Stmt jobs(db_, "DELETE FROM jobs WHERE player_id = ?");
    jobs.bind(1, player);
    jobs.step();
    Stmt gone(db_, "DELETE FROM players WHERE id = ?");
    gone.bind(1, player);
    gone.step();
    if (sqlite3_changes(db_) != 1) return std::nullopt;
    tx.commit();
    return removed;
  }

  int64_t enqueue(int64_t player, const std::string& replay) override {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "INSERT INTO jobs (player_id, replay, state, submitted_at) VALUES (?, ?, 'queued', ?)");
    s.bind(1, player).bind(2, replay).bind(3, nowSeconds());
    s.step();
    return sqlite3_last_insert_rowid(db_);
  }

  // Makes sending the same replay twice harmless: an accepted ride is returned first, then a job
  // still open, and only otherwise is a new job queued. A refused job matches neither lookup, so
  // its replay can be sent again and gets a new job. The write lock keeps another process from
  // queuing the same replay between the lookups and the insert.
  Submission submit(int64_t player, int level, int bike, const std::string& replay) override {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    Submission out;
    Stmt r(db_,
           "SELECT id FROM rides WHERE player_id = ? AND level = ? AND bike = ? AND replay = ?"
           " ORDER BY id LIMIT 1");
    r.bind(1, player).bind(2, level).bind(3, bike).bind(4, replay);
    if (r.step()) {
      out.ride = r.integer(0);
      return out;
    }
    // Jobs do not store level or bike, so an open job is matched by player and replay alone.
    Stmt j(db_,
           "SELECT id FROM jobs WHERE player_id = ? AND state <> 'done' AND replay = ?"
           " ORDER BY id LIMIT 1");
    j.bind(1, player).bind(2, replay);
    if (j.step()) {
      out.job = j.integer(0);
      return out;
    }
    Stmt s(db_,
           "INSERT INTO jobs (player_id, replay, state, submitted_at) VALUES (?, ?, 'queued', ?)");
    s.bind(1, player).bind(2, replay).bind(3, nowSeconds());
    s.step();
    out.job = sqlite3_last_insert_rowid(db_);
    tx.commit();
    return out;
  }

  int64_t queueLength() override {
    std::lock_guard lock(mutex_);
    // Counts jobs being verified as well as those waiting.
    Stmt s(db_, "SELECT count(*) FROM jobs WHERE state <> 'done'");
    s.step();
    return s.integer(0);
  }

  std::unique_ptr<JobLease> take(const std::string& worker) override {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    // Runs first, so a job put back here can be taken in the same call. A reclaimed job keeps its
    // id and so goes ahead of newer ones.
    reclaim(worker);
    Stmt s(db_,
           "SELECT id, player_id, replay, attempts FROM jobs WHERE state = 'queued' ORDER BY id "
           "LIMIT 1");
    // Rolling back here loses no reclaimed job: had reclaim put one back, this query would have
    // found it.
    if (!s.step()) return nullptr;
    auto lease = std::make_unique<SqliteLease>(*this, worker);
    lease->id = s.integer(0);
    lease->player = s.integer(1);
    lease->replay = s.text(2);
    // The row is read before the UPDATE below adds one, so the lease counts the current try
    // itself: a stored 0 gives 1 in both places.
    lease->attempts = static_cast<int>(s.integer(3)) + 1;
    Stmt u(db_,
           "UPDATE jobs SET state = 'taken', taken_by = ?, taken_at = ?, attempts = attempts + 1 "
           "WHERE id = ?");
    u.bind(1, worker).bind(2, nowSeconds()).bind(3, lease->id);
    u.step();
    tx.commit();
    return lease;
  }

  JobOutcome outcome(int64_t job) override {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT state, ride_id, status, code, message FROM jobs WHERE id = ?");
    s.bind(1, job);
    JobOutcome out;
    // An unknown job, including one deleted with its player, gives a default-constructed
    // JobOutcome.
    if (!s.step()) return out;
    if (s.text(0) != "done") {
      out.state = JobOutcome::State::Waiting;
    } else if (!s.null(1)) {
      out.state = JobOutcome::State::Accepted;
      out.ride = s.integer(1);
    } else {
      out.state = JobOutcome::State::Refused;
      out.status = static_cast<int>(s.integer(2));
      out.code = s.text(3);
      out.message = s.text(4);
    }
    return out;
  }

  std::vector<TableRow> table(int level, int bike, int64_t offset, int64_t limit) override {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "SELECT b.player_id, p.name, b.time_cs, r.medal, r.created_at, b.ride_id FROM bests b"
           " JOIN players p ON p.id = b.player_id JOIN rides r ON r.id = b.ride_id"
           " WHERE b.level = ? AND b.bike = ? ORDER BY b.time_cs, b.ride_id LIMIT ? OFFSET ?");
    s.bind(1, level).bind(2, bike).bind(3, limit).bind(4, offset);
    std::vector<TableRow> rows;
    while (s.step()) {
      TableRow row;
      // rows.size() is taken before the push, so with offset 20 the first row gets rank 21. Equal
      // times still get different ranks, the lower ride id first.
      row.rank = offset + static_cast<int64_t>(rows.size()) + 1;
      row.player = s.integer(0);
      row.name = s.text(1);
      row.timeHundredths = static_cast<int>(s.integer(2));
      row.medal = static_cast<int>(s.integer(3));
      row.date = s.integer(4);
      row.ride = s.integer(5);
      rows.push_back(std::move(row));
    }
    return rows;
  }

  int64_t tableSize(int level, int bike) override {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT count(*) FROM bests WHERE level = ? AND bike = ?");
    s.bind(1, level).bind(2, bike);
    s.step();
    return s.integer(0);
  }

  int64_t rankOf(int64_t ride) override {
    std::lock_guard lock(mutex_);
    // Counts the other players' bests that come before this ride, in the same order as table(). If
    // others hold 3000, 3100 and 3200 and this ride is a later 3100, two precede it and the rank
    // is 3. The player's own best is left out, so a slower ride is ranked as if it were their
    // entry. An id that is not found also yields 1, as the count is then 0.
    Stmt s(db_,
           "SELECT 1 + count(*) FROM rides r JOIN bests b ON b.level = r.level AND b.bike = r.bike"
           " AND b.player_id <> r.player_id AND (b.time_cs < r.time_cs OR"
           " (b.time_cs = r.time_cs AND b.ride_id < r.id)) WHERE r.id = ?");
    s.bind(1, ride);
    s.step();
    return s.integer(0);
  }

  std::optional<int64_t> bestRideOf(int64_t player, int level, int bike) override {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT ride_id FROM bests WHERE player_id = ? AND level = ? AND bike = ?");
    s.bind(1, player).bind(2, level).bind(3, bike);
    if (!s.step()) return std::nullopt;
    return s.integer(0);
  }

  std::optional<RideInfo> ride(int64_t id) override {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "SELECT player_id, level, bike, time_cs, score, medal, replay FROM rides WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    RideInfo r;
    r.id = id;
    r.player = s.integer(0);
    r.level = static_cast<int>(s.integer(1));
    r.bike = static_cast<int>(s.integer(2));
    r.timeHundredths = static_cast<int>(s.integer(3));
    r.score = static_cast<int>(s.integer(4));
    r.medal = static_cast<int>(s.integer(5));
    r.replay = s.text(6);
    return r;
  }

  int64_t rideCount() override {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT count(*) FROM rides");
    s.step();
    return s.integer(0);
  }

  int64_t playerCount() override {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT count(*) FROM players");
    s.step();
    return s.integer(0);
  }

  bool healthy() override {
    try {
      std::lock_guard lock(mutex_);
      Stmt s(db_, "SELECT 1");
      return s.step();
    } catch (const StorageError&) {
      return false;
    }
  }

  void setLeaseSeconds(int seconds) override { leaseSeconds_ = seconds; }

 private:
  friend class SqliteLease;

  // Puts back the jobs whose taker is gone or has held them past the lease.
  void reclaim(const std::string& me) {
    Stmt s(db_, "SELECT id, taken_by, taken_at FROM jobs WHERE state = 'taken'");
    // Ids are gathered first and updated afterwards, because changing state while the SELECT runs
    // would alter the rows it is walking through.
    std::vector<int64_t> stale;
    const int64_t now = nowSeconds();
    while (s.step()) {
      // The comparison is strict: with a lease of 600 seconds, a job taken at 1000 is still held
      // at 1600 and goes back from 1601 on. This also covers jobs held by this very process.
      if (takerGone(s.text(1), me) || s.integer(2) + leaseSeconds_ < now)
        stale.push_back(s.integer(0));
    }
    for (const int64_t id : stale) {
      Stmt u(db_, "UPDATE jobs SET state = 'queued', taken_by = NULL WHERE id = ?");
      u.bind(1, id);
      u.step();
    }
  }

  sqlite3* db_ = nullptr;
  std::mutex mutex_;
  int leaseSeconds_ = 600;
};

SqliteLease::~SqliteLease() {
  if (finished_) return;
  try {
    std::lock_guard lock(storage_.mutex_);
    // The conditions on state and taker make this do nothing when the job was deleted, finished,
    // or passed to a worker with another mark.
    Stmt u(storage_.db_,
           "UPDATE jobs SET state = 'queued', taken_by = NULL WHERE id = ? AND state = 'taken' AND "
           "taken_by = ?");
    u.bind(1, id).bind(2, worker_);
    u.step();
  } catch (...) {
    // The job stays held by this process; the next taker puts it back once it is gone.
  }
}

std::optional<int64_t> SqliteLease::accept(const NewRide& ride) {
  std::lock_guard lock(storage_.mutex_);
  sqlite3* db = storage_.db_;
  Transaction tx(db);
  const int64_t now = nowSeconds();
  // Checks the hold and stores the ride in one statement: the SELECT yields the job's row, with
  // its replay, only while this worker holds it. Otherwise nothing is inserted and the change
  // count below is 0.
  Stmt add(
      db,
      "INSERT INTO rides (job_id, player_id, level, bike, time_cs, score, medal, steps, replay,"
      " created_at) SELECT id, ?, ?, ?, ?, ?, ?, ?, replay, ? FROM jobs"
      " WHERE id = ? AND state = 'taken' AND taken_by = ?");
  add.bind(1, ride.player).bind(2, ride.level).bind(3, ride.bike).bind(4, ride.timeHundredths);
  add.bind(5, ride.score).bind(6, ride.medal).bind(7, ride.steps).bind(8, now).bind(9, id);
  add.bind(10, worker_);
  finished_ = true;
  try {
    add.step();
  } catch (const Stmt::Constraint&) {
    return std::nullopt;  // a ride of this job is kept already: never twice
  }
  if (sqlite3_changes(db) != 1) return std::nullopt;  // no longer ours
  const int64_t rideId = sqlite3_last_insert_rowid(db);
  // Replaces the player's best only with a strictly faster time. Against a best of 3412, a new
  // 3412 leaves the earlier ride in place, which also keeps its lead in ties, while 3411 takes
  // over.
  Stmt best(db,
            "INSERT INTO bests (level, bike, player_id, ride_id, time_cs) VALUES (?, ?, ?, ?, ?)"
            " ON CONFLICT (level, bike, player_id) DO UPDATE SET ride_id = excluded.ride_id,"
            " time_cs = excluded.time_cs WHERE excluded.time_cs < bests.time_cs");
  best.bind(1, ride.level).bind(2, ride.bike).bind(3, ride.player).bind(4, rideId);
  best.bind(5, ride.timeHundredths);
  best.step();
  // The job's replay can be emptied because the ride now has its own copy. This commits together
  // with the ride and the best, so a job never shows as done without its ride.
  Stmt done(db,
            "UPDATE jobs SET state = 'done', ride_id = ?, status = 201, replay = '', done_at = ?"
            " WHERE id = ?");
  done.bind(1, rideId).bind(2, now).bind(3, id);
  done.step();
  tx.commit();
  return rideId;
}

void SqliteLease::refuse(int status, const std::string& code, const std::string& message) {
  std::lock_guard lock(storage_.mutex_);
  // One statement is atomic by itself, so no transaction is needed. If the job is no longer held
  // under this mark, no row matches and the refusal is dropped silently.
  Stmt done(storage_.db_,
            "UPDATE jobs SET state = 'done', status = ?, code = ?, message = ?, replay = '',"
            " done_at = ? WHERE id = ? AND state = 'taken' AND taken_by = ?");
  done.bind(1, status).bind(2, code).bind(3, message).bind(4, nowSeconds()).bind(5, id);
  done.bind(6, worker_);
  done.step();
  // Set only after the update went through, so if it throws, the destructor still tries to put the
  // job back.
  finished_ = true;
}

}  // namespace

// Throws StorageError if the file cannot be opened or configured. It creates no tables; that is
// left to migrate().
std::unique_ptr<Storage> openSqliteStorage(const std::string& file) {
  return std::make_unique<SqliteStorage>(file);
}

}  // namespace rl::server
