// The ride server's database behind one interface: players, the verification
// queue, the verified rides and each player's best per level and bike. Two
// backends: SQLite in a file (one process, or several on one machine) and
// PostgreSQL (several processes on several machines). Every value a client sends
// reaches SQL as a bound parameter only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rl::server {

// The database cannot be reached or refused a statement; the request gets a 503.
struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int kSchemaVersion = 1;

struct NewRide {
  int64_t player = 0;
  int level = 0;
  int bike = 0;
  int timeHundredths = 0;  // the server's own ride's level clock
  int score = 0;
  int medal = 0;  // 0 none, 1 bronze, 2 silver, 3 gold
  int64_t steps = 0;
};

// A job taken from the queue: the submitted replay and who sent it. Finished with
// accept() or refuse() exactly once; a lease dropped unfinished puts the job back
// (and a process killed while holding it loses it to the next taker).
class JobLease {
 public:
  virtual ~JobLease() = default;
  int64_t id = 0;
  int64_t player = 0;
  int attempts = 0;  // takes so far, this one included
  std::string replay;
  // Stores the ride, updates the player's best and closes the job in one
  // transaction; the ride's id. Nothing is stored when the job was closed meanwhile
  // (taken over by another process): then none.
  virtual std::optional<int64_t> accept(const NewRide& ride) = 0;
  virtual void refuse(int status, const std::string& code, const std::string& message) = 0;
};

struct JobOutcome {
  enum class State { Waiting, Accepted, Refused, Missing };
  State state = State::Missing;
  int64_t ride = 0;  // accepted
  int status = 0;    // refused: the HTTP status, code and message
  std::string code;
  std::string message;
};

struct TableRow {
  int64_t rank = 0;
  int64_t player = 0;
  std::string name;
  int timeHundredths = 0;
  int medal = 0;
  int64_t date = 0;  // seconds since 1970, UTC
  int64_t ride = 0;
};

struct RideInfo {
  int64_t id = 0;
  int64_t player = 0;
  int level = 0;
  int bike = 0;
  int timeHundredths = 0;
  int score = 0;
  int medal = 0;
  std::string replay;
};

class Storage {
 public:
  virtual ~Storage() = default;
  // Creates the schema or migrates it to kSchemaVersion; several processes may call
  // it at once.
  virtual void migrate() = 0;
  virtual int schemaVersion() = 0;

  // None when another player's name has the same skeleton (a look-alike).
  virtual std::optional<int64_t> addPlayer(const std::string& name, const std::string& skeleton,
                                           const std::string& tokenHash) = 0;
  virtual std::optional<int64_t> playerByToken(const std::string& tokenHash) = 0;
  // Removes the player with everything of theirs (their rides, their places in the
  // tables, their jobs, queued or done) in one transaction; the number of rides
  // removed. None when there is no such player (removed meanwhile).
  virtual std::optional<int64_t> removePlayer(int64_t player) = 0;

  // The queue: jobs not yet finished (queued or held).
  virtual int64_t enqueue(int64_t player, const std::string& replay) = 0;
  // A submission of `replay` by `player`, sent again when an answer was lost: the ride
  // already accepted from the same player with the same replay text (of that level
  // and bike), else the job of it still open, else a new job. The look and the new
  // job are one transaction per player, so two sends at once make one job.
  struct Submission {
    int64_t ride = 0;  // an accepted ride of it: nothing is queued
    int64_t job = 0;   // otherwise the open job that decides it (new or already there)
  };
  virtual Submission submit(int64_t player, int level, int bike, const std::string& replay) = 0;
  virtual int64_t queueLength() = 0;
  // The oldest job nobody holds; none when there is none. `worker` names the taker.
  virtual std::unique_ptr<JobLease> take(const std::string& worker) = 0;
  virtual JobOutcome outcome(int64_t job) = 0;

  // Each player's best ride of the level on the bike, fastest first (ties: the
  // earlier ride), from place `offset` + 1.
  virtual std::vector<TableRow> table(int level, int bike, int64_t offset, int64_t limit) = 0;
  virtual int64_t tableSize(int level, int bike) = 0;
  // The place the ride would have in its table: 1 + the other players whose best is
  // faster (or as fast and earlier).
  virtual int64_t rankOf(int64_t ride) = 0;
  // The player's own best ride of the level on the bike.
  virtual std::optional<int64_t> bestRideOf(int64_t player, int level, int bike) = 0;
  virtual std::optional<RideInfo> ride(int64_t id) = 0;
  virtual int64_t rideCount() = 0;
  virtual int64_t playerCount() = 0;
  // A cheap round trip to the database.
  virtual bool healthy() = 0;
  // How long a job may stay held before another taker may put it back (a taker that
  // is still alive but stuck); the verification's own bound is far shorter.
  virtual void setLeaseSeconds(int /*seconds*/) {}
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is an SQLite
// file (made with its folder when missing). Throws StorageError when it cannot.
std::unique_ptr<Storage> openStorage(const std::string& where);
std::unique_ptr<Storage> openSqliteStorage(const std::string& file);
std::unique_ptr<Storage> openPostgresStorage(const std::string& connection);

// Names this process as a taker: "pid:random", unique across restarts.
std::string processWorkerName();

}  // namespace rl::server
