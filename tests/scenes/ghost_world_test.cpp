// The world record's ghost against a recording link: the record is asked for, its ride
// fetched, checked exact and shown in a tint of its own with its holder's name and
// time; it is kept beside the own rides and not fetched again, and a newer record
// replaces it. A tampered ride or a bad answer is a line on the log, no ghost, and
// nothing of the player's changes. The ghost switch's store keys read right in stores
// of builds before the World record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "autopilot/ride_run.h"
#include "level/game_over_panel.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "platform/world_link.h"
#include "progress/store_keys.h"
#include "progress/world_rides.h"
#include "progress/world_tables.h"
#include "scenes/game_scenes.h"
#include "scenes/ghost_ride.h"
#include "scenes/replay/replay_file.h"
#include "scenes/replay/ride_recorder.h"
#include "scenes/world_ghost.h"
#include "support/game_engine.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr int kLevel = 1;
constexpr int kBike = 2;

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The table's answer with `ride` on top, held by "Holder" (another player than this one).
std::string tableAnswer(int64_t ride) {
  const json row = {{"rank", 1},    {"player", "Holder"}, {"playerId", 1},
                    {"time", 12.5}, {"medal", "gold"},    {"date", "2027-01-02T16:00:00Z"},
                    {"ride", ride}};
  return json{{"level", kLevel}, {"bike", kBike}, {"total", 1}, {"times", {row}}}.dump();
}

class WorldGhostTest : public ::testing::Test {
 protected:
  // The autopilot's ride of level 1 on bike 2, once for every test: the record's ride.
  static void SetUpTestSuite() {
    TempDir scratch("world-ghost-record");
    setRideRecording({scratch.path(), "test"});
    auto engine = gameEngine();
    RideOptions options;
    options.level = kLevel;
    options.bike = kBike;
    const RideRun run = runRide(*engine, options);
    setRideRecording({});
    ASSERT_TRUE(run.ok()) << run.error;
    ASSERT_EQ(run.ride.result, RideResult::Finished);
    record_ = run.ride;
  }

  void SetUp() override {
    ASSERT_GT(record_.steps, 100);
    setRideRecording({folder, "test"});
    GhostRide::forgetKeptTracks();
    // The player's own best, which nothing here may change.
    std::string error;
    ASSERT_TRUE(writeReplayFile(bestRideFile(folder, kLevel), record_, &error)) << error;
    ownBest = fileText(bestRideFile(folder, kLevel));
  }
  void TearDown() override {
    setRideRecording({});
    GhostRide::forgetKeptTracks();
  }

  // A run of the program with a server in use and the player joined, the ghost switch
  // at "World record" (a fresh run: nothing checked before, no table kept).
  std::unique_ptr<Engine> joinedRun() {
    GhostRide::forgetKeptTracks();
    link = std::make_shared<RecordingWorldLink>();
    auto engine = gameEngine();
    Store& store = engine->store();
    store.setInt(keys::kSelectedBike, kBike);
    store.setInt(keys::kWorldJoin, 1);
    store.setText(keys::kWorldToken, std::string(64, 'a'));
    store.setInt(keys::kWorldPlayer, 2);
    storeGhostChoice(store, GhostChoice::WorldRecord);
    SceneObject& holder = engine->createObject("WorldRides");
    engine->keepAcrossLoads(holder);
    WorldRides& world = holder.add<WorldRides>();
    world.link = link;
    world.replayFolder = folder;
    holder.add<WorldTables>().link = link;
    return engine;
  }

  GhostRide& startLevel(Engine& engine) {
    engine.loadSceneNow("level" + std::to_string(kLevel));
    GhostRide* ghost = engine.findComponent<GhostRide>();
    EXPECT_NE(ghost, nullptr);
    ghost->checkFramesPerFrame = 100000;  // checked within a frame
    engine.runFrame(GameTime::kPhysicsStep);
    return *ghost;
  }

  // Answers the oldest request and runs the frames that take the answer in.
  void answer(Engine& engine, int status, const std::string& body) {
    ASSERT_TRUE(link->answerOldest({status, body, status == 0 ? "refused" : "", 0}));
    for (int i = 0; i < 3; ++i) engine.runFrame(GameTime::kPhysicsStep);
  }

  std::string lastPath() const { return link->sent().empty() ? "" : link->sent().back().path; }

  TempDir temp{"world-ghost"};
  const fs::path folder = temp.path();
  std::shared_ptr<RecordingWorldLink> link;
  std::string ownBest;
  static Replay record_;
};

Replay WorldGhostTest::record_;

TEST_F(WorldGhostTest, TheRecordIsFetchedCheckedShownKeptAndNotFetchedAgain) {
  const std::string label =
      "Holder  " + hundredthsClockText(static_cast<int32_t>(std::lround(record_.time * 100.0)));
  {
    auto engine = joinedRun();
    GhostRide& ghost = startLevel(*engine);
    EXPECT_EQ(ghost.ghostSwitch->caption, "Ghost: World record");
    ASSERT_EQ(lastPath(), "/v1/levels/1/times?bike=2&limit=10");
    answer(*engine, 200, tableAnswer(17));
    ASSERT_EQ(lastPath(), "/v1/rides/17");
    EXPECT_FALSE(ghost.ready()) << "nothing is shown before the ride is checked";
    answer(*engine, 200, replayToJson(record_));
    ASSERT_TRUE(ghost.showsWorldRecord());
    EXPECT_TRUE(ghost.visible());
    EXPECT_TRUE(ghost.labelShown()) << "the ghost waits beside the bike, in view";
    EXPECT_EQ(ghost.label->text, label);
    const Color worldFill = ghost.ghostParts().front()->get<Visual>()->fill;

    // The own best, for its tint; and back.
    ghost.setGhostChoice(GhostChoice::MyBest);
    engine->runFrame(GameTime::kPhysicsStep);
    ASSERT_TRUE(ghost.ready());
    EXPECT_FALSE(ghost.showsWorldRecord());
    EXPECT_FALSE(ghost.labelShown());
    const Color ownFill = ghost.ghostParts().front()->get<Visual>()->fill;
    EXPECT_TRUE(worldFill.r != ownFill.r || worldFill.g != ownFill.g || worldFill.b != ownFill.b)
        << "the world record has a tint of its own";
  }
  const fs::path copy = worldRideFile(folder, kLevel, kBike, 17);
  const ReplayLoad kept = loadReplayFile(copy);
  ASSERT_TRUE(kept.ok()) << kept.error;
  EXPECT_EQ(kept.replay.finalHash, record_.finalHash);

  // The next run asks which ride is the record, and shows the copy without fetching it.
  auto engine = joinedRun();
  GhostRide& ghost = startLevel(*engine);
  answer(*engine, 200, tableAnswer(17));
  EXPECT_EQ(link->sent().size(), 1u) << lastPath();
  EXPECT_TRUE(ghost.showsWorldRecord());
  EXPECT_EQ(ghost.label->text, label);
}

TEST_F(WorldGhostTest, ANewerRecordReplacesTheCopyAndOfflineTheCopyIsShown) {
  std::string error;
  ASSERT_TRUE(keepWorldRide(folder, kLevel, kBike, 17, record_, &error)) << error;
  std::string keptTable;
  {
    auto engine = joinedRun();
    GhostRide& ghost = startLevel(*engine);
    answer(*engine, 200, tableAnswer(18));
    ASSERT_EQ(lastPath(), "/v1/rides/18");
    answer(*engine, 200, replayToJson(record_));
    EXPECT_TRUE(ghost.showsWorldRecord());
    keptTable = engine->store().getText(keys::worldTable("level1"));
  }
  EXPECT_TRUE(fs::exists(worldRideFile(folder, kLevel, kBike, 18)));
  EXPECT_FALSE(fs::exists(worldRideFile(folder, kLevel, kBike, 17))) << "replaced";

  // The table kept a moment ago: nothing is asked, and its record's copy is shown with
  // its holder's name.
  {
    auto engine = joinedRun();
    engine->store().setText(keys::worldTable("level1"), keptTable);
    GhostRide& ghost = startLevel(*engine);
    engine->runFrame(GameTime::kPhysicsStep);
    EXPECT_TRUE(link->sent().empty()) << lastPath();
    EXPECT_TRUE(ghost.showsWorldRecord());
    EXPECT_EQ(ghost.label->text.rfind("Holder  ", 0), 0u) << ghost.label->text;
  }

  // No server answers and no table kept: the copy kept is shown, without a name.
  auto engine = joinedRun();
  LogCapture log(engine->log());
  GhostRide& ghost = startLevel(*engine);
  answer(*engine, 0, "");
  EXPECT_EQ(link->sent().size(), 1u);
  EXPECT_TRUE(ghost.showsWorldRecord());
  EXPECT_EQ(ghost.label->text.rfind("World record  ", 0), 0u) << ghost.label->text;
  EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                          [](const std::string& l) { return l.find("refused") != l.npos; }),
            1);
}

// A ride or an answer that is not what it should be: one line on the log, no ghost, no
// copy kept, and the player's own best and switch as they were.
TEST_F(WorldGhostTest, ATamperedRideOrABadAnswerIsRefusedWithALogLine) {
  const auto changed = [](void (*change)(Replay&)) {
    Replay r = record_;
    change(r);
    return replayToJson(r);
  };
  const struct {
    const char* name;
    std::string table;  // the table's answer
    std::string ride;   // the ride's answer; empty: none is asked for
    const char* said;   // in the log line
  } cases[] = {
      {"steps changed", tableAnswer(17), changed([](Replay& r) {
         // The throttle comes 10 steps later: the ride ends elsewhere.
         r.inputs.front().steps += 10;
         for (InputRun& run : r.inputs) {
           if (&run != &r.inputs.front() && run.steps > 10) {
             run.steps -= 10;
             break;
           }
         }
       }),
       "does not play back exactly"},
      {"wrong levelHash", tableAnswer(17),
       changed([](Replay& r) { r.levelHash = r.levelHash.value_or(0) ^ 1; }), "levelHash"},
      {"no levelHash", tableAnswer(17), changed([](Replay& r) { r.levelHash.reset(); }),
       "levelHash"},
      {"not JSON", tableAnswer(17), "{\"version\": 1, \"level\"", "not shown as a ghost"},
      {"huge body", tableAnswer(17), std::string(kMaxWorldAnswerBytes + 1, ' '), "larger than"},
      {"table not JSON", "<html>", "", "not JSON"},
      {"table of another bike",
       [] {
         json table = json::parse(tableAnswer(17));
         table["bike"] = 3;
         return table.dump();
       }(),
       "", "\"bike\" is not 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = joinedRun();
    LogCapture log(engine->log());
    GhostRide& ghost = startLevel(*engine);
    answer(*engine, 200, c.table);
    if (!c.ride.empty()) {
      ASSERT_EQ(lastPath(), "/v1/rides/17");
      answer(*engine, 200, c.ride);
    }
    EXPECT_EQ(link->sent().size(), c.ride.empty() ? 1u : 2u);
    EXPECT_FALSE(ghost.ready());
    EXPECT_FALSE(ghost.visible());
    EXPECT_FALSE(ghost.labelShown());
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [&](const std::string& l) { return l.find(c.said) != l.npos; }),
              1)
        << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(keptWorldRide(folder, kLevel, kBike)) << "nothing kept";
    EXPECT_EQ(fileText(bestRideFile(folder, kLevel)), ownBest);
    EXPECT_EQ(storedGhostChoice(engine->store()), GhostChoice::WorldRecord);
    if (c.ride.empty()) continue;
    // The level again in the same run: the refused ride is not fetched again (nor the
    // table, fetched a moment ago).
    GhostRide& again = startLevel(*engine);
    for (int i = 0; i < 3; ++i) engine->runFrame(GameTime::kPhysicsStep);
    EXPECT_EQ(link->sent().size(), 2u) << lastPath();
    EXPECT_FALSE(again.ready());
  }
}

// Stores of builds that knew only ghostOnOff read as they did; the choices are written
// so that such a build shows a ghost for "My best" and "World record" and none for
// "Off". With a server the switch goes My best, World record, Off.
TEST_F(WorldGhostTest, TheSwitchsKeysReadRightInOldStoresAndOldBuildsReadThem) {
  const struct {
    int ghostOnOff;  // -1: absent
    int ghostWorld;  // -1: absent
    GhostChoice read;
  } stores[] = {
      {-1, -1, GhostChoice::MyBest}, {1, -1, GhostChoice::MyBest},     {0, -1, GhostChoice::Off},
      {1, 0, GhostChoice::MyBest},   {1, 1, GhostChoice::WorldRecord}, {0, 1, GhostChoice::Off},
  };
  for (const auto& s : stores) {
    auto store = std::make_unique<Engine>();
    if (s.ghostOnOff >= 0) store->store().setInt(keys::kGhostOnOff, s.ghostOnOff);
    if (s.ghostWorld >= 0) store->store().setInt(keys::kGhostWorld, s.ghostWorld);
    EXPECT_EQ(storedGhostChoice(store->store()), s.read) << s.ghostOnOff << " " << s.ghostWorld;
  }

  auto engine = joinedRun();
  storeGhostChoice(engine->store(), GhostChoice::MyBest);
  GhostRide& ghost = startLevel(*engine);
  ASSERT_TRUE(ghost.worldRecordOffered());
  const struct {
    const char* caption;
    int ghostOnOff, ghostWorld;
  } presses[] = {{"Ghost: World record", 1, 1}, {"Ghost: Off", 0, 0}, {"Ghost: My best", 1, 0}};
  for (const auto& p : presses) {
    ghost.ghostSwitch->onClick();
    EXPECT_EQ(ghost.ghostSwitch->caption, p.caption);
    EXPECT_EQ(engine->store().getInt(keys::kGhostOnOff, -1), p.ghostOnOff) << p.caption;
    EXPECT_EQ(engine->store().getInt(keys::kGhostWorld, -1), p.ghostWorld) << p.caption;
  }
}

}  // namespace
}  // namespace rl
