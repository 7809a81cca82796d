// A level built in code for the bike tests: flat ground (tag "ground") with its
// top at y = 0, the level object from the level interface builder, a camera
// holder with the follow camera, the four control buttons and a bike made from
// the rig files. Loaded as the scene "level3", stepped by hand one physics step
// (0.02 s) per frame.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bike/bike_controller.h"
#include "bike/check_for_ground.h"
#include "bike/control_button.h"
#include "bike/rider_fall.h"
#include "bike/rig.h"
#include "level/scene_controller.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/score_keeper.h"
#include "scenes/level_hud.h"

namespace rl::testing {

inline constexpr float kStep = GameTime::kPhysicsStep;

inline ClipRef namedClip(const std::string& name) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->sampleRate = 1000;
  clip->samples.assign(100, 0.0f);  // 0.1 s of silence
  return clip;
}

inline BikeClips clipsFor(int bike) {
  const std::string n = std::to_string(bike);
  return {namedClip("freeSpin" + n), namedClip("riding" + n), namedClip("falling")};
}

inline const std::array<RigDef, 3>& bikeRigs() {
  static const std::array<RigDef, 3> rigs = [] {
    std::array<RigDef, 3> out;
    for (int i = 0; i < 3; ++i) {
      RigLoad load = loadRig(std::string(RIDGELINE_SOURCE_DIR) + "/assets/bikes/bike" +
                             std::to_string(i + 1) + ".json");
      if (!load.ok()) throw std::runtime_error(load.error);
      out[static_cast<size_t>(i)] = load.rig;
    }
    return out;
  }();
  return rigs;
}

inline EngineServices recordingServices(RecordingAudio*& audio) {
  EngineServices services;
  auto recording = std::make_unique<RecordingAudio>();
  audio = recording.get();
  services.audio = std::move(recording);
  return services;
}

struct WorldOptions {
  int sceneBike = 1;                 // the rig of the scene's bike, 1 to 3
  std::optional<int32_t> selection;  // stored under "selectedBike" before the load
  Vec2 bikeAt{0.0f, 0.0f};           // x of the bike's origin; y above the ground
  float bikeRotation = 0.0f;         // degrees
  bool withBike = true;
  std::string sceneName = "level3";
  // More scene content, built after the ground and before the bike.
  std::function<void(Engine&)> extra;

  WorldOptions& bike(int n) {
    sceneBike = n;
    return *this;
  }
  WorldOptions& select(int32_t n) {
    selection = n;
    return *this;
  }
  WorldOptions& at(Vec2 origin, float rotation = 0.0f) {
    bikeAt = origin;
    bikeRotation = rotation;
    return *this;
  }
  WorldOptions& with(std::function<void(Engine&)> build) {
    extra = std::move(build);
    return *this;
  }
};

class RideWorld {
 public:
  explicit RideWorld(WorldOptions options = {}) : options_(std::move(options)) {
    std::array<BikeClips, 3> clips{clipsFor(1), clipsFor(2), clipsFor(3)};
    templates = makeBikeTemplates(bikeRigs(), clips);
    engine.physics().setGravity(bikeRigs()[0].gravity);
    if (options_.selection) engine.store().setInt("selectedBike", *options_.selection);
    engine.registerScene("gdpr", [](Engine&) {});
    engine.registerScene(options_.sceneName, [this](Engine& e) { build(e); });
    engine.registerScene("level4", [](Engine&) {});
    engine.loadSceneNow(options_.sceneName);
  }

  // One frame of one physics step.
  void step(int count = 1) {
    for (int i = 0; i < count; ++i) engine.runFrame(kStep);
  }
  void runSeconds(float seconds) { step(static_cast<int>(seconds / kStep + 0.5f)); }

  // The bike that is in the scene now (after a variant replaced the scene's bike too).
  BikeController* bike() const {
    SceneObject* o = engine.findWithTag("bikebody");
    return o ? o->get<BikeController>() : nullptr;
  }
  SceneObject* part(const std::string& name) const {
    SceneObject* o = engine.findWithTag("bikebody");
    return o ? (o->name() == name ? o : o->findChild(name)) : nullptr;
  }
  RigidBody* body(const std::string& name) const {
    SceneObject* p = part(name);
    return p ? p->body() : nullptr;
  }

  // Presses and lifts through the engine's pointer path, at the widget's centre.
  void press(ControlButtonScript* button, int finger) {
    engine.pointerDown(finger, button->object().get<Widget>()->canvasCentre());
  }
  void lift(ControlButtonScript* button, int finger) {
    engine.pointerUp(finger, button->object().get<Widget>()->canvasCentre());
  }

  // Frames until the bike's ground sensor reports ground (at most `limit` steps).
  bool settle(int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      step();
      if (bike() && bike()->groundChecker->isOnGroundCheck()) return true;
    }
    return false;
  }

  RecordingAudio* audio = nullptr;
  Engine engine{recordingServices(audio)};
  std::array<TemplateRef, 3> templates;
  LevelHud hud;
  ControlButtons buttons;
  FollowCamera* camera = nullptr;
  SceneObject* ground = nullptr;
  SceneObject* sceneBike = nullptr;  // as built; may be replaced at start-up

 private:
  void build(Engine& e) {
    ground = &e.createObject("Ground", "ground", nullptr, {0.0f, -1.0f, 0.0f});
    ground->add<BoxCollider>(Vec2{2000.0f, 2.0f}, Vec2{}, 0.0f, false,
                             ColliderMaterial{1.0f, 0.6f, 0.0f});

    SceneObject& holder =
        e.createObject("CameraHolder", "cameholder", nullptr, {0.0f, 2.0f, -10.0f});
    holder.add<Camera>();
    camera = &holder.add<FollowCamera>();

    hud = buildLevelHud(e, LevelHudOptions{});
    buttons = buildControlButtons(e, hud.canvas);
    if (options_.extra) options_.extra(e);

    if (options_.withBike) {
      const RigDef& rig = bikeRigs()[static_cast<size_t>(options_.sceneBike - 1)];
      // The wheels' bottoms on the bike's origin line: origin at axle height.
      const float radius = rig.findPart("backWheel")->radius;
      const Vec2 main = rig.findPart(rig.main)->position;
      SceneObject& top =
          e.instantiate(*templates[static_cast<size_t>(options_.sceneBike - 1)],
                        {options_.bikeAt.x + main.x, options_.bikeAt.y + radius + main.y, 0.0f},
                        options_.bikeRotation);
      sceneBike = &top;
    }
  }

  WorldOptions options_;
};

}  // namespace rl::testing
