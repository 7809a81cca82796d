// PostgreSQL backend (libpqxx): connections from a small pool, one per statement
// or transaction, so several threads and several server processes share one
// database. A job is held by a transaction that locks its row (FOR NO KEY UPDATE
// SKIP LOCKED, so other takers pass over it) for as long as the ride is verified;
// a process killed meanwhile drops its connection, the database rolls that
// transaction back and the job is free for the next taker at once. A connection
// found broken (the database restarted) is replaced on the next use.
#include <chrono>
#include <mutex>
#include <pqxx/pqxx>

#include "server/storage.h"

namespace rl::server {

namespace {

// Whole seconds since 1970 by this machine's clock, not the database's. They are only stored: the
// order of the queue and ties between equal times go by row id, so clocks that differ between
// processes do not reorder anything.
int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Any number; the one lock that migrations of this schema take.
constexpr int64_t kMigrationLock = 0x7269646573;

// Run in this order by migrate(), because a table must exist before another references it:
// players, then jobs, then rides, then bests. The UNIQUE job_id lets a job yield at most one ride,
// and the primary key of bests keeps one row per player, level and bike, which is the conflict
// accept() relies on. A job's row still says 'queued' while a taker holds it; the row lock alone
// marks it as held.
const char* const kSchemaV1[] = {
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE players (id BIGSERIAL PRIMARY KEY, name TEXT NOT NULL,"
    " skeleton TEXT NOT NULL UNIQUE, token_hash TEXT NOT NULL UNIQUE, created_at BIGINT NOT NULL)",
    "CREATE TABLE jobs (id BIGSERIAL PRIMARY KEY, player_id BIGINT NOT NULL REFERENCES players(id),"
    " replay TEXT NOT NULL, state TEXT NOT NULL CHECK (state IN ('queued', 'taken', 'done')),"
    " taken_by TEXT, taken_at BIGINT, attempts INTEGER NOT NULL DEFAULT 0, ride_id BIGINT,"
    " status INTEGER, code TEXT, message TEXT, submitted_at BIGINT NOT NULL, done_at BIGINT)",
    "CREATE INDEX jobs_open ON jobs (state, id)",
    // Counted outside the taker's transaction, so a take that kills its process counts.
    "CREATE TABLE job_attempts (job_id BIGINT PRIMARY KEY, attempts INTEGER NOT NULL)",
    "CREATE TABLE rides (id BIGSERIAL PRIMARY KEY, job_id BIGINT NOT NULL UNIQUE REFERENCES "
    "jobs(id),"
    " player_id BIGINT NOT NULL REFERENCES players(id), level INTEGER NOT NULL,"
    " bike INTEGER NOT NULL, time_cs INTEGER NOT NULL, score INTEGER NOT NULL,"
    " medal INTEGER NOT NULL, steps BIGINT NOT NULL, replay TEXT NOT NULL,"
    " created_at BIGINT NOT NULL)",
    "CREATE TABLE bests (level INTEGER NOT NULL, bike INTEGER NOT NULL,"
    " player_id BIGINT NOT NULL REFERENCES players(id), ride_id BIGINT NOT NULL REFERENCES "
    "rides(id),"
    " time_cs INTEGER NOT NULL, PRIMARY KEY (level, bike, player_id))",
    "CREATE INDEX bests_order ON bests (level, bike, time_cs, ride_id)",
};

using Connection = std::unique_ptr<pqxx::connection>;

// Idle connections shared by all threads. A connection taken out belongs to its user alone until
// put() gives it back; one that is simply destroyed is closed and leaves no trace here, so there
// is no count to keep right.
class Pool {
 public:
  explicit Pool(std::string where) : where_(std::move(where)) {}

  // Hands out the connection returned last, or opens a new one when none is idle. An idle one is
  // not tested here, so its user must be ready for pqxx::broken_connection on first use, as run()
  // and take() are.
  Connection get() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        Connection c = std::move(idle_.back());
        idle_.pop_back();
        return c;
      }
    }
    // Connecting happens after the lock is released, so a slow database does not hold up threads
    // that only want to return or reuse a connection.
    try {
      return std::make_unique<pqxx::connection>(where_);
    } catch (const std::exception& e) {
      throw StorageError(std::string("PostgreSQL: cannot connect: ") + e.what());
    }
  }
  void put(Connection c) {
    // A moved-from or closed connection is dropped here, which lets callers return whatever they
    // hold without checking it first.
    if (!c || !c->is_open()) return;
    std::lock_guard lock(mutex_);
    // The limit is on idle connections, not on open ones: with 64 already waiting, the next one
    // returned is closed instead of kept.
    if (idle_.size() < 64) idle_.push_back(std::move(c));
  }

 private:
  std::string where_;
  std::mutex mutex_;
  std::vector<Connection> idle_;
};

class PgStorage;

// A held job is an open transaction on a connection of its own. The lease therefore keeps that
// connection out of the pool for the whole verification, and must not outlive the pool it refers
// to.
class PgLease : public JobLease {
 public:
  PgLease(Pool& pool, Connection c) : pool_(pool), conn_(std::move(c)) {
    tx_ = std::make_unique<pqxx::work>(*conn_);
  }
  ~PgLease() override {
    // Unfinished: the transaction rolls back and the row lock goes with it.
    try {
      // The transaction must end before its connection goes back, or the next user would get a
      // connection with a transaction still open on it. After a commit this only frees the object.
      // Errors are swallowed because a destructor must not throw.
      tx_.reset();
      pool_.put(std::move(conn_));
    } catch (const std::exception&) {
    }
  }
  pqxx::work& tx() { return *tx_; }

  // Ride, best and job change in the lease's own transaction, so they appear together at the
  // commit, which also releases the row lock. The ride goes first: its insert reads the replay
  // from the job's row and requires state 'queued', both of which the last statement changes, and
  // the best must reference an existing ride.
  std::optional<int64_t> accept(const NewRide& ride) override {
    try {
      pqxx::work& w = *tx_;
      const int64_t now = nowSeconds();
      const pqxx::result add = w.exec_params(
          "INSERT INTO rides (job_id, player_id, level, bike, time_cs, score, medal, steps, replay,"
          " created_at) SELECT id, $1, $2, $3, $4, $5, $6, $7, replay, $8 FROM jobs"
          " WHERE id = $9 AND state = 'queued' RETURNING id",
          ride.player, ride.level, ride.bike, ride.timeHundredths, ride.score, ride.medal,
          ride.steps, now, id);
      // No row came back, so the job is gone or already closed. Nothing is committed, and the
      // lease's destructor ends the transaction.
      if (add.empty()) return std::nullopt;
      const int64_t rideId = add[0][0].as<int64_t>();
      // The update applies only to a strictly faster time. With a best of 3150, a new ride of 3150
      // leaves the earlier ride in place, while 3149 replaces both the ride and the time.
      w.exec_params(
          "INSERT INTO bests (level, bike, player_id, ride_id, time_cs) VALUES ($1, $2, $3, $4, $5)"
          " ON CONFLICT (level, bike, player_id) DO UPDATE SET ride_id = excluded.ride_id,"
          " time_cs = excluded.time_cs WHERE excluded.time_cs < bests.time_cs",
          ride.level, ride.bike, ride.player, rideId, ride.timeHundredths);
      // The job's replay is emptied because the ride's row now has its own copy. The ride_id set
      // here is what makes outcome() report the job as accepted.
      w.exec_params(
          "UPDATE jobs SET state = 'done', ride_id = $1, status = 201, replay = '', done_at = $2"
          " WHERE id = $3",
          rideId, now, id);
      w.commit();
      return rideId;
    } catch (const std::exception& e) {
      throw StorageError(std::string("PostgreSQL: ") + e.what());
    }
  }

  // Leaves ride_id null, by which outcome() tells a refusal from an acceptance. The replay is
  // cleared, so submit() cannot match a refused job and the same replay sent again makes a new
  // one.
  void refuse(int status, const std::string& code, const std::string& message) override {
    try {
      pqxx::work& w = *tx_;
      w.exec_params(
          "UPDATE jobs SET state = 'done', status = $1, code = $2, message = $3, replay = '',"
          " done_at = $4 WHERE id = $5 AND state = 'queued'",
          status, code, message, nowSeconds(), id);
      w.commit();
    } catch (const std::exception& e) {
      throw StorageError(std::string("PostgreSQL: ") + e.what());
    }
  }

 private:
  Pool& pool_;
  Connection conn_;
  std::unique_ptr<pqxx::work> tx_;
};

class PgStorage : public Storage {
 public:
  // Opens one connection at once and keeps it for the first statement, so an unreachable database
  // shows as a StorageError at construction rather than at the first request.
  explicit PgStorage(const std::string& where) : pool_(where) { pool_.put(pool_.get()); }

  // Runs `f` in a transaction of its own and commits. A connection found broken
  // before the commit (the database restarted since it was last used) is replaced
  // and `f` tried once more: nothing of the first try was committed.
  template <typename F>
  auto run(F&& f) {
    // At most two tries. `f` may therefore run twice and must not leave effects outside its
    // transaction that a second run would spoil.
    for (int attempt = 0;; ++attempt) {
      Connection c = pool_.get();
      try {
        pqxx::work w(*c);
        auto out = f(w);
        w.commit();
        pool_.put(std::move(c));
        return out;
      } catch (const pqxx::in_doubt_error& e) {
        // Not tried again: the commit may have taken effect before the connection was lost, and a
        // second run could then insert the same row twice.
        throw StorageError(std::string("PostgreSQL: the commit's outcome is unknown: ") + e.what());
      } catch (const pqxx::broken_connection& e) {
        // The broken connection is not put back; it is closed when this iteration ends, and the
        // next one asks the pool again.
        if (attempt >= 1) throw StorageError(std::string("PostgreSQL: ") + e.what());
      } catch (const pqxx::unique_violation&) {
        // Passed on unwrapped so that addPlayer() can turn it into an empty result. The
        // transaction was already rolled back when the try block was left, so the connection is
        // fit for reuse.
        pool_.put(std::move(c));
        throw;
      } catch (const StorageError&) {
        // Thrown by `f` itself, as in migrate(). Without this clause the handler below would catch
        // it and put the PostgreSQL prefix before its message.
        throw;
      } catch (const std::exception& e) {
        throw StorageError(std::string("PostgreSQL: ") + e.what());
      }
    }
  }

  // The advisory lock lasts until the transaction ends, so a second process waits here, then finds
  // the version the first one wrote and creates nothing. The tables and the version row are
  // committed together, so a failed migration leaves neither.
  void migrate() override {
    run([](pqxx::work& w) {
      w.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
      int version = 0;
      // to_regclass gives null instead of an error when the table does not exist, which matters
      // because an error would abort the whole transaction. A new database thus counts as version
      // 0.
      if (!w.exec("SELECT to_regclass('schema_version')")[0][0].is_null()) {
        const pqxx::result v = w.exec("SELECT max(version) FROM schema_version");
        if (!v[0][0].is_null()) version = v[0][0].as<int>();
      }
      if (version > kSchemaVersion)
        throw StorageError("the database's schema is version " + std::to_string(version) +
                           ", newer than this server's " + std::to_string(kSchemaVersion));
      if (version < 1) {
        for (const char* sql : kSchemaV1) w.exec(sql);
        w.exec("INSERT INTO schema_version (version) VALUES (1)");
      }
      // Later versions: one step per version here, in this transaction.
      return 0;
    });
  }

  int schemaVersion() override {
    return run([](pqxx::work& w) {
      // max() over an empty table is null, read here as 0. A missing table is an error and becomes
      // a StorageError, so migrate() has to come first.
      return w.exec("SELECT max(version) FROM schema_version")[0][0].as<int>(0);
    });
  }

  std::optional<int64_t> addPlayer(const std::string& name, const std::string& skeleton,
                                   const std::string& tokenHash) override {
    try {
      // Relies on the table's UNIQUE columns rather than looking first, so of two similar names
      // added at once exactly one gets in. A token hash already present gives none in the same
      // way.
      return run([&](pqxx::work& w) -> std::optional<int64_t> {
        return w
            .exec_params(
                "INSERT INTO players (name, skeleton, token_hash, created_at) VALUES ($1, $2, $3, "
                "$4)"
                " RETURNING id",
                name, skeleton, tokenHash, nowSeconds())[0][0]
            .as<int64_t>();
      });
    } catch (const pqxx::unique_violation&) {
      return std::nullopt;
    }
  }

  std::optional<int64_t> playerByToken(const std::string& tokenHash) override {
    return run([&](pqxx::work& w) -> std::optional<int64_t> {
      const pqxx::result r =
          w.exec_params("SELECT id FROM players WHERE token_hash = $1", tokenHash);
      if (r.empty()) return std::nullopt;
      return r[0][0].as<int64_t>();
    });
  }

  std::optional<int64_t> removePlayer(int64_t player) override {
    // A job being verified is locked by its taker's transaction: waiting for those
    // locks first lets a ride being accepted land before it is removed with the rest.
    // A job sent meanwhile can still collide (a deadlock or a new row referencing
    // the player); nothing was committed then, and the whole removal runs again.
    for (int attempt = 0;; ++attempt) {
      try {
        return run([player](pqxx::work& w) -> std::optional<int64_t> {
          w.exec_params("SELECT id FROM jobs WHERE player_id = $1 FOR UPDATE", player);
          // The deletes follow the references backwards: bests point to rides, rides to jobs, and
          // jobs to players. job_attempts has no foreign key, so its rows must go while the
          // player's jobs can still be listed.
          w.exec_params(
              "DELETE FROM job_attempts WHERE job_id IN (SELECT id FROM jobs WHERE player_id = $1)",
              player);
          w.exec_params("DELETE FROM bests WHERE player_id = $1", player);
          const int64_t removed =
              w.exec_params("DELETE FROM rides WHERE player_id = $1", player).affected_rows();
          w.exec_params("DELETE FROM jobs WHERE player_id = $1", player);
          if (w.exec_params("DELETE FROM players WHERE id = $1", player).affected_rows() != 1)
            return std::nullopt;
          return removed;
        });
      } catch (const StorageError&) {
        // Attempts 0 and 1 are followed by another; the third failure reaches the caller.
        if (attempt >= 2) throw;
      }
    }
  }

  int64_t enqueue(int64_t player, const std::string& replay) override {
    return run([&](pqxx::work& w) {
      return w
          .exec_params(
              "INSERT INTO jobs (player_id, replay, state, submitted_at) VALUES ($1, $2, 'queued', "
              "$3)"
              " RETURNING id",
              player, replay, nowSeconds())[0][0]
          .as<int64_t>();
    });
  }

  Submission submit(int64_t player, int level, int bike, const std::string& replay) override {
    return run([&](pqxx::work& w) {
      Submission out;
      // The player's row, locked to the end of this transaction: one look-and-queue
      // per player at a time, over every process.
      w.exec_params("SELECT id FROM players WHERE id = $1 FOR UPDATE", player);
      // Rides are looked up before jobs because accept() empties the replay of a finished job:
      // once accepted, the text can be found only in the ride's row.
      const pqxx::result r = w.exec_params(
          "SELECT id FROM rides WHERE player_id = $1 AND level = $2 AND bike = $3 AND replay = $4"
          " ORDER BY id LIMIT 1",
          player, level, bike, replay);
      if (!r.empty()) {
        out.ride = r[0][0].as<int64_t>();
        return out;
      }
      // A held job is found too, since its row reads 'queued' until the taker commits and a plain
      // SELECT does not wait for row locks.
      const pqxx::result j = w.exec_params(
          "SELECT id FROM jobs WHERE player_id = $1 AND state <> 'done' AND replay = $2"
          " ORDER BY id LIMIT 1",
          player, replay);
      if (!j.empty()) {
        out.job = j[0][0].as<int64_t>();
        return out;
      }
      out.job = w.exec_params(
                     "INSERT INTO jobs (player_id, replay, state, submitted_at) VALUES ($1, $2, "
                     "'queued', $3) RETURNING id",
                     player, replay, nowSeconds())[0][0]
                    .as<int64_t>();
      return out;
    });
  }

  // Counts held jobs along with waiting ones, because holding a job does not change its committed
  // state.
  int64_t queueLength() override {
    return run([](pqxx::work& w) {
      return w.exec("SELECT count(*) FROM jobs WHERE state <> 'done'")[0][0].as<int64_t>();
    });
  }

  // The worker's name is not needed, as the lock belongs to the lease's connection. Taking a job
  // briefly uses two connections: the lease's, which stays out, and one for counting the attempt.
  std::unique_ptr<JobLease> take(const std::string& /*worker*/) override {
    for (int attempt = 0;; ++attempt) {
      std::unique_ptr<PgLease> lease;
      try {
        lease = std::make_unique<PgLease>(pool_, pool_.get());
        const pqxx::result r = lease->tx().exec(
            "SELECT id, player_id, replay FROM jobs WHERE state = 'queued' ORDER BY id LIMIT 1"
            " FOR NO KEY UPDATE SKIP LOCKED");
        // Returning destroys the lease, which ends its transaction and gives the connection back.
        // The result is also empty when jobs exist but other takers hold all of them.
        if (r.empty()) return nullptr;
        lease->id = r[0][0].as<int64_t>();
        lease->player = r[0][1].as<int64_t>();
        lease->replay = r[0][2].as<std::string>();
      } catch (const pqxx::broken_connection& e) {
        if (attempt >= 1) throw StorageError(std::string("PostgreSQL: ") + e.what());
        continue;
      } catch (const std::exception& e) {
        throw StorageError(std::string("PostgreSQL: ") + e.what());
      }
      const int64_t job = lease->id;
      // Committed on its own, so the count survives a rollback of the lease. If a process dies
      // holding a job on its first take, the next taker gets attempts = 2. If the counting itself
      // fails, the exception destroys the lease and the job is free again.
      lease->attempts = run([job](pqxx::work& w) {
        return w
            .exec_params(
                "INSERT INTO job_attempts (job_id, attempts) VALUES ($1, 1) ON CONFLICT (job_id)"
                " DO UPDATE SET attempts = job_attempts.attempts + 1 RETURNING attempts",
                job)[0][0]
            .as<int>();
      });
      return lease;
    }
  }

  JobOutcome outcome(int64_t job) override {
    return run([job](pqxx::work& w) {
      const pqxx::result r = w.exec_params(
          "SELECT state, ride_id, status, code, message FROM jobs WHERE id = $1", job);
      JobOutcome out;
      // The default state is Missing: the job never existed or was removed with its player.
      if (r.empty()) return out;
      if (r[0][0].as<std::string>() != "done") {
        out.state = JobOutcome::State::Waiting;
      } else if (!r[0][1].is_null()) {
        // A finished job with a ride is an acceptance whatever its status column says; the status,
        // code and message are read only for a refusal.
        out.state = JobOutcome::State::Accepted;
        out.ride = r[0][1].as<int64_t>();
      } else {
        out.state = JobOutcome::State::Refused;
        out.status = r[0][2].as<int>(0);
        out.code = r[0][3].as<std::string>("");
        out.message = r[0][4].as<std::string>("");
      }
      return out;
    });
  }

  std::vector<TableRow> table(int level, int bike, int64_t offset, int64_t limit) override {
    return run([&](pqxx::work& w) {
      // The limit is bound before the offset, the reverse of this method's parameters. Ordering by
      // ride_id after the time keeps equal times in a fixed order, so consecutive pages agree.
      const pqxx::result r = w.exec_params(
          "SELECT b.player_id, p.name, b.time_cs, r.medal, r.created_at, b.ride_id FROM bests b"
          " JOIN players p ON p.id = b.player_id JOIN rides r ON r.id = b.ride_id"
          " WHERE b.level = $1 AND b.bike = $2 ORDER BY b.time_cs, b.ride_id LIMIT $3 OFFSET $4",
          level, bike, limit, offset);
      std::vector<TableRow> rows;
      for (const pqxx::row& row : r) {
        TableRow t;
        // Ranks follow the position, so equal times get different ranks. With offset 20 the first
        // row is 21 and the second 22.
        t.rank = offset + static_cast<int64_t>(rows.size()) + 1;
        t.player = row[0].as<int64_t>();
        t.name = row[1].as<std::string>();
        t.timeHundredths = row[2].as<int>();
        t.medal = row[3].as<int>();
        t.date = row[4].as<int64_t>();
        t.ride = row[5].as<int64_t>();
        rows.push_back(std::move(t));
      }
      return rows;
    });
  }

  int64_t tableSize(int level, int bike) override {
    return run([&](pqxx::work& w) {
      return w
          .exec_params("SELECT count(*) FROM bests WHERE level = $1 AND bike = $2", level,
                       bike)[0][0]
          .as<int64_t>();
    });
  }

  // Counts the other players' bests that are ahead; the player's own best is left out, even if it
  // is faster than this ride. For ride 40 at 3150, against bests of 3100, 3150 by ride 12 and 3150
  // by ride 55, two are ahead and the place is 3. The LEFT JOIN and count(b.ride_id) make it 1
  // when nobody is ahead; an id with no ride also gives 1.
  int64_t rankOf(int64_t ride) override {
    return run([ride](pqxx::work& w) {
      return w
          .exec_params(
              "SELECT 1 + count(b.ride_id) FROM rides r LEFT JOIN bests b ON b.level = r.level"
              " AND b.bike = r.bike AND b.player_id <> r.player_id AND (b.time_cs < r.time_cs OR"
              " (b.time_cs = r.time_cs AND b.ride_id < r.id)) WHERE r.id = $1",
              ride)[0][0]
          .as<int64_t>();
    });
  }

  std::optional<int64_t> bestRideOf(int64_t player, int level, int bike) override {
    return run([&](pqxx::work& w) -> std::optional<int64_t> {
      const pqxx::result r = w.exec_params(
          "SELECT ride_id FROM bests WHERE player_id = $1 AND level = $2 AND bike = $3", player,
          level, bike);
      if (r.empty()) return std::nullopt;
      return r[0][0].as<int64_t>();
    });
  }

  std::optional<RideInfo> ride(int64_t id) override {
    return run([id](pqxx::work& w) -> std::optional<RideInfo> {
      const pqxx::result r = w.exec_params(
          "SELECT player_id, level, bike, time_cs, score, medal, replay FROM rides WHERE id = $1",
          id);
      if (r.empty()) return std::nullopt;
      RideInfo info;
      info.id = id;
      info.player = r[0][0].as<int64_t>();
      info.level = r[0][1].as<int>();
      info.bike = r[0][2].as<int>();
      info.timeHundredths = r[0][3].as<int>();
      info.score = r[0][4].as<int>();
      info.medal = r[0][5].as<int>();
      info.replay = r[0][6].as<std::string>();
      return info;
    });
  }

  int64_t rideCount() override {
    return run(
        [](pqxx::work& w) { return w.exec("SELECT count(*) FROM rides")[0][0].as<int64_t>(); });
  }

  int64_t playerCount() override {
    return run(
        [](pqxx::work& w) { return w.exec("SELECT count(*) FROM players")[0][0].as<int64_t>(); });
  }

  // run() turns connection and query failures into StorageError, so those become false here
  // instead of an exception. Since run() replaces a broken connection once, a single stale one in
  // the pool does not make the database look down.
  bool healthy() override {
    try {
      return run([](pqxx::work& w) { return w.exec("SELECT 1")[0][0].as<int>() == 1; });
    } catch (const StorageError&) {
      return false;
    }
  }

 private:
  Pool pool_;
};

}  // namespace

// Connects at once and throws StorageError when that fails. The schema is not touched until
// migrate() is called.
std::unique_ptr<Storage> openPostgresStorage(const std::string& connection) {
  return std::make_unique<PgStorage>(connection);
}

}  // namespace rl::server
