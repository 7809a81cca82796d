// Bike rig files of arbitrary bytes: loadRig must never crash, hang or leak, a
// rejected rig must name the file and the field, and a rig it accepts must make a
// template that builds and rides for a moment without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bike/bike_controller.h"
#include "bike/rig.h"
#include "fuzz_support.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"

namespace {

using namespace rl;

void ride(const RigDef& rig) {
  const GameClips clips = silentClips();
  std::string error;
  TemplateRef tmpl =
      makeBikeTemplate(rig, {clips.freeSpin[0], clips.riding[0], clips.falling}, &error);
  fuzz::check(tmpl != nullptr, "an accepted rig makes no template: " + error);

  Engine engine;
  // Something to land on, so wheels, sensor and rider falls get contacts.
  SceneObject& ground = engine.createObject("ground", "ground", nullptr, {0.0f, -3.0f, 0.0f});
  ground.add<BoxCollider>(Vec2{200.0f, 1.0f});
  SceneObject& bike = engine.instantiate(*tmpl, {0.0f, 0.0f, 0.0f}, 0.0f);
  BikeController* controller = bike.get<BikeController>();
  fuzz::check(controller != nullptr, "a built rig without its bike controller");
  controller->doAccelerate();
  controller->doLeanBack();
  for (int frame = 0; frame < 40; ++frame) engine.runFrame(GameTime::kPhysicsStep);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = fuzz::writeInput("bike.json", data, size);
  const RigLoad load = loadRig(file);
  const std::string source = file.string();

  const RigLoad fromText = parseRig(fuzz::readFile(file), source);
  fuzz::check(fromText.error == load.error, "loadRig and parseRig disagree");

  if (!load.ok()) {
    fuzz::checkNamesSource(load.error, source);
    return 0;
  }
  fuzz::check(validateRig(load.rig).empty(), "an accepted rig fails validateRig");
  ride(load.rig);
  return 0;
}
