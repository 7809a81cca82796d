// Registers the game's scenes in build order: "gdpr" 0, "level1" ... "level29"
// 1 ... 29, "mainmenu" 30. Level content comes from assets/levels/levelN.json and
// the bikes from assets/bikes/bikeN.json.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "progress/levels.h"
#include "sound/clips.h"

namespace rl {

class LevelFileSource;
struct LevelSceneAssets;

struct GameContent {
  std::filesystem::path assetDir;  // holds levels/, bikes/, config/
  GameClips clips;
  // A level file played from anywhere: the scene "levelfile" after "mainmenu"
  // (scenes/level_file_play.h); none: no such scene.
  std::shared_ptr<LevelFileSource> levelFile;
  bool watchLevelFile = false;  // restart it when the file is saved
};

// False (with the reason in *error) when the bike rigs cannot be read; level files
// are read when their scene loads, and a bad one sends the player back to the
// main menu with a message on the log.
bool registerGameScenes(Engine& engine, const GameContent& content, std::string* error);

// What every level scene is built with (the bike templates from the rig files, the
// clips), read once: it may serve any number of engines, on any threads (templates
// are never changed once made). None, with the reason, when a rig cannot be read.
std::shared_ptr<const LevelSceneAssets> makeLevelSceneAssets(const GameContent& content,
                                                             std::string* error);
// The same as above with assets made before (a server riding many rides).
bool registerGameScenes(Engine& engine, const GameContent& content,
                        const std::shared_ptr<const LevelSceneAssets>& assets, std::string* error);

}  // namespace rl
