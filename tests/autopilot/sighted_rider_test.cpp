// The sighted rider reacts to a hazard only once the view has shown it for its
// reaction time: a drop under a rock overhang (braked for, it is rolled under; taken
// at speed, the bike flies into the rock's face) shown in time is passed, shown too
// late (a view that looks behind the bike, or a slow reaction) ends in a fall.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "autopilot/ride_run.h"
#include "platform/engine.h"
#include "scenes/game_scenes.h"
#include "scenes/level_file.h"
#include "scenes/replay/ride_recorder.h"
#include "support/silent_clips.h"

namespace rl {
namespace {

namespace fs = std::filesystem;

const fs::path kAssets = fs::path(RIDGELINE_SOURCE_DIR) / "assets";

class SightedRider : public ::testing::Test {
 protected:
  SightedRider() {
    setRideRecording({});
    std::string pattern = (fs::path(testing::TempDir()) / "sighted_XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
    if (dir_.empty()) return;
    fs::create_directories(dir_ / "levels");
    fs::copy(kAssets / "bikes", dir_ / "bikes", fs::copy_options::recursive);
  }
  ~SightedRider() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Level 1's world and tuning on a road with a drop of 4 at x 60 and a rock whose
  // face stands 9 past the edge, its underside 3.8 over the landing; a speed limit
  // of 5 from x 40 to just past the edge. `camera` replaces the level's view.
  void writeLevel(const nlohmann::json& camera) const {
    std::ifstream in(levelFilePath(kAssets, 1));
    nlohmann::json level =
        nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    const nlohmann::json road = {{-20, 10}, {-20, 0}, {60, 0}, {60.3, -4}, {300, -4}, {300, 8}};
    const nlohmann::json rock = {{69, -0.2}, {79, -0.2}, {80, 16}, {68, 16}};
    level["props"] = {{"ground", {{{"points", road}}, {{"points", rock}, {"closed", true}}}}};
    level["finish"] = {{"position", {140, -4}}};
    level["autopilot"] = {{"speedLimits", {{{"from", 40}, {"to", 61}, {"speed", 5}}}}};
    level["camera"] = camera;
    level.erase("background");
    std::ofstream(levelFilePath(dir_, 1)) << level.dump();
  }
  RideResult ride(const std::string& rider) const {
    auto engine = std::make_unique<Engine>();
    GameContent content;
    content.assetDir = dir_;
    content.clips = silentClips();
    std::string error;
    EXPECT_TRUE(registerGameScenes(*engine, content, &error)) << error;
    RideOptions options;
    options.level = 1;
    options.bike = 3;  // the fastest
    options.rider = parseRider(rider).value();
    options.timeLimit = 60.0f;
    const RideRun run = runRide(*engine, options);
    EXPECT_TRUE(run.ok()) << run.error;
    return run.ride.result;
  }
  fs::path dir_;
};

TEST_F(SightedRider, AHazardShownInTimeIsPassedOneShownTooLateIsNot) {
  ASSERT_FALSE(dir_.empty());
  const nlohmann::json usual = {{"halfHeight", 8}, {"lookAhead", {5, 1}}};
  // A close view centred behind the bike: the drop shows only as the bike gets there.
  const nlohmann::json behind = {{"halfHeight", 2}, {"lookAhead", {-7, 1}}};
  struct Case {
    const char* name;
    nlohmann::json camera;
    std::string rider;
    RideResult result;
  };
  const Case cases[] = {
      {"shown in time", usual, "sighted:1", RideResult::Finished},
      {"shown too late", behind, "sighted:1", RideResult::Fell},
      {"shown in time, seen too slowly", usual, "sighted:1:4000", RideResult::Fell},
      // The autopilot reads the level, not the view: the close view does not matter.
      {"the autopilot with the close view", behind, "autopilot", RideResult::Finished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeLevel(c.camera);
    EXPECT_EQ(ride(c.rider), c.result);
  }
}

TEST(SightedRiderName, ParsesWithAReactionTime) {
  const std::optional<Rider> plain = parseRider("sighted:7");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->kind, Rider::Kind::Sighted);
  EXPECT_EQ(plain->seed, 7u);
  EXPECT_EQ(plain->reactionMs, 250);
  EXPECT_EQ(plain->maxDelayFrames, 4) << "as late on the buttons as sloppy:SEED";
  const std::optional<Rider> slow = parseRider("sighted:7:600");
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->reactionMs, 600);
  for (const char* bad : {"sighted:", "sighted:7:", "sighted:x", "sighted:7:5001", "sighted:7:-1"})
    EXPECT_FALSE(parseRider(bad)) << bad;
}

}  // namespace
}  // namespace rl
