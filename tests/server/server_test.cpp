// The ride server as a player's program meets it: the real ridgeline-server on
// loopback, on SQLite and on PostgreSQL (a cluster of Debian's package started in a
// temporary folder), driven through its HTTP API. A good ride is kept with the
// server's own numbers; every kind of bad ride, token, name and flood is refused
// with its code and leaves nothing stored; a server killed mid-verification loses
// nothing and counts nothing twice; a database restart loses no accepted ride.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "autopilot/ride_run.h"
#include "platform/engine.h"
#include "scenes/game_scenes.h"
#include "scenes/level_file.h"
#include "server/ride_check.h"
#include "server_process.h"
#include "sound/clips.h"

namespace rl::server {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::Postgres;
using testing::ServerProcess;

const fs::path kAssets = RIDGELINE_ASSET_DIR;

// The ride the autopilot rides on `level`, recorded as the game records a ride.
Replay autopilotRide(const fs::path& assets, int level) {
  // The object is not used after load(): the call is made for its effect on the configuration the
  // ride below runs with, which is also why rideOnOtherContents() loads the shipped folder again
  // when it is done.
  RideCheck config;  // the game's configuration, as the server reads it
  std::string error;
  EXPECT_TRUE(config.load(assets, &error)) << error;
  Engine engine;
  GameContent content;
  content.assetDir = assets;
  content.clips = namedGameClips(44100);
  EXPECT_TRUE(registerGameScenes(engine, content, &error)) << error;
  // The bike is left at its default; the tests later find this ride in the table for bike 1.
  RideOptions options;
  options.level = level;
  const RideRun run = runRide(engine, options);
  EXPECT_TRUE(run.ok()) << run.error;
  EXPECT_EQ(run.ride.result, RideResult::Finished);
  return run.ride;
}

// Ridden on the first call and then shared by the tests of this program, since riding a whole
// level for each would be slow. Tests that need a different ride change a copy through edited().
const Replay& goodRide() {
  static const Replay ride = autopilotRide(kAssets, 1);
  return ride;
}

fs::path makeTempDir() {
  // mkdtemp() replaces the six X's in place, so the template must be a writable array. The
  // returned path copies the characters before the array goes away.
  char tmpl[] = "/tmp/ridgeline-server-test-XXXXXX";
  return ::mkdtemp(tmpl);
}

struct Answer {
  int status = 0;  // 0: no answer (the connection failed)
  json body;
  std::string text;
  std::string retryAfter;
};

// Sends one request over a client of its own, so several threads may call this at once. A method
// other than POST or DELETE is sent as GET, and `body` is used by POST alone.
Answer request(int port, const std::string& method, const std::string& path,
               const std::string& body = "", const std::string& token = "",
               const httplib::Headers& extra = {}) {
  httplib::Client client("127.0.0.1", port);
  // A posted ride is answered after the server has ridden it again, so the wait for an answer has
  // to be long.
  client.set_read_timeout(120, 0);
  httplib::Headers headers = extra;
  // An empty token sends no Authorization header at all, which is how the tests ask without one.
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  httplib::Result r = method == "POST"
                          ? client.Post(path.c_str(), headers, body, "application/json")
                      : method == "DELETE" ? client.Delete(path.c_str(), headers)
                                           : client.Get(path.c_str(), headers);
  Answer a;
  // With no response the status stays 0, which the test that kills its server relies on.
  if (!r) return a;
  a.status = r->status;
  a.text = r->body;
  // With exceptions turned off, text that is not JSON yields a discarded value instead of
  // throwing, and the caller can still print `text`.
  a.body = json::parse(r->body, nullptr, false);
  a.retryAfter = r->get_header_value("Retry-After");
  return a;
}

// Registers a player and returns the token. A failure is recorded as a test failure and gives an
// empty token; `id` is then left as it was.
std::string newPlayer(int port, const std::string& name, int64_t* id = nullptr) {
  const Answer a = request(port, "POST", "/v1/players", json{{"name", name}}.dump());
  EXPECT_EQ(a.status, 201) << a.text;
  if (a.status != 201) return {};
  if (id != nullptr) *id = a.body["id"].get<int64_t>();
  return a.body["token"].get<std::string>();
}

json health(int port) {
  return request(port, "GET", "/v1/health").body;
}

// The parameter names the storage behind the server, "sqlite" or "postgres", so each test body
// runs unchanged against both. database_ is what the server gets as --database; servers started
// one after another in a test share it and see what the earlier one stored.
class RideServer : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    dir_ = makeTempDir();
    if (GetParam() == "sqlite") {
      database_ = (dir_ / "rides.db").string();
      return;
    }
    Postgres& pg = Postgres::instance();
    if (!pg.running()) {
      // Without PostgreSQL these tests are skipped by default. Setting the variable to 1 turns the
      // skip into a failure, so a run meant to cover PostgreSQL cannot pass without it.
      const char* require = std::getenv("RIDGELINE_REQUIRE_POSTGRES");
      if (require != nullptr && std::string(require) == "1")
        FAIL() << "no PostgreSQL could be started: " << pg.why();
      GTEST_SKIP() << "PostgreSQL tests skipped: no PostgreSQL could be started: " << pg.why();
    }
    // A new database for each test: the counts and ids the tests expect, such as job 1 or one ride
    // in all, need an empty start.
    database_ = pg.database();
    ASSERT_FALSE(database_.empty()) << "createdb failed";
  }
  // Runs after the test body, when the servers it held in local variables have already stopped and
  // no longer use the folder.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Starts a server on the test's database with the three rate limits set to 0, which switches
  // them off, so tests may send as many requests as they like. `args` adds the options a single
  // test needs.
  std::unique_ptr<ServerProcess> start(std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--database", database_, "--assets", kAssets.string(), "--workers",
                             "2", "--requests-per-minute", "0", "--rides-per-minute", "0",
                             "--players-per-minute", "0"});
    auto server = std::make_unique<ServerProcess>(args);
    // An ASSERT cannot be used in a function that returns a value, so the failure is only recorded
    // here and the callers assert started() again before they use the port.
    EXPECT_TRUE(server->started()) << server->errors();
    return server;
  }

  fs::path dir_;
  std::string database_;
};

TEST_P(RideServer, GoodRideIsKeptWithTheServersOwnTimeScoreMedalAndRank) {
  auto server = start();
  ASSERT_TRUE(server->started());
  const int port = server->port();
  EXPECT_EQ(health(port)["status"], "ok");
  EXPECT_EQ(health(port)["schema"], kSchemaVersion);

  // The text is built once and sent as it stands, because the download further down must match it
  // byte for byte.
  const Replay& ride = goodRide();
  const std::string text = replayToJson(ride);
  int64_t me = 0, other = 0;
  const std::string token = newPlayer(port, "First Rider", &me);
  const std::string otherToken = newPlayer(port, "Second Rider", &other);

  const Answer a = request(port, "POST", "/v1/rides", text, token);
  ASSERT_EQ(a.status, 201) << a.text;
  const LevelLoad level = loadLevelFile(levelFilePath(kAssets, 1));
  ASSERT_TRUE(level.ok() && level.level.medals);
  // The server's time is in whole hundredths: a ride of 31.456 s is expected as 3146, that is
  // 31.46. The medal is worked out from the same rounded number, so time and medal cannot disagree
  // at a limit.
  const int hundredths = static_cast<int>(std::llround(ride.time * 100.0));
  EXPECT_DOUBLE_EQ(a.body["time"].get<double>(), hundredths / 100.0);
  EXPECT_EQ(a.body["score"], ride.score);
  EXPECT_EQ(a.body["medal"],
            medalText(static_cast<int>(medalForTime(*level.level.medals, hundredths))));
  EXPECT_EQ(a.body["rank"], 1);
  const int64_t rideId = a.body["id"].get<int64_t>();

  // The ride behind the time, for a ghost: the file as it was sent.
  const Answer back = request(port, "GET", "/v1/rides/" + std::to_string(rideId));
  EXPECT_EQ(back.status, 200);
  EXPECT_EQ(back.text, text);

  // The same ride by another player ties; the earlier one keeps first place.
  const Answer second = request(port, "POST", "/v1/rides", text, otherToken);
  ASSERT_EQ(second.status, 201) << second.text;
  EXPECT_EQ(second.body["rank"], 2);

  // `around` asks for one player's own place as well, which comes back in "player" next to the
  // list in "times".
  const Answer table =
      request(port, "GET", "/v1/levels/1/times?bike=1&limit=10&around=" + std::to_string(other));
  ASSERT_EQ(table.status, 200) << table.text;
  ASSERT_EQ(table.body["times"].size(), 2u);
  EXPECT_EQ(table.body["times"][0]["player"], "First Rider");
  EXPECT_EQ(table.body["times"][0]["ride"], rideId);
  EXPECT_EQ(table.body["times"][0]["rank"], 1);
  EXPECT_EQ(table.body["times"][1]["player"], "Second Rider");
  EXPECT_EQ(table.body["player"]["rank"], 2);
  EXPECT_EQ(table.body["player"]["playerId"], other);
  // A valid bike without rides gives an empty list, not an error. A bike or level that does not
  // exist is refused, each with a code of its own.
  EXPECT_EQ(request(port, "GET", "/v1/levels/1/times?bike=2").body["times"].size(), 0u);
  EXPECT_EQ(request(port, "GET", "/v1/rides/999999").body["code"], "not_found");
  EXPECT_EQ(request(port, "GET", "/v1/levels/1/times?bike=9").body["code"], "bad_request");
  EXPECT_EQ(request(port, "GET", "/v1/levels/77/times").body["code"], "unknown_level");
}

// A replay changed after its ride, or made for another ride: refused, and nothing kept.
struct BadRide {
  const char* name;
  std::function<std::string(const Replay&)> body;  // what is sent, made from the good ride
  int status;
  const char* code;
  // Defaults to the honest player's token, so just the rows about tokens have to name one.
  enum Token { Good, Wrong, Missing, Malformed } token = Good;
};

// Applies `change` to the parsed replay and writes it out again. Fields the change leaves alone
// keep their values, so a refusal comes from the edit.
std::string edited(const Replay& r, const std::function<void(json&)>& change) {
  json doc = json::parse(replayToJson(r));
  change(doc);
  return doc.dump();
}

// The good ride's inputs ridden on level 1 with one harmless change to the file
// (its name): the physics are the same, only the level's hash tells it apart.
const Replay& rideOnOtherContents() {
  // The copy is ridden once and its result kept; the folder is needed only while the level is
  // being ridden.
  static const Replay ride = [] {
    const fs::path copy = makeTempDir() / "assets";
    fs::copy(kAssets, copy, fs::copy_options::recursive);
    const fs::path file = levelFilePath(copy, 1);
    std::ifstream in(file);
    json level = json::parse(in);
    // The same file is written below, so reading has to be finished first.
    in.close();
    level["name"] = level["name"].get<std::string>() + " (edited)";
    std::ofstream(file) << level.dump(2);
    Replay r = autopilotRide(copy, 1);
    RideCheck back;  // the shipped configuration again
    std::string error;
    back.load(kAssets, &error);
    // The copy sits in "assets" inside the temporary folder, so removing its parent clears both.
    fs::remove_all(copy.parent_path());
    return r;
  }();
  return ride;
}

// Each row spoils one thing and keeps the rest consistent, so that the expected code comes from
// the intended check and not from an earlier one. The last three rows send the good ride untouched
// and differ in the token alone.
const BadRide kBadRides[] = {
    {"ClaimedTimeEdited",
     [](const Replay& r) {
       // One second faster than the ride really was; the inputs still give the true time.
       return edited(r, [](json& d) { d["time"] = d["time"].get<double>() - 1.0; });
     },
     422, "claim_mismatch"},
    {"ClaimedScoreEdited",
     [](const Replay& r) {
       return edited(r, [](json& d) { d["score"] = d["score"].get<int>() - 100; });
     },
     422, "claim_mismatch"},
    {"StepsEdited",
     [](const Replay& r) {
       return edited(r, [](json& d) {
         // Each input entry is a pair of held buttons and a number of steps. The total and the
         // last run grow by the same 50, so the runs still add up to "steps" and the file stays
         // well formed; what no longer fits is the recorded end.
         d["steps"] = d["steps"].get<int64_t>() + 50;
         json& last = d["inputs"].back();
         last[1] = last[1].get<int64_t>() + 50;
       });
     },
     422, "diverged"},
    {"FinalHashEdited",
     [](const Replay& r) {
       return edited(r, [](json& d) {
         std::string h = d["finalHash"];
         // Swaps the first digit for another one, so the value is sure to differ yet still reads
         // as a hash.
         h[0] = h[0] == '0' ? '1' : '0';
         d["finalHash"] = h;
       });
     },
     422, "diverged"},
    {"InputsThatDiverge",
     [](const Replay& r) {
       return edited(r, [](json& d) {
         // The longest run braking instead (or accelerating, if it braked).
         json* longest = &d["inputs"][0];
         // The longest run is taken because changing it alters the ride the most. With equal
         // lengths the first one stays chosen.
         for (json& run : d["inputs"]) {
           if (run[1].get<int64_t>() > (*longest)[1].get<int64_t>()) longest = &run;
         }
         (*longest)[0] = (*longest)[0].get<int>() == 4 ? 8 : 4;
       });
     },
     422, "diverged"},
    {"LevelHashEdited",
     [](const Replay& r) {
       // Sixteen hex digits, so the value has the form of a hash and fails by comparison, not by
       // its shape.
       return edited(r, [](json& d) { d["levelHash"] = "0123456789abcdef"; });
     },
     422, "level_mismatch"},
    {"NoLevelHash",
     [](const Replay& r) { return edited(r, [](json& d) { d.erase("levelHash"); }); }, 422,
     "level_mismatch"},
    {"OtherLevelContents", [](const Replay&) { return replayToJson(rideOnOtherContents()); }, 422,
     "level_mismatch"},
    {"AnotherLevelsNumber",
     [](const Replay& r) { return edited(r, [](json& d) { d["level"] = 2; }); }, 422,
     "level_mismatch"},
    {"OverTheStepCap",
     [](const Replay& r) {
       return edited(r, [](json& d) {
         // One step over the cap, with a single run of that same length, so the length is the only
         // thing wrong.
         d["steps"] = kMaxRideSteps + 1;
         d["finishStep"] = kMaxRideSteps;
         d["inputs"] = json::array({json::array({8, kMaxRideSteps + 1})});
       });
     },
     422, "too_long"},
    {"OverTheSizeCap",
     [](const Replay& r) { return replayToJson(r) + std::string(size_t{1} << 20, ' '); }, 413,
     "too_large"},
    {"NotFinished",
     [](const Replay& r) {
       return edited(r, [](json& d) {
         // A ride that fell has no finish step, so both fields change together; otherwise the
         // replay would contradict itself.
         d["result"] = "fell";
         d["finishStep"] = nullptr;
       });
     },
     422, "not_finished"},
    {"UnknownLevel", [](const Replay& r) { return edited(r, [](json& d) { d["level"] = 30; }); },
     400, "bad_replay"},
    {"UnknownBike", [](const Replay& r) { return edited(r, [](json& d) { d["bike"] = 4; }); }, 400,
     "bad_replay"},
    {"NotJson", [](const Replay&) { return std::string("{\"version\": 1, "); }, 400, "bad_replay"},
    {"WrongToken", [](const Replay& r) { return replayToJson(r); }, 401, "bad_token",
     BadRide::Wrong},
    {"NoToken", [](const Replay& r) { return replayToJson(r); }, 401, "bad_token",
     BadRide::Missing},
    {"MalformedToken", [](const Replay& r) { return replayToJson(r); }, 401, "bad_token",
     BadRide::Malformed},
};

TEST_P(RideServer, EveryBadRideIsRefusedWithItsCodeAndNothingIsStored) {
  rideOnOtherContents();  // made before the server reads the configuration
  auto server = start();
  ASSERT_TRUE(server->started());
  const int port = server->port();
  const std::string token = newPlayer(port, "Honest Rider");
  // One good ride is stored first. The counts and the table compared at the end then show both
  // that nothing was added and that nothing already kept was lost.
  ASSERT_EQ(request(port, "POST", "/v1/rides", replayToJson(goodRide()), token).status, 201);
  const std::string tableBefore = request(port, "GET", "/v1/levels/1/times").text;
  for (const BadRide& c : kBadRides) {
    SCOPED_TRACE(c.name);
    // Sixty-four letters "a" stand for a token nobody was given, an empty string leaves the header
    // out, and the text with spaces has the wrong form. The same 401 is expected for the three of
    // them.
    std::string t = token;
    if (c.token == BadRide::Wrong) t = std::string(64, 'a');
    if (c.token == BadRide::Missing) t.clear();
    if (c.token == BadRide::Malformed) t = "not a token";
    const Answer a = request(port, "POST", "/v1/rides", c.body(goodRide()), t);
    EXPECT_EQ(a.status, c.status) << a.text;
    // value() gives an empty string when "code" is absent, so the comparison fails with the
    // answer's text shown instead of an exception ending the test.
    EXPECT_EQ(a.body.value("code", ""), c.code) << a.text;
    EXPECT_TRUE(a.body.contains("message")) << a.text;
  }
  const json after = health(port);
  EXPECT_EQ(after["rides"], 1) << "only the good ride is kept";
  // Refused rides must not stay behind as waiting jobs either.
  EXPECT_EQ(after["queue"], 0);
  EXPECT_EQ(request(port, "GET", "/v1/levels/1/times").text, tableBefore);
}

struct NameCase {
  const char* name;
  std::string displayName;
  int status;
  const char* code;
};

// {"name": "..."} with the name's bytes as they are (JSON escapes only for controls).
std::string nameBody(const std::string& name) {
  std::string out = "{\"name\": \"";
  for (const char c : name) {
    // The cast matters where char is signed: the byte 0xe2 would count as negative, and so as a
    // control character.
    if (static_cast<unsigned char>(c) < 0x20) {
      // Six characters for the escape and one for the closing null fit into eight.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"}";
}

TEST_P(RideServer, HostileAndLookAlikeNamesAreRefused) {
  auto server = start();
  ASSERT_TRUE(server->started());
  const int port = server->port();
  // The name that the 409 cases below imitate; without it they would be accepted.
  newPlayer(port, "RiderOne");
  // Some literals are split in two because a hex escape in C++ runs on over following hex digits:
  // in one piece, \xae followed by "def" would be read as a single, far too large number.
  const NameCase cases[] = {
      {"Empty", "", 400, "bad_name"},
      {"OneCharacter", "a", 400, "bad_name"},
      {"TooLong", std::string(25, 'x'), 400, "bad_name"},
      {"ControlCharacter", "bad\x01name", 400, "bad_name"},
      {"Newline", "two\nlines", 400, "bad_name"},
      {"ZeroWidthSpace", "zero\xe2\x80\x8bwidth", 400, "bad_name"},
      {"RightToLeftOverride",
       "abc\xe2\x80\xae"
       "def",
       400, "bad_name"},
      {"CombiningMarks", "Rider\xcc\x81\xcc\x81", 400, "bad_name"},
      {"NoBreakSpace",
       "no\xc2\xa0"
       "break",
       400, "bad_name"},
      {"LeadingSpace", " Rider", 400, "bad_name"},
      {"DoubleSpace", "Two  Spaces", 400, "bad_name"},
      {"NotUtf8", "bad\xff\xfename", 400, "bad_request"},  // not even JSON
      {"OverlongUtf8", "bad\xc0\xafname", 400, "bad_request"},
      {"OnlySigns", "----", 400, "bad_name"},
      {"SameButCase", "riderone", 409, "name_taken"},
      {"DigitsForLetters", "R1derOne", 409, "name_taken"},
      {"ZeroForO", "Rider0ne", 409, "name_taken"},
      {"CyrillicLetters",
       "R\xd1\x96"
       "der\xd0\x9e"
       "ne",
       409, "name_taken"},
      {"Separators", "Rider_One", 409, "name_taken"},
      {"FullWidth", "\xef\xbc\xb2iderOne", 409, "name_taken"},
      {"AccentedLetter",
       "R\xc3\xaf"
       "derOne",
       409, "name_taken"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = request(port, "POST", "/v1/players", nameBody(c.displayName));
    EXPECT_EQ(a.status, c.status) << a.text;
    EXPECT_EQ(a.body.value("code", ""), c.code) << a.text;
  }
  // The name must be a string; a number is a fault of the request, not of the name, hence the
  // other code.
  EXPECT_EQ(request(port, "POST", "/v1/players", "{\"name\": 5}").body["code"], "bad_request");
  EXPECT_EQ(health(port)["players"], 1) << "no refused name was kept";
  newPlayer(port, "Rider Two");  // a name of its own is fine
  newPlayer(port, "Ryder Zw\xc3\xb6lf");
  // RiderOne and the two names just added. The accented letter in the last one shows that such
  // letters are allowed as long as the name resembles no other.
  EXPECT_EQ(health(port)["players"], 3);
}

TEST_P(RideServer, FloodsOverTheRateLimitsAreRefused) {
  // The bursts, 3 rides and 2 players, are what may come at once. One a minute flows back, too
  // slowly to matter while the test runs.
  const std::vector<std::string> limits = {"--rides-per-minute",   "1", "--ride-burst",   "3",
                                           "--players-per-minute", "1", "--player-burst", "2"};
  // start() is not used here because it switches off the very limits under test.
  auto server = std::make_unique<ServerProcess>([&] {
    std::vector<std::string> a = {"--database",
                                  database_,
                                  "--assets",
                                  kAssets.string(),
                                  "--workers",
                                  "1",
                                  "--requests-per-minute",
                                  "1",
                                  "--request-burst",
                                  "12"};
    a.insert(a.end(), limits.begin(), limits.end());
    return a;
  }());
  ASSERT_TRUE(server->started()) << server->errors();
  const int port = server->port();
  const std::string token = newPlayer(port, "Flooder");
  newPlayer(port, "Flooder Two");
  // The first two players used up the burst of 2. This one is refused but still counts as a
  // request from the address.
  const Answer third = request(port, "POST", "/v1/players", json{{"name", "Flooder Three"}}.dump());
  EXPECT_EQ(third.status, 429) << "new players per address";
  EXPECT_EQ(third.body["code"], "rate_limited");
  EXPECT_FALSE(third.retryAfter.empty());

  std::vector<int> statuses;
  for (int i = 0; i < 5; ++i)
    statuses.push_back(request(port, "POST", "/v1/rides", "not a replay", token).status);
  // The text is no replay, so the three that pass the limit get 400. Unreadable rides therefore
  // use up the allowance as well, and the fourth and fifth are stopped with 429.
  EXPECT_EQ(statuses, (std::vector<int>{400, 400, 400, 429, 429})) << "rides per token";

  // Every request counts against the address: 3 players, 5 rides so far.
  int refused = 0;
  // Of the 12 requests allowed at once, 3 + 5 = 8 are gone, refused ones included. Four of these
  // eight calls get through and the other four are refused.
  for (int i = 0; i < 8; ++i) {
    const Answer a = request(port, "GET", "/v1/health");
    if (a.status == 429) {
      ++refused;
      EXPECT_EQ(a.body["code"], "rate_limited");
      EXPECT_FALSE(a.retryAfter.empty());
    }
  }
  EXPECT_EQ(refused, 4) << "12 requests at once, then none";
  // The first server is gone before the next one opens the same database. The new one has no
  // limits, so it can be asked what was kept: two players and no ride.
  server.reset();
  auto again = start();
  EXPECT_EQ(health(again->port())["rides"], 0);
  EXPECT_EQ(health(again->port())["players"], 2);
}

TEST_P(RideServer, TightLimitsRefuseWithTheirCodes) {
  auto server = start({"--verify-seconds", "0.05", "--max-body", "4096"});
  ASSERT_TRUE(server->started());
  const int port = server->port();
  const std::string token = newPlayer(port, "Patient Rider");
  // Ten minutes of standing still: far more than 0.05 s to ride again.
  const std::string idle = edited(goodRide(), [](json& d) {
    // Exactly at the step cap, so the ride is not refused as too long; a single run with no button
    // held covers it and keeps the body small.
    d["steps"] = kMaxRideSteps;
    d["finishStep"] = kMaxRideSteps;
    d["inputs"] = json::array({json::array({0, kMaxRideSteps})});
  });
  // Above the body limit the answer would be 413, and the time limit would go untested.
  ASSERT_LE(idle.size(), 4096u);
  const Answer slow = request(port, "POST", "/v1/rides", idle, token);
  EXPECT_EQ(slow.status, 422) << slow.text;
  EXPECT_EQ(slow.body["code"], "verify_timeout") << slow.text;
  // Spaces after the JSON leave the replay readable; 5000 of them exceed the limit of 4096
  // whatever the ride's own length.
  const Answer big =
      request(port, "POST", "/v1/rides", replayToJson(goodRide()) + std::string(5000, ' '), token);
  EXPECT_EQ(big.status, 413) << big.text;
  EXPECT_EQ(big.body["code"], "too_large") << big.text;
  EXPECT_EQ(health(port)["rides"], 0);
}

TEST_P(RideServer, FullQueueAnswers503WithRetryAfter) {
  // --hold-after-take keeps a job from being finished once it has been taken. It goes on counting
  // against the queue, so with room for one the next ride finds it full.
  auto server = start({"--max-queue", "1", "--hold-after-take"});
  ASSERT_TRUE(server->started());
  const int port = server->port();
  const std::string token = newPlayer(port, "Queued Rider");
  std::thread first([&] { request(port, "POST", "/v1/rides", replayToJson(goodRide()), token); });
  // Waiting for this line makes sure the first ride holds the only place before the second is
  // sent.
  ASSERT_TRUE(server->waitFor("verifying job")) << server->errors();
  const Answer full = request(port, "POST", "/v1/rides", replayToJson(goodRide()), token);
  EXPECT_EQ(full.status, 503) << full.text;
  EXPECT_EQ(full.body["code"], "queue_full");
  EXPECT_EQ(full.retryAfter, "5");
  // The held ride never gets an answer. Killing the server breaks its connection, which lets the
  // thread return and be joined without waiting for the read timeout.
  server->kill9();
  first.join();
}

TEST_P(RideServer, ServerKilledWhileVerifyingLosesNothingAndTheNextCountsItOnce) {
  auto first = start({"--hold-after-take"});
  ASSERT_TRUE(first->started());
  const std::string token = newPlayer(first->port(), "Killed Rider");
  // Written by the thread and read only after the join, so it needs no lock.
  Answer lost;
  std::thread submit(
      [&] { lost = request(first->port(), "POST", "/v1/rides", replayToJson(goodRide()), token); });
  // The database is new, so the first job has number 1, and the second server must report that
  // same number.
  ASSERT_TRUE(first->waitFor("verifying job 1")) << first->errors();
  // SIGKILL gives the server no chance to tidy up, so what the next one finds is what was stored
  // before the ride was verified.
  first->kill9();
  submit.join();
  EXPECT_EQ(lost.status, 0) << "the killed server never answered";

  // Started without the hold option on the same database, it takes up the job left behind although
  // no client asks for it again.
  auto second = start();
  ASSERT_TRUE(second->started());
  ASSERT_TRUE(second->waitFor("job 1 accepted as ride")) << second->errors();
  EXPECT_EQ(health(second->port())["rides"], 1);
  EXPECT_EQ(health(second->port())["queue"], 0);
  second.reset();

  // A further start shows that the finished job is not taken up once more: the ride count stays at
  // 1.
  auto third = start();
  ASSERT_TRUE(third->started());
  const Answer more = request(third->port(), "POST", "/v1/rides", "not a replay", token);
  EXPECT_EQ(more.status, 400) << "the token made before the kill still holds";
  EXPECT_EQ(health(third->port())["rides"], 1) << "verified once, never again";
  // The client never heard of its ride and sends it again: it is the one kept.
  const Answer again = request(third->port(), "POST", "/v1/rides", replayToJson(goodRide()), token);
  EXPECT_EQ(again.status, 409) << again.text;
  EXPECT_EQ(again.body["code"], "known_ride");
  // The resend is pointed to the ride made from the abandoned job, so the player learns its id
  // after all.
  EXPECT_EQ(again.body["id"], 1);
  EXPECT_EQ(health(third->port())["rides"], 1);
}

// A resend after a lost answer (the same player, the same replay) is answered with the
// ride it made, its time, medal and rank; nothing more is queued or kept. Another
// player's send of the same file, or another text, is a ride of its own.
TEST_P(RideServer, ARideSentAgainIsAnsweredWithTheRideItMade) {
  auto server = start();
  ASSERT_TRUE(server->started());
  const int port = server->port();
  const std::string text = replayToJson(goodRide());
  const std::string token = newPlayer(port, "Resending Rider");
  const Answer first = request(port, "POST", "/v1/rides", text, token);
  ASSERT_EQ(first.status, 201) << first.text;
  // Sent twice, to show that the answer to a resend does not change what the next one gets.
  for (int resend = 0; resend < 2; ++resend) {
    const Answer again = request(port, "POST", "/v1/rides", text, token);
    EXPECT_EQ(again.status, 409) << again.text;
    EXPECT_EQ(again.body["code"], "known_ride");
    for (const char* field : {"id", "time", "score", "medal", "rank"})
      EXPECT_EQ(again.body[field], first.body[field]) << field;
  }
  EXPECT_EQ(health(port)["rides"], 1);
  EXPECT_EQ(health(port)["queue"], 0);
  EXPECT_EQ(request(port, "POST", "/v1/rides", text, newPlayer(port, "Other Rider")).status, 201);
  // One more newline makes it another text, though the replay in it is the same. With the first
  // ride and the other player's, that makes the three counted below.
  EXPECT_EQ(request(port, "POST", "/v1/rides", text + "\n", token).status, 201);
  EXPECT_EQ(health(port)["rides"], 3);
}

TEST_P(RideServer, CorsAnswersOnlyThePagesOwnOrigin) {
  auto server = start({"--cors-origin", "https://ride.example"});
  ASSERT_TRUE(server->started());
  const int port = server->port();
  httplib::Client client("127.0.0.1", port);
  // For the configured origin the answer names it, which lets a browser hand the answer to the
  // page.
  auto own = client.Get("/v1/health", {{"Origin", "https://ride.example"}});
  ASSERT_TRUE(own);
  EXPECT_EQ(own->get_header_value("Access-Control-Allow-Origin"), "https://ride.example");
  // A page can read this header only when it is exposed, and it needs the header to know when to
  // try again.
  EXPECT_EQ(own->get_header_value("Access-Control-Expose-Headers"), "Retry-After");
  auto other = client.Get("/v1/health", {{"Origin", "https://elsewhere.example"}});
  ASSERT_TRUE(other);
  // Another origin still gets its answer, but without the header the browser keeps it from that
  // page.
  EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
  // Browsers ask this way before a POST that carries an Authorization header, so the reply has to
  // list that header.
  auto preflight = client.Options(
      "/v1/rides", {{"Origin", "https://ride.example"}, {"Access-Control-Request-Method", "POST"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("Authorization"),
            std::string::npos);
}

TEST_P(RideServer, LeavingRemovesThePlayersRidesTokenAndNameOnly) {
  auto server = start({"--cors-origin", "https://ride.example"});
  ASSERT_TRUE(server->started());
  const int port = server->port();
  const std::string text = replayToJson(goodRide());
  int64_t leaver = 0;
  const std::string token = newPlayer(port, "Leaving Rider", &leaver);
  const std::string stayer = newPlayer(port, "Staying Rider");
  const Answer mine = request(port, "POST", "/v1/rides", text, token);
  ASSERT_EQ(mine.status, 201) << mine.text;
  // The same ride from both players: the one who stays is second until the other leaves.
  const Answer kept = request(port, "POST", "/v1/rides", text, stayer);
  ASSERT_EQ(kept.status, 201) << kept.text;
  const std::string mineId = std::to_string(mine.body["id"].get<int64_t>());
  const std::string keptId = std::to_string(kept.body["id"].get<int64_t>());

  // Neither a missing nor an unknown token may delete anyone; the full answer after the real
  // deletion shows the player and the ride were still there.
  EXPECT_EQ(request(port, "DELETE", "/v1/players/me").body["code"], "bad_token");
  EXPECT_EQ(request(port, "DELETE", "/v1/players/me", "", std::string(64, 'a')).status, 401);
  const Answer gone = request(port, "DELETE", "/v1/players/me", "", token);
  ASSERT_EQ(gone.status, 200) << gone.text;
  EXPECT_EQ(gone.body, (json{{"deleted", true}, {"rides", 1}}));

  const Answer table =
      request(port, "GET", "/v1/levels/1/times?bike=1&limit=10&around=" + std::to_string(leaver));
  ASSERT_EQ(table.status, 200) << table.text;
  EXPECT_EQ(table.body["total"], 1);
  ASSERT_EQ(table.body["times"].size(), 1u);
  EXPECT_EQ(table.body["times"][0]["player"], "Staying Rider");
  // Ranks close up: the ride that was second is now first.
  EXPECT_EQ(table.body["times"][0]["rank"], 1);
  // Asking for the place of a player who has left is no error; there is just no place to report.
  EXPECT_TRUE(table.body["player"].is_null());
  EXPECT_EQ(request(port, "GET", "/v1/rides/" + mineId).status, 404);
  EXPECT_EQ(request(port, "GET", "/v1/rides/" + keptId).text, text);
  EXPECT_EQ(request(port, "POST", "/v1/rides", text, token).body["code"], "bad_token");
  // The token went with the player, so leaving a second time is refused like any unknown token.
  EXPECT_EQ(request(port, "DELETE", "/v1/players/me", "", token).status, 401);
  // Taken before the name is registered again, so one player, the one who stayed, is expected.
  const json h = health(port);
  EXPECT_EQ(h["rides"], 1);
  EXPECT_EQ(h["players"], 1);
  EXPECT_EQ(h["queue"], 0);
  // The name is free again.
  EXPECT_FALSE(newPlayer(port, "Leaving Rider").empty());

  httplib::Client client("127.0.0.1", port);
  auto preflight = client.Options("/v1/players/me", {{"Origin", "https://ride.example"},
                                                     {"Access-Control-Request-Method", "DELETE"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Methods").find("DELETE"),
            std::string::npos);
}

// A class of its own, so that its tests can be instantiated for PostgreSQL alone: SQLite has no
// server to restart.
class OnPostgres : public RideServer {};

TEST_P(OnPostgres, DatabaseRestartedUnderLoadLosesNoAcceptedRide) {
  auto server = start({"--workers", "4"});
  ASSERT_TRUE(server->started());
  const int port = server->port();
  const std::string ride = replayToJson(goodRide());
  constexpr int kClients = 8;
  std::vector<std::string> tokens;
  for (int i = 0; i < kClients; ++i)
    tokens.push_back(newPlayer(port, "Load Rider " + std::to_string(i)));

  // Guards the counters, flags and ids below, which the clients share with this thread. `progress`
  // wakes this thread as rides are accepted.
  std::mutex mutex;
  std::condition_variable progress;
  std::vector<int64_t> accepted;
  std::vector<int> afterRestart(kClients, 0);
  int refusedOtherwise = 0;  // neither kept nor "try again"
  bool restarted = false;
  bool gaveUp = false;  // the restart failed: the clients stop within their budget
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      // The budget of tries starts once the database is back: while it restarts every
      // answer is a quick 503, and a slow restart (a loaded machine) would spend it.
      // The total only guards against a server that never answers 201.
      for (int n = 0, total = 0; n < 400 && total < 100000; ++total) {
        // Each send another text of the ride (the same text again would be a resend):
        // the try's number in 11 whitespace digits after the JSON.
        std::string text = ride;
        // Writes `total` in base 3, lowest digit first, with space, newline and tab as 0, 1 and 2.
        // Try 5 gives a tab, a newline and nine spaces. Eleven digits tell 177147 tries apart,
        // more than the cap of 100000, so no client repeats a text.
        for (int d = 0, t = total; d < 11; ++d, t /= 3) text += " \n\t"[t % 3];
        const Answer a = request(port, "POST", "/v1/rides", text, tokens[static_cast<size_t>(i)]);
        // Locked only after the answer is in, so the clients' requests really overlap.
        std::lock_guard lock(mutex);
        if (restarted || gaveUp) ++n;
        if (a.status == 201) {
          accepted.push_back(a.body["id"].get<int64_t>());
          if (restarted) ++afterRestart[static_cast<size_t>(i)];
        } else if (a.status != 503) {
          ++refusedOtherwise;
        }
        progress.notify_all();
        // Three accepted rides after the restart are enough; the budget of 400 tries limits how
        // long a client may need for them.
        if (restarted && afterRestart[static_cast<size_t>(i)] >= 3) return;
      }
    });
  }
  {
    std::unique_lock lock(mutex);
    // The restart waits for 20 accepted rides, so there is something to lose and the clients are
    // in full swing.
    progress.wait(lock, [&] { return accepted.size() >= 20; });
  }
  // Called without the lock, so the clients go on sending while the database is down.
  const bool back = Postgres::instance().restart();
  {
    std::lock_guard lock(mutex);
    restarted = back;
    gaveUp = !back;
  }
  // Joined before the assertion: a failed ASSERT leaves the function, and destroying a thread that
  // is still joinable ends the program. After the joins the shared values can be read without the
  // lock.
  for (std::thread& t : clients) t.join();
  ASSERT_TRUE(back) << "the database did not come back";

  EXPECT_EQ(refusedOtherwise, 0);
  for (int i = 0; i < kClients; ++i)
    EXPECT_GE(afterRestart[static_cast<size_t>(i)], 3) << "client " << i;
  const std::set<int64_t> distinct(accepted.begin(), accepted.end());
  EXPECT_EQ(distinct.size(), accepted.size()) << "no ride id given twice";
  // Every id answered with 201 must still lead to its ride, whether it was given before, during or
  // after the restart.
  for (const int64_t id : accepted) {
    ASSERT_EQ(request(port, "GET", "/v1/rides/" + std::to_string(id)).status, 200) << "ride " << id;
  }
  // Rides answered with 503 during the restart may have been kept after it.
  EXPECT_GE(health(port)["rides"].get<int64_t>(), static_cast<int64_t>(accepted.size()));
}

INSTANTIATE_TEST_SUITE_P(Backends, OnPostgres, ::testing::Values("postgres"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// The generator appends the backend's name to each test's name, so a failure shows which storage
// it happened on.
INSTANTIATE_TEST_SUITE_P(Backends, RideServer, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace rl::server
