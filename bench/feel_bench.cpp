// How a lean feels, per bike: on a long flat road in the world of a level (its
// gravity and the tuning its scene hands the bike), the bike rides off with the
// throttle held; after 1.5 s a lean button is tapped for 0.1, 0.2, 0.3 or 0.5 s, or
// held for 1 s, the throttle staying on. Printed for each: the largest pitch of
// the frame in the 2 s from the tap's start (degrees, nose up positive for lean
// back, nose down negative for lean forward) and whether the bike flipped (frame
// past 100 degrees) or the rider fell.
//
//   feel_bench [LEVEL [ASSET_DIR]]   LEVEL 1..29 gives the world (default 1); the
//                                    level and rig files come from ASSET_DIR
//                                    (default: the source tree's assets)
//
// Not a timing benchmark: it measures the ride, so a change of the rig files or the
// levels' tuning values can be judged by its table.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bike/bike_controller.h"
#include "bike/rig.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/store.h"
#include "scenes/game_scenes.h"
#include "scenes/level_file.h"
#include "scenes/level_scene.h"
#include "sound/clips.h"

namespace {

namespace fs = std::filesystem;
using namespace rl;

constexpr float kStep = GameTime::kPhysicsStep;
constexpr float kRunUp = 1.5f;  // seconds of throttle before the lean
constexpr float kWatch = 2.0f;  // seconds watched from the lean's start
constexpr float kFlipped = 100.0f;

struct Result {
  float peak = 0.0f;    // degrees, signed: the largest nose-up (back) or nose-down (forward) pitch
  float speed = 0.0f;   // units per second when the lean starts
  float atHalf = 0.0f;  // pitch 0.5 s and 1 s after the lean's start, degrees
  float atOne = 0.0f;
  bool flipped = false;
  bool fell = false;
};

float wrap(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a < -180.0f) a += 360.0f;
  return a;
}

class FlatRoad {
 public:
  FlatRoad(const fs::path& assets, int levelNumber) {
    LevelLoad load = loadLevelFile(levelFilePath(assets, levelNumber));
    if (!load.ok()) {
      std::fprintf(stderr, "%s\n", load.message().c_str());
      std::exit(1);
    }
    level_ = load.level;
    // Only the world and the tuning are kept: a wall, then 3000 units of flat road.
    level_.props = {};
    LevelGround road;
    road.def.points = {{-20.0f, 10.0f}, {-20.0f, 0.0f}, {3000.0f, 0.0f}, {3000.0f, 10.0f}};
    road.def.friction = 0.9f;
    level_.props.ground.push_back(road);
    level_.start.position = {0.0f, 0.6f};
    level_.start.rotation = 0.0f;
    level_.finish.position = {2900.0f, 0.0f};
    level_.camera.bounds.reset();

    std::array<RigDef, 3> rigs;
    std::array<BikeClips, 3> clips;
    for (size_t i = 0; i < 3; ++i) {
      RigLoad rig = loadRig(assets / "bikes" / ("bike" + std::to_string(i + 1) + ".json"));
      if (!rig.ok()) {
        std::fprintf(stderr, "%s\n", rig.error.c_str());
        std::exit(1);
      }
      rigs[i] = rig.rig;
    }
    assets_.clips = makeGameClips(8000);
    for (size_t i = 0; i < 3; ++i) {
      clips[i] = {assets_.clips.freeSpin[i], assets_.clips.riding[i], assets_.clips.falling};
    }
    assets_.bikes = makeBikeTemplates(rigs, clips);
    levelNumber_ = levelNumber;
  }

  // One ride: throttle from a standstill, then the lean for `seconds`.
  Result ride(int bike, bool back, float seconds) {
    Engine engine;
    engine.store().setInt("selectedBike", bike);
    engine.registerScene("gdpr", [](Engine&) {});
    for (int n = 1; n <= kLevelCount; ++n) {
      engine.registerScene("level" + std::to_string(n), [this, n](Engine& e) {
        if (n == levelNumber_) buildLevelScene(e, level_, n, assets_);
      });
    }
    engine.registerScene("mainmenu", [](Engine&) {});
    engine.loadSceneNow("level" + std::to_string(levelNumber_));
    const auto controller = [&engine]() -> BikeController* {
      SceneObject* o = engine.findWithTag("bikebody");
      return o != nullptr ? o->get<BikeController>() : nullptr;
    };
    for (int i = 0; i < 25; ++i) engine.runFrame(kStep);  // settle on the springs

    Result r;
    BikeController* b = controller();
    if (b == nullptr) return r;
    b->doAccelerate();
    for (int i = 0; i < static_cast<int>(kRunUp / kStep + 0.5f); ++i) engine.runFrame(kStep);
    b = controller();
    r.speed = b->bikeBody->linearVelocity().x;
    const int leanSteps = static_cast<int>(seconds / kStep + 0.5f);
    const int watchSteps = static_cast<int>(kWatch / kStep + 0.5f);
    for (int i = 0; i < watchSteps; ++i) {
      b = controller();
      if (i < leanSteps) {
        back ? b->doLeanBack() : b->doLeanForward();
      } else {
        b->stopLeanBack();
        b->stopLeanForward();
      }
      engine.runFrame(kStep);
      b = controller();
      const float pitch = wrap(b->bikeBody->rotation());
      if (i + 1 == 25) r.atHalf = pitch;
      if (i + 1 == 50) r.atOne = pitch;
      if (back ? pitch > r.peak : pitch < r.peak) r.peak = pitch;
      if (std::fabs(pitch) > kFlipped) r.flipped = true;
      if (b->crashed()) {
        r.fell = true;
        break;
      }
    }
    return r;
  }

 private:
  LevelDef level_;
  LevelSceneAssets assets_;
  int levelNumber_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
  const int level = argc > 1 ? std::atoi(argv[1]) : 1;
  if (level < 1 || level > rl::kLevelCount) {
    std::fprintf(stderr, "usage: feel_bench [LEVEL 1..%d]\n", rl::kLevelCount);
    return 2;
  }
  const fs::path assets = argc > 2 ? fs::path(argv[2]) : fs::path(RIDGELINE_SOURCE_DIR) / "assets";
  FlatRoad road(assets, level);
  constexpr std::array<float, 5> kLeans{0.1f, 0.2f, 0.3f, 0.5f, 1.0f};
  std::printf("Lean feel on flat ground, level %d's world, throttle held; peak pitch in degrees\n",
              level);
  std::printf(
      "after taps of 0.1 .. 0.5 s and during a 1 s hold (at 0.5 s, at 1 s, and the peak in 2 "
      "s);\n");
  std::printf("F: flipped past %.0f deg, X: the rider fell.\n\n", kFlipped);
  std::printf(
      "bike  lean      speed   tap 0.1   tap 0.2   tap 0.3   tap 0.5   hold@0.5  hold@1.0  hold "
      "peak\n");
  for (int bike = 1; bike <= 3; ++bike) {
    for (const bool back : {true, false}) {
      std::printf("%4d  %-8s", bike, back ? "back" : "forward");
      bool first = true;
      for (const float seconds : kLeans) {
        const Result r = road.ride(bike, back, seconds);
        if (first) std::printf("%6.1f ", r.speed);
        first = false;
        if (seconds >= 1.0f) std::printf("  %6.1f    %6.1f  ", r.atHalf, r.atOne);
        std::printf("  %6.1f%s%s", r.peak, r.flipped ? "F" : " ", r.fell ? "X" : " ");
      }
      std::printf("\n");
    }
  }
  return 0;
}
