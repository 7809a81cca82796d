// Level files of arbitrary bytes: loadLevelFile must never crash, hang or leak, a
// rejected file must say what is wrong and where, and a file it accepts must build
// a level that can be ridden for a moment without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bike/bike_controller.h"
#include "bike/rig.h"
#include "fuzz_support.h"
#include "platform/engine.h"
#include "scenes/level_file.h"
#include "scenes/level_scene.h"

namespace {

using namespace rl;

// The shipped bikes; a level is always ridden on them.
const LevelSceneAssets& sceneAssets() {
  static const LevelSceneAssets assets = [] {
    LevelSceneAssets a;
    a.clips = silentClips();
    std::array<RigDef, 3> rigs;
    std::array<BikeClips, 3> clips;
    for (size_t i = 0; i < 3; ++i) {
      RigLoad load = loadRig(std::string(RIDGELINE_SOURCE_DIR) + "/assets/bikes/bike" +
                             std::to_string(i + 1) + ".json");
      fuzz::check(load.ok(), "a shipped bike does not load: " + load.error);
      rigs[i] = std::move(load.rig);
      clips[i] = {a.clips.freeSpin[i], a.clips.riding[i], a.clips.falling};
    }
    std::string error;
    a.bikes = makeBikeTemplates(rigs, clips, &error);
    for (const TemplateRef& t : a.bikes)
      fuzz::check(t != nullptr, "a shipped bike template: " + error);
    return a;
  }();
  return assets;
}

// A second of play with the throttle open, so props, triggers and the bike meet.
void ride(const LevelDef& level) {
  Engine engine;
  buildLevelScene(engine, level, 1, sceneAssets());
  for (int frame = 0; frame < 50; ++frame) {
    if (SceneObject* bike = engine.findWithTag("bikebody")) {
      if (BikeController* c = bike->get<BikeController>()) c->doAccelerate();
    }
    engine.runFrame(GameTime::kPhysicsStep);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sceneAssets();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = fuzz::writeInput("level.json", data, size);
  const LevelLoad load = loadLevelFile(file);
  const std::string source = file.string();

  // The file reader and the text reader agree.
  const LevelLoad fromText = parseLevelFile(fuzz::readFile(file), source);
  fuzz::check(fromText.errors == load.errors, "loadLevelFile and parseLevelFile disagree");

  if (!load.ok()) {
    for (const std::string& e : load.errors) fuzz::checkNamesSource(e, source);
    fuzz::check(!load.message().empty(), "a rejected level with an empty message");
    return 0;
  }
  fuzz::check(load.level.chapter == 1 || load.level.chapter == 2, "accepted chapter out of range");
  ride(load.level);
  return 0;
}
