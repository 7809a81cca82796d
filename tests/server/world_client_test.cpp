// The game against a real ride server on loopback: the real program joins, sends its
// new best ride from the outbox and shows the rank; a server that is down keeps the
// ride in the outbox until one answers, and it is sent once; another player's record
// rides along as a ghost.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server_process.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using server::testing::ServerProcess;

const fs::path kProgram = fs::path(RIDGELINE_BINARY_DIR) / "ridgeline";
const fs::path kAssets = RIDGELINE_ASSET_DIR;

// Level 1 is ridden to its flag by holding the throttle; the win panel is up well
// before the last frame.
// With a server, the run then waits for its answers. Runs with a window are run as
// such (runProgram's window: the GL driver's unload is no leak of ours).
fs::path throttleScript(const TempDir& dir, bool waitForServer = true) {
  const fs::path script = dir / "ride.txt";
  std::ofstream(script) << "hold Right\nwait 1500\n"
                        << (waitForServer ? "expect world-settled\n" : "");
  return script;
}

json dumpStore(const TempDir& dir, const std::string& data = "data") {
  const ProgramOutcome out =
      runProgram(kProgram, {"--dump-store", "--data-dir", (dir / data).string()}, dir.path());
  EXPECT_EQ(out.status, 0) << out.err;
  return json::parse(out.out, nullptr, false);
}

std::unique_ptr<ServerProcess> startServer(const TempDir& dir) {
  auto server = std::make_unique<ServerProcess>(std::vector<std::string>{
      "--database", (dir / "rides.db").string(), "--assets", kAssets.string(), "--workers", "1"});
  EXPECT_TRUE(server->started()) << server->errors();
  return server;
}

std::string address(int port) {
  return "http://127.0.0.1:" + std::to_string(port);
}

TEST(WorldClient, JoinsSendsTheNewBestRideAndIsRanked) {
  TempDir dir("world-client");
  auto server = startServer(dir);
  const ProgramOutcome ride = runProgram(
      kProgram,
      {"--level", "1", "--data-dir", (dir / "data").string(), "--server", address(server->port()),
       "--join", "Tester", "--script", throttleScript(dir).string()},
      dir.path(), /*window=*/true);
  ASSERT_EQ(ride.status, 0) << ride.err;
  EXPECT_NE(ride.err.find("world: joined as player 1"), std::string::npos) << ride.err;
  EXPECT_NE(ride.err.find("world: level 1 ride ranked 1"), std::string::npos) << ride.err;
  EXPECT_TRUE(server->waitFor("accepted as ride 1")) << server->errors();

  const json store = dumpStore(dir);
  ASSERT_TRUE(store.is_object());
  // The keys as the README names them.
  EXPECT_EQ(store["worldJoin"], 1);
  EXPECT_EQ(store["worldName"], "Tester");
  EXPECT_EQ(store["worldToken"].get<std::string>().size(), 64u);
  EXPECT_EQ(store["worldRanklevel1"], 1);
  EXPECT_FALSE(store.contains("worldOutboxlevel1")) << store.dump();
  EXPECT_EQ(store["worldServer"], address(server->port()));
  // The token is the player's secret: never on the log.
  EXPECT_EQ(ride.err.find(store["worldToken"].get<std::string>()), std::string::npos);
}

// The win asks for the level's table (and asks again once the ride is ranked): the
// table kept at the end holds the player's own row, with the time the server gave it.
TEST(WorldClient, ARankedRideIsInTheLevelsTableWithThePlayersRow) {
  TempDir dir("world-client-table");
  auto server = startServer(dir);
  const ProgramOutcome ride = runProgram(
      kProgram,
      {"--level", "1", "--data-dir", (dir / "data").string(), "--server", address(server->port()),
       "--join", "Tabled", "--script", throttleScript(dir).string()},
      dir.path(), /*window=*/true);
  ASSERT_EQ(ride.status, 0) << ride.err;
  EXPECT_NE(ride.err.find("world: level 1's table on bike 1 kept (1 riders)"), std::string::npos)
      << ride.err;
  const json store = dumpStore(dir);
  ASSERT_TRUE(store.contains("worldTablelevel1")) << store.dump();
  const json kept = json::parse(store["worldTablelevel1"].get<std::string>(), nullptr, false);
  ASSERT_TRUE(kept.contains("bike1")) << kept.dump();
  const json& top = kept["bike1"]["top"]["times"];
  ASSERT_EQ(top.size(), 1u) << kept.dump();
  EXPECT_EQ(top[0]["rank"], 1);
  EXPECT_EQ(top[0]["player"], "Tabled");
  EXPECT_EQ(top[0]["playerId"], store["worldPlayer"]);
  EXPECT_EQ(top[0]["time"], 12.82);
  EXPECT_EQ(top[0]["ride"], 1);
}

TEST(WorldClient, AServerThatIsDownKeepsTheRideUntilOneAnswersAndItIsSentOnce) {
  TempDir dir("world-client-down");
  // Nothing listens on a port a server had and gave back.
  int closedPort = 0;
  {
    auto gone = startServer(dir);
    closedPort = gone->port();
    gone->kill9();
  }
  const ProgramOutcome offline = runProgram(
      kProgram,
      {"--level", "1", "--data-dir", (dir / "data").string(), "--server", address(closedPort),
       "--join", "Tester", "--script", throttleScript(dir).string()},
      dir.path(), /*window=*/true);
  ASSERT_EQ(offline.status, 0) << offline.err;
  EXPECT_NE(offline.err.find("not sent"), std::string::npos) << offline.err;
  json store = dumpStore(dir);
  ASSERT_TRUE(store.contains("worldOutboxlevel1")) << store.dump();
  EXPECT_FALSE(store.contains("worldToken"));

  // Online again: the next run (only the menus, no ride) joins and sends the kept ride.
  auto server = startServer(dir);
  const fs::path settle = dir / "settle.txt";
  std::ofstream(settle) << "wait 10\nexpect world-settled\n";
  const std::vector<std::string> menus = {"--script",   settle.string(),
                                          "--data-dir", (dir / "data").string(),
                                          "--server",   address(server->port())};
  const ProgramOutcome online = runProgram(kProgram, menus, dir.path(), /*window=*/true);
  ASSERT_EQ(online.status, 0) << online.err;
  EXPECT_NE(online.err.find("world: level 1 ride ranked 1"), std::string::npos) << online.err;
  store = dumpStore(dir);
  EXPECT_FALSE(store.contains("worldOutboxlevel1")) << store.dump();

  // Sent once: a further run has nothing to send.
  const ProgramOutcome again = runProgram(kProgram, menus, dir.path(), /*window=*/true);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err.find("ride ranked"), std::string::npos) << again.err;
  server->stop();
  const std::string log = server->errors();
  EXPECT_NE(log.find("accepted as ride 1"), std::string::npos) << log;
  EXPECT_EQ(log.find("ride 2"), std::string::npos) << log;
}

TEST(WorldClient, TheWorldRecordsGhostIsFetchedCheckedAndShown) {
  TempDir dir("world-client-ghost");
  auto server = startServer(dir);
  // One player sets the record of level 1 on bike 1.
  const ProgramOutcome record = runProgram(
      kProgram,
      {"--level", "1", "--data-dir", (dir / "holder").string(), "--server", address(server->port()),
       "--join", "Holder", "--script", throttleScript(dir).string()},
      dir.path(), /*window=*/true);
  ASSERT_EQ(record.status, 0) << record.err;
  ASSERT_TRUE(server->waitFor("accepted as ride 1")) << server->errors();

  // Another chooses the world record's ghost on the pause panel and rides against it.
  const fs::path script = dir / "chase.txt";
  std::ofstream(script) << "wait 5\ntap PauseSwitch\ntap GhostSwitch\ntap Resume\n"
                           "expect world-ghost\nwait 5\n";
  const std::string data = (dir / "chaser").string();
  const ProgramOutcome chase =
      runProgram(kProgram,
                 {"--level", "1", "--data-dir", data, "--server", address(server->port()), "--join",
                  "Chaser", "--script", script.string()},
                 dir.path(), /*window=*/true);
  ASSERT_EQ(chase.status, 0) << chase.err;
  EXPECT_EQ(chase.err.find("not shown"), std::string::npos) << chase.err;
  const json store = dumpStore(dir, "chaser");
  EXPECT_EQ(store["ghostOnOff"], 1);
  EXPECT_EQ(store["ghostWorld"], 1);
  // The copy beside the player's own rides: level, bike and the server's ride id.
  const ProgramOutcome copy = runProgram(
      kProgram,
      {"--replay", (dir / "chaser" / "replays" / "world-level1-bike1-ride1.json").string()},
      dir.path());
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_NE(copy.out.find("\"replay\": \"exact\""), std::string::npos) << copy.out;
}

json serverHealth(int port) {
  httplib::Client client("127.0.0.1", port);
  const httplib::Result r = client.Get("/v1/health");
  return r ? json::parse(r->body, nullptr, false) : json();
}

TEST(WorldClient, LeavingRemovesThePlayerOnTheServerAndTheWorldKeysHere) {
  TempDir dir("world-client-leave");
  auto server = startServer(dir);
  const std::string data = (dir / "data").string();
  const ProgramOutcome ride =
      runProgram(kProgram,
                 {"--level", "1", "--data-dir", data, "--server", address(server->port()), "--join",
                  "Leaver", "--script", throttleScript(dir).string()},
                 dir.path(), /*window=*/true);
  ASSERT_EQ(ride.status, 0) << ride.err;
  ASSERT_EQ(serverHealth(server->port())["rides"], 1);
  ASSERT_TRUE(dumpStore(dir).contains("worldTablelevel1")) << "the win kept the level's table";

  // The stored server and token are used: no --server.
  const ProgramOutcome leave =
      runProgram(kProgram, {"--leave-world", "--data-dir", data}, dir.path());
  ASSERT_EQ(leave.status, 0) << leave.err;
  EXPECT_EQ(leave.out, "Left the world tables: the server removed you and 1 rides of yours\n");
  const json health = serverHealth(server->port());
  EXPECT_EQ(health["rides"], 0) << health.dump();
  EXPECT_EQ(health["players"], 0) << health.dump();
  const json store = dumpStore(dir);
  EXPECT_EQ(store["worldJoin"], 0);
  for (const char* key : {"worldToken", "worldPlayer", "worldRanklevel1", "worldTablelevel1"})
    EXPECT_FALSE(store.contains(key)) << key << " kept: " << store.dump();

  // A server that cannot be reached changes nothing here.
  TempDir other("world-client-leave-down");
  const std::string otherData = (other / "data").string();
  const fs::path settle = other / "settle.txt";
  std::ofstream(settle) << "wait 10\nexpect world-settled\n";
  const ProgramOutcome join =
      runProgram(kProgram,
                 {"--data-dir", otherData, "--server", address(server->port()), "--join", "Stayer",
                  "--script", settle.string()},
                 other.path(), /*window=*/true);
  ASSERT_EQ(join.status, 0) << join.err;
  const int port = server->port();
  server->stop();
  const ProgramOutcome down =
      runProgram(kProgram, {"--leave-world", "--data-dir", otherData, "--server", address(port)},
                 other.path());
  EXPECT_EQ(down.status, 1);
  EXPECT_NE(down.out.find("nothing changed"), std::string::npos) << down.out;
  EXPECT_EQ(dumpStore(other)["worldToken"].get<std::string>().size(), 64u);
}

// The player's way in and out: the joining page comes up with --server alone, a name is
// typed over the default and joined with; the world settings leave again, after asking.
TEST(WorldClient, JoinsOnTheJoiningPageAndLeavesFromTheSettings) {
  TempDir dir("world-client-page");
  auto server = startServer(dir);
  const fs::path script = dir / "page.txt";
  {
    std::ofstream out(script);
    out << "expect-scene gdpr\ntap Yes\nexpect-scene mainmenu\n";
    for (int i = 0; i < 9; ++i) out << "key Backspace\n";  // the default name, "Rider" and 4 digits
    out << "type Dave Rides\ntap WorldYes\n"
        << "tap WorldSettings\n"  // shown once the server has taken the player in
        << "tap WorldChange\ntap WorldLeave\n"
        << "wait 2\nexpect world-settled\n";  // the tap is routed in the next frame
  }
  const ProgramOutcome run = runProgram(kProgram,
                                        {"--data-dir", (dir / "data").string(), "--server",
                                         address(server->port()), "--script", script.string()},
                                        dir.path(), /*window=*/true);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("world: joined as player 1"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("world: left"), std::string::npos) << run.err;
  EXPECT_EQ(serverHealth(server->port())["players"], 0);
  const json store = dumpStore(dir);
  EXPECT_EQ(store["worldJoin"], 0);
  EXPECT_EQ(store["worldName"], "Dave Rides");
  EXPECT_FALSE(store.contains("worldToken")) << store.dump();
  EXPECT_EQ(store["worldServer"], address(server->port()));
}

TEST(WorldClient, WithNoServerSetNothingIsSentEvenWithAJoinedStore) {
  TempDir dir("world-client-none");
  auto server = startServer(dir);
  // A ride with no server given or stored: no world key is written and the listening
  // server hears nothing.
  const ProgramOutcome ride = runProgram(kProgram,
                                         {"--level", "1", "--data-dir", (dir / "data").string(),
                                          "--script", throttleScript(dir, false).string()},
                                         dir.path(), /*window=*/true);
  ASSERT_EQ(ride.status, 0) << ride.err;
  EXPECT_EQ(ride.err.find("world:"), std::string::npos) << ride.err;
  const json store = dumpStore(dir);
  for (const auto& [key, value] : store.items()) {
    EXPECT_NE(key.rfind("world", 0), 0u) << key << " written with no server set";
  }
  server->stop();
  EXPECT_EQ(server->errors().find("job"), std::string::npos);
}

}  // namespace
}  // namespace rl
