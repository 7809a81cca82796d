/*
 * Serves players, rides and time tables over HTTP and has submitted rides verified by worker
 * threads. A request passes the pre-routing handler, then its route. postRides() puts a replay
 * into the storage's queue and polls for the outcome, while work() leases jobs from that queue and
 * verifyOne() settles them. The storage is what processes share; within this one, mutex_ with
 * queued_, finished_ and finishedHere_ only shortens the waiting. bind() comes before run(), which
 * blocks until stop(), and the destructor joins the workers.
 */
#include "server/service.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/names.h"
#include "server/secrets.h"

namespace rl::server {

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

void answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void error(httplib::Response& res, int status, const std::string& code,
           const std::string& message) {
  answer(res, status, json{{"code", code}, {"message", message}});
}

// For refusals that pass with time (429 and 503): `retryAfter` is in seconds and tells the client
// when to try again.
void busy(httplib::Response& res, int status, const std::string& code, const std::string& message,
          int retryAfter) {
  error(res, status, code, message);
  res.set_header("Retry-After", std::to_string(retryAfter));
}

// A whole number of 1 to 18 digits, nothing else.
std::optional<int64_t> wholeParam(const std::string& text) {
  // Eighteen digits stay below the int64_t maximum of about 9.2e18, so stoll cannot throw here.
  // Signs and spaces are refused, leading zeros are not: "007" is 7.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoll(text);
}

// In UTC, so 0 gives 1970-01-01T00:00:00Z. gmtime_r fills the local `utc`, where gmtime would
// share one buffer between the threads.
std::string isoDate(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// One line on standard error, written whole: the workers' lines never interleave.
void say(const std::string& text) {
  const std::string line = "ridgeline-server: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Times are kept as whole hundredths and leave as seconds: 6123 becomes 61.23.
double seconds(int hundredths) {
  return hundredths / 100.0;
}

json rowJson(const TableRow& r) {
  return json{{"rank", r.rank},
              {"player", r.name},
              {"playerId", r.player},
              {"time", seconds(r.timeHundredths)},
              {"medal", medalText(r.medal)},
              {"date", isoDate(r.date)},
              {"ride", r.ride}};
}

}  // namespace

// The limits are built from settings_, not from the parameter, which has been moved from by then.
Service::Service(Settings settings, std::unique_ptr<Storage> storage,
                 std::shared_ptr<RideCheck> check)
    : settings_(std::move(settings)),
      storage_(std::move(storage)),
      check_(std::move(check)),
      worker_(processWorkerName()),
      perAddress_(settings_.requestsPerMinute, settings_.requestBurst),
      perToken_(settings_.ridesPerMinute, settings_.rideBurst),
      newPlayers_(settings_.playersPerMinute, settings_.playerBurst) {
  // Zero or less asks for one worker per hardware thread; hardware_concurrency() may return 0 when
  // it does not know, hence the minimum of 1.
  if (settings_.workers <= 0)
    settings_.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // A job held by a live process longer than this is taken as lost with it.
  storage_->setLeaseSeconds(static_cast<int>(settings_.verifySeconds * 3.0) + 60);
  // HTTPS needs both files to be named; otherwise the server speaks plain HTTP.
  if (!settings_.certFile.empty() && !settings_.keyFile.empty()) {
    http_ =
        std::make_unique<httplib::SSLServer>(settings_.certFile.c_str(), settings_.keyFile.c_str());
  } else {
    http_ = std::make_unique<httplib::Server>();
  }
  routes();
}

// Without stop() first, the joins would wait forever on workers that keep looking for jobs. A
// worker in the middle of a ride finishes it, so this can take about as long as verifySeconds.
Service::~Service() {
  stop();
  for (std::thread& t : workers_) t.join();
}

// Gives the key for the limits by address. The forwarded header counts only when the settings say
// that a proxy stands in front.
std::string Service::clientAddress(const httplib::Request& req) const {
  if (settings_.trustForwarded && req.has_header("X-Forwarded-For")) {
    // The proxy appends the address it saw last; earlier ones are the client's word.
    const std::string chain = req.get_header_value("X-Forwarded-For");
    // From "a, b" this takes "b"; a header without a comma is taken whole. If nothing but spaces
    // is left, the connection's own address is used.
    const size_t comma = chain.rfind(',');
    std::string last = comma == std::string::npos ? chain : chain.substr(comma + 1);
    const size_t start = last.find_first_not_of(' ');
    return start == std::string::npos ? req.remote_addr : last.substr(start);
  }
  return req.remote_addr;
}

void Service::routes() {
  httplib::Server& s = *http_;
  const int threads = settings_.threads;
  // The library takes ownership of the pool. A postRides() call occupies one of these threads
  // while it waits for its verdict, so `threads` also bounds how many submitters can wait at once.
  s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  s.set_payload_max_length(settings_.maxBodyBytes);
  s.set_read_timeout(10, 0);
  s.set_write_timeout(10, 0);
  s.set_keep_alive_max_count(1000);
  // Setting a callback replaces the library's default options, so they are applied by hand. The
  // socket is remembered because bind() calls listen() on it again.
  s.set_socket_options([this](socket_t sock) {
    httplib::default_socket_options(sock);
    listenSocket_ = sock;
  });

  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Only the one configured origin gets these headers, by exact match; an empty setting turns
    // them off.
    if (!settings_.corsOrigin.empty() && req.get_header_value("Origin") == settings_.corsOrigin) {
      res.set_header("Access-Control-Allow-Origin", settings_.corsOrigin);
      // A page reads no other header of another origin's answer: its backoff needs this one.
      res.set_header("Access-Control-Expose-Headers", "Retry-After");
      res.set_header("Vary", "Origin");
      // A browser's preflight is answered here, before the limit below, so it does not use up one
      // of the address's requests.
      if (req.method == "OPTIONS") {
        res.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
        res.set_header("Access-Control-Max-Age", "600");
        res.status = 204;
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    // allow() writes `retry` only when it refuses.
    int retry = 1;
    if (!perAddress_.allow(clientAddress(req), &retry)) {
      busy(res, 429, "rate_limited", "too many requests from this address", retry);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The library calls this for error statuses, including those the handlers here have set
  // themselves. An answer that already has a body is therefore left alone, or its specific code
  // would be lost.
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 404) {
      error(res, 404, "not_found", "no such address in this API");
    } else if (res.status == 413) {
      error(res, 413, "too_large", "the request is larger than the server takes");
    } else {
      error(res, res.status, "http_error", "the request could not be served");
    }
  });
  // Lets the handlers throw freely. A StorageError becomes a 503 that invites another try,
  // anything else a 500; the details go to standard error and the client gets a general message.
  s.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, const std::exception_ptr& ep) {
        try {
          std::rethrow_exception(ep);
        } catch (const StorageError& e) {
          say(std::string("database: ") + e.what());
          busy(res, 503, "database_unavailable", "the database cannot be reached; try again", 2);
        } catch (const std::exception& e) {
          say(e.what());
          error(res, 500, "server_error", "the server failed to answer");
        }
      });

  s.Post("/v1/players", [this](const auto& q, auto& r) { postPlayers(q, r); });
  s.Post("/v1/rides", [this](const auto& q, auto& r) { postRides(q, r); });
  s.Delete("/v1/players/me", [this](const auto& q, auto& r) { deletePlayer(q, r); });
  // Nine digits at most, so the number fits an int when getTimes() casts it: 999999999 is below
  // 2147483647. A longer one matches no route and ends as a 404.
  s.Get(R"(/v1/levels/([0-9]{1,9})/times)", [this](const auto& q, auto& r) { getTimes(q, r); });
  s.Get(R"(/v1/rides/([0-9]{1,18}))", [this](const auto& q, auto& r) { getRide(q, r); });
  s.Get("/v1/health", [this](const auto& q, auto& r) { getHealth(q, r); });
}

// After this the socket already listens: clients can connect before run() and wait in the backlog
// until it serves them. With port 0 the system picks a free port, and port_ keeps which one.
bool Service::bind(std::string* why) {
  if (settings_.port == 0) {
    port_ = http_->bind_to_any_port(settings_.address);
    if (port_ <= 0) {
      *why = "cannot listen on " + settings_.address;
      return false;
    }
  } else if (!http_->bind_to_port(settings_.address, settings_.port)) {
    *why = "cannot listen on " + settings_.address + " port " + std::to_string(settings_.port);
    return false;
  } else {
    port_ = settings_.port;
  }
  // The library listens with a backlog of 5: a hundred clients connecting at once
  // overflow it, and the connections the kernel drops fail at their first request.
  if (listenSocket_ >= 0) ::listen(listenSocket_, SOMAXCONN);
  return true;
}

// Blocks until stop(), and needs a successful bind() before it.
void Service::run() {
  // With stop(): a stop that came first ends run() here; one that comes later sees
  // running_ and waits for the library's loop (whose own stop() does nothing before
  // the loop runs, so a SIGTERM just after the "listening" line was lost).
  running_ = true;
  if (stopping_) {
    running_ = false;
    return;
  }
  // The workers start before the first request is served, so jobs still waiting in the storage are
  // taken up without one.
  for (int i = 0; i < settings_.workers; ++i) workers_.emplace_back([this, i] { work(i); });
  http_->listen_after_bind();
  running_ = false;
}

void Service::stop() {
  // Only the first call does the work; a later one returns at once, perhaps before the server has
  // come to rest.
  if (stopping_.exchange(true)) return;
  {
    // A worker holds mutex_ from testing stopping_ in its wait until it sleeps. Taking the lock
    // here keeps the notice from falling into that gap, where it would be lost. Submitters waiting
    // on finished_ are not notified; they see stopping_ at their next look, within 50 ms.
    std::lock_guard lock(mutex_);
    queued_.notify_all();
  }
  // Covers the moment when run() has set running_ but the library's loop has not started yet.
  while (running_ && !http_->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  http_->stop();
}

// The loop of one worker thread: take a job, settle it, tell its submitter. Exceptions are caught
// inside, since one leaving the thread would end the process.
void Service::work(int /*index*/) {
  while (!stopping_) {
    std::unique_ptr<JobLease> lease;
    try {
      lease = storage_->take(worker_);
    } catch (const std::exception& e) {
      say(std::string("database: ") + e.what());
    }
    // Also reached when take() threw, so a database that is down is asked again only after the
    // pause.
    if (!lease) {
      // Jobs queued by this process wake a worker at once; other processes' jobs
      // and ones left by a killed process are found by looking now and then.
      std::unique_lock lock(mutex_);
      queued_.wait_for(lock, std::chrono::milliseconds(100));
      continue;
    }
    // With this setting a worker takes one job and keeps its lease, without riding, until the
    // server stops. The predicate matters, because each new submission also notifies queued_.
    if (settings_.holdAfterTake) {
      say("verifying job " + std::to_string(lease->id));
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [this] { return stopping_.load(); });
      return;  // stopped: the job goes back to the queue
    }
    // Copied because the lease is gone by the time the number is used below.
    const int64_t job = lease->id;
    bool finished = false;
    try {
      verifyOne(*lease);
      // A refused ride counts as finished too; only an exception leaves this false.
      finished = true;
    } catch (const std::exception& e) {
      // The job goes back to the queue (or is left to the next taker).
      say("job " + std::to_string(job) + ": " + e.what());
    }
    // Gives up the lease before mutex_ is taken, so the storage's work does not hold up threads
    // that need the lock.
    lease.reset();
    // Nothing is announced for an unsettled job: its submitter goes on polling until another take
    // settles it or its time runs out.
    if (!finished) continue;
    std::lock_guard lock(mutex_);
    // Its submitter may wait in another process, or have given up: forget old ones.
    if (finishedHere_.size() > 10000) {
      // Dropping an entry loses no result, since the outcome is read from the storage; at worst a
      // submitter sleeps out its 50 ms.
      const Clock::time_point old = Clock::now() - std::chrono::minutes(5);
      std::erase_if(finishedHere_, [old](const auto& entry) { return entry.second < old; });
    }
    // Submitters of different jobs share one condition and each tests for its own job, so all are
    // woken; notify_one could wake the wrong one.
    finishedHere_[job] = Clock::now();
    finished_.notify_all();
  }
}

// Settles a leased job through refuse() or accept(). An exception from here reaches work(), which
// leaves the job unsettled.
void Service::verifyOne(JobLease& lease) {
  // A job that was taken this often took its takers down with it.
  if (lease.attempts > 3) {
    // With `attempts` at 4 the job is refused without being ridden, which ends the cycle of a ride
    // that kills its process each time.
    lease.refuse(422, "verify_failed", "the ride could not be ridden again");
    return;
  }
  // Runs without mutex_, so a long ride blocks neither submitters nor the other workers.
  const Verified v = check_->verify(lease.replay, settings_.verifySeconds);
  if (!v.verdict.ok()) {
    lease.refuse(v.verdict.status, v.verdict.code, v.verdict.message);
    say("job " + std::to_string(lease.id) + " refused: " + v.verdict.code);
    return;
  }
  // verify() knows no player and leaves that field 0; the lease says who submitted the ride.
  NewRide ride = v.ride;
  ride.player = lease.player;
  // No id is not treated as an error: nothing is logged and the job counts as finished.
  if (const std::optional<int64_t> id = lease.accept(ride)) {
    say("job " + std::to_string(lease.id) + " accepted as ride " + std::to_string(*id));
  }
}

void Service::postPlayers(const httplib::Request& req, httplib::Response& res) {
  int retry = 1;
  // Comes before the body is parsed, so malformed requests and bad names use up the allowance too.
  if (!newPlayers_.allow(clientAddress(req), &retry))
    return busy(res, 429, "rate_limited", "too many new players from this address", retry);
  // Without exceptions, bad JSON comes back as a discarded value and gets a 400; a throw would end
  // as a 500 in the exception handler.
  const json body = json::parse(req.body, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded() || !body.is_object() || !body.contains("name") ||
      !body["name"].is_string())
    return error(res, 400, "bad_request", "the body must be {\"name\": \"...\"}");
  const std::string name = body["name"].get<std::string>();
  if (const std::string problem = nameProblem(name); !problem.empty())
    return error(res, 400, "bad_name", problem);
  const std::string token = newToken();
  // No lookup comes first: addPlayer() itself gives no id when the name looks like a taken one,
  // and that becomes the 409. The token is sent back only in this answer, as the storage is given
  // just its hash.
  const std::optional<int64_t> id = storage_->addPlayer(name, nameSkeleton(name), sha256Hex(token));
  if (!id) return error(res, 409, "name_taken", "another player's name looks the same");
  answer(res, 201, json{{"id", *id}, {"token", token}});
}

// On an empty result the 401 has already been written, so the caller just returns.
std::optional<int64_t> Service::bearer(const httplib::Request& req, httplib::Response& res,
                                       std::string* tokenHash) {
  const std::string auth = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  // rfind from position 0 tests for a prefix, case included: "bearer x" leaves the token empty and
  // fails the length check.
  const std::string token = auth.rfind(prefix, 0) == 0 ? auth.substr(prefix.size()) : "";
  // Only the exact form newToken() makes goes on, which spares the database a query for anything
  // else.
  if (token.size() != 64 || token.find_first_not_of("0123456789abcdef") != std::string::npos) {
    error(res, 401, "bad_token", "a player's token is needed: Authorization: Bearer TOKEN");
    return std::nullopt;
  }
  *tokenHash = sha256Hex(token);
  const std::optional<int64_t> player = storage_->playerByToken(*tokenHash);
  if (!player) error(res, 401, "bad_token", "no player has this token");
  return player;
}

void Service::deletePlayer(const httplib::Request& req, httplib::Response& res) {
  std::string tokenHash;
  const std::optional<int64_t> player = bearer(req, res, &tokenHash);
  if (!player) return;
  // Empty when the player has gone since bearer() found it, as when the same deletion is sent
  // twice at once.
  const std::optional<int64_t> rides = storage_->removePlayer(*player);
  if (!rides) return error(res, 401, "bad_token", "no player has this token");
  say("player " + std::to_string(*player) + " left with " + std::to_string(*rides) + " rides");
  answer(res, 200, json{{"deleted", true}, {"rides", *rides}});
}

void Service::postRides(const httplib::Request& req, httplib::Response& res) {
  std::string tokenHash;
  const std::optional<int64_t> player = bearer(req, res, &tokenHash);
  if (!player) return;
  int retry = 1;
  // The key is the token's hash. bearer() has turned unknown tokens away by now, so they cannot
  // fill the table of buckets.
  if (!perToken_.allow(tokenHash, &retry))
    return busy(res, 429, "rate_limited", "too many rides from this player", retry);
  if (req.body.size() > settings_.maxBodyBytes)
    return error(res, 413, "too_large", "the replay is larger than the server takes");

  Replay replay;
  // Hopeless replays are answered here without a place in the queue. The worker repeats these
  // checks, because verify() starts again from the text.
  const Verdict first = check_->precheck(req.body, &replay);
  if (!first.ok()) return error(res, first.status, first.code, first.message);
  if (storage_->queueLength() >= settings_.maxQueue)
    return busy(res, 503, "queue_full", "too many rides are waiting to be verified", 5);

  // A resend (the client's answer was lost) gets the ride it made, or waits on its job.
  const Storage::Submission sent = storage_->submit(*player, replay.level, replay.bike, req.body);
  // A ride of 0 means that none is known yet, and `job` then names the job to wait for.
  if (sent.ride != 0) {
    const std::optional<RideInfo> known = storage_->ride(sent.ride);
    // The ride can vanish between the two queries, for example when its player leaves. The throw
    // becomes a 503 in the exception handler.
    if (!known) throw StorageError("the known ride " + std::to_string(sent.ride) + " is gone");
    say("a ride sent again is ride " + std::to_string(known->id));
    // The 409 carries the same fields as the 201 below, so a client whose first answer was lost
    // still gets its result.
    return answer(res, 409,
                  json{{"code", "known_ride"},
                       {"message", "this ride was sent before"},
                       {"id", known->id},
                       {"time", seconds(known->timeHundredths)},
                       {"score", known->score},
                       {"medal", medalText(known->medal)},
                       {"rank", storage_->rankOf(known->id)}});
  }
  const int64_t job = sent.job;
  {
    // One job needs one worker. If all are busy the notice goes unheard, which does no harm: a
    // worker asks the storage again before it sleeps.
    std::lock_guard lock(mutex_);
    queued_.notify_one();
  }
  // An answerSeconds of 2.5 gives 2500 ms.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(settings_.answerSeconds * 1e3));
  while (true) {
    // Looks before it waits, so a job that is already settled is answered at once. The storage
    // alone decides; finishedHere_ is only a reason to look again sooner.
    const JobOutcome out = storage_->outcome(job);
    if (out.state == JobOutcome::State::Refused)
      return error(res, out.status, out.code, out.message);
    if (out.state == JobOutcome::State::Accepted) {
      const std::optional<RideInfo> ride = storage_->ride(out.ride);
      if (!ride) throw StorageError("the accepted ride " + std::to_string(out.ride) + " is gone");
      return answer(res, 201,
                    json{{"id", ride->id},
                         {"time", seconds(ride->timeHundredths)},
                         {"score", ride->score},
                         {"medal", medalText(ride->medal)},
                         {"rank", storage_->rankOf(ride->id)}});
    }
    if (out.state == JobOutcome::State::Missing)
      throw StorageError("the queued job " + std::to_string(job) + " is gone");
    // Tested after the outcome, so a result that arrives just in time is still delivered. Giving
    // up ends only this request; the job stays queued.
    if (Clock::now() >= deadline)
      return busy(res, 503, "still_verifying",
                  "the ride is still waiting to be verified; it is kept if it is good", 10);
    // Woken when a worker here finishes this job; one finished by another process is
    // seen at the next look, 50 ms on.
    std::unique_lock lock(mutex_);
    finished_.wait_for(lock, std::chrono::milliseconds(50),
                       [&] { return finishedHere_.count(job) > 0 || stopping_; });
    // The entry has served its purpose once this thread is awake; mutex_ is held again after the
    // wait.
    finishedHere_.erase(job);
    if (stopping_) return busy(res, 503, "stopping", "the server is stopping", 2);
  }
}

void Service::getTimes(const httplib::Request& req, httplib::Response& res) {
  const std::optional<int64_t> level = wholeParam(req.matches[1]);
  // The cast loses nothing, because the route lets through nine digits at most.
  if (!level || !check_->hasLevel(static_cast<int>(*level)))
    return error(res, 404, "unknown_level", "this server has no such level");
  int64_t bike = 1, limit = 10;
  if (req.has_param("bike")) {
    const auto b = wholeParam(req.get_param_value("bike"));
    if (!b || *b < 1 || *b > 3) return error(res, 400, "bad_request", "bike must be 1, 2 or 3");
    bike = *b;
  }
  if (req.has_param("limit")) {
    const auto l = wholeParam(req.get_param_value("limit"));
    if (!l || *l < 1 || *l > 100)
      return error(res, 400, "bad_request", "limit must be in 1 .. 100");
    limit = *l;
  }
  const int lv = static_cast<int>(*level), bk = static_cast<int>(bike);
  json body{{"level", lv}, {"bike", bk}, {"total", storage_->tableSize(lv, bk)}};
  int64_t offset = 0;
  if (req.has_param("around")) {
    const auto who = wholeParam(req.get_param_value("around"));
    if (!who) return error(res, 400, "bad_request", "around must be a player's id");
    // Null says that the player has no ride in this table; without `around` the key is absent
    // altogether.
    body["player"] = nullptr;
    if (const std::optional<int64_t> best = storage_->bestRideOf(*who, lv, bk)) {
      const int64_t rank = storage_->rankOf(*best);
      // Puts the player in the middle of the page. Ranks count from 1 and offsets from 0: rank 42
      // with limit 10 gives 42 - 1 - 5 = 36, so the page runs from rank 37 to 46. Rank 3 would
      // give -3 and is held at 0.
      offset = std::max<int64_t>(0, rank - 1 - limit / 2);
      // Reads the player's own row by itself; if the table has shrunk since the rank was read, the
      // loop finds nothing and the null stays.
      for (const TableRow& row : storage_->table(lv, bk, rank - 1, 1))
        body["player"] = rowJson(row);
    }
  }
  // Made an array from the start, so an empty table is sent as [] and not as null.
  json times = json::array();
  for (const TableRow& row : storage_->table(lv, bk, offset, limit)) times.push_back(rowJson(row));
  body["times"] = std::move(times);
  answer(res, 200, body);
}

void Service::getRide(const httplib::Request& req, httplib::Response& res) {
  const std::optional<int64_t> id = wholeParam(req.matches[1]);
  const std::optional<RideInfo> ride = id ? storage_->ride(*id) : std::nullopt;
  if (!ride) return error(res, 404, "not_found", "no such ride");
  res.status = 200;
  // The stored text goes out as it is, without being parsed and written again.
  res.set_content(ride->replay, "application/json");
}

void Service::getHealth(const httplib::Request&, httplib::Response& res) {
  // Asked first, so that an unreachable database gets a plain answer; if it fails during the
  // counts below, a StorageError still ends as a 503.
  if (!storage_->healthy())
    return busy(res, 503, "database_unavailable", "the database cannot be reached", 2);
  answer(res, 200,
         json{{"status", "ok"},
              {"schema", storage_->schemaVersion()},
              {"queue", storage_->queueLength()},
              {"rides", storage_->rideCount()},
              {"players", storage_->playerCount()}});
}

}  // namespace rl::server
