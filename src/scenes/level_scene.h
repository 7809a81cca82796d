// Builds a level scene from a checked level file: gravity, the camera rig, the
// background, the level object and its interface, the four control buttons, the
// scene's bike (bike 1 with the level's tuning; the selected bike replaces it at
// start-up), the finish flag and every prop.
//
// A level file that cannot be loaded gives a scene that logs the reason and sends
// the player back to the main menu in its first frame; the store is not touched.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>

#include "platform/engine.h"
#include "props/placement.h"
#include "scenes/level_file.h"
#include "scenes/level_hud.h"
#include "sound/clips.h"

namespace rl {

class BikeController;
class CheckerFlagScript;
class ControlButtonScript;
class CameraShake;
class CrashFeedback;
class RideSounds;
class RideHints;
class LevelHazards;

// What every level scene shares: the three bike templates and the sounds.
struct LevelSceneAssets {
  std::array<TemplateRef, 3> bikes;  // index 0 is bike 1; each knows all three
  GameClips clips;
};

// The control buttons' side before ControlsLayout sizes them (canvas units): lean
// back and lean forward bottom left, brake and accelerate bottom right, or swapped.
inline constexpr float kControlButtonSize = 235.0f;

// Handles to what was built, for tests and tools. Valid until the scene is unloaded.
struct LevelScene {
  SceneObject* bike = nullptr;  // the scene's bike (it may replace itself at start-up)
  BikeController* bikeController = nullptr;
  LevelHud hud;
  PlacedCameraRig camera;
  SceneObject* flag = nullptr;
  CheckerFlagScript* flagScript = nullptr;
  std::array<ControlButtonScript*, 4> buttons{};  // lean back, lean forward, brake, accelerate
  std::map<std::string, SceneObject*> byId;       // props that carry an id
  std::vector<SceneObject*> crates;               // in the file's order
  std::vector<MovingArchScript*> arches;          // in the file's order
  CameraShake* shake = nullptr;                   // on the main camera
  CrashFeedback* crash = nullptr;
  RideSounds* rideSounds = nullptr;
  RideHints* hints = nullptr;
  LevelHazards* hazards = nullptr;  // the road's drops, pits, rocks and platforms
};

// Builds the level `levelNumber` from `level` into the current scene.
LevelScene buildLevelScene(Engine& engine, const LevelDef& level, int levelNumber,
                           const LevelSceneAssets& assets);

// Loads `file` and builds the level; when the file is bad, logs every problem and
// builds the way back to the main menu instead. True when the level was built.
bool buildLevelSceneFromFile(Engine& engine, const std::filesystem::path& file, int levelNumber,
                             const LevelSceneAssets& assets);

// The scene for a level that could not be loaded: a short notice, and the main
// menu in the next frame (time scale 1, as the way to the menu always sets it).
void buildLevelLoadFailure(Engine& engine, int levelNumber, const std::string& reason);

// Sends the player to the main menu at its start-up.
class ReturnToMainMenu : public Component {
 protected:
  void onStart() override;
};

}  // namespace rl
