/*
 * Loads three bike rigs into one shared, read-only set of level assets, then registers the scenes
 * in the order that fixes their build index. The assets come first because each level's builder
 * holds a shared pointer to them. The builders run only when their scene loads, so a level file is
 * not read during registration.
 */
#include "scenes/game_scenes.h"

#include <memory>

#include "bike/rig.h"
#include "scenes/level_file.h"
#include "scenes/level_file_play.h"
#include "scenes/level_scene.h"
#include "scenes/menu_scene.h"
#include "scenes/replay/watch_ride.h"

namespace rl {

std::shared_ptr<const LevelSceneAssets> makeLevelSceneAssets(const GameContent& content,
                                                             std::string* error) {
  auto fail = [error](const std::string& reason) {
    if (error != nullptr) *error = reason;
    return nullptr;
  };
  std::array<RigDef, 3> rigs;
  std::array<BikeClips, 3> clips;
  for (size_t i = 0; i < 3; ++i) {
    // Files count from 1 and slots from 0: i = 0 reads bike1.json into rigs[0].
    const std::filesystem::path file =
        content.assetDir / "bikes" / ("bike" + std::to_string(i + 1) + ".json");
    RigLoad load = loadRig(file);
    if (!load.ok()) return fail(load.error);
    rigs[i] = std::move(load.rig);
    clips[i] = {content.clips.freeSpin[i], content.clips.riding[i], content.clips.falling};
  }
  std::string templateError;
  auto assets = std::make_shared<LevelSceneAssets>();
  assets->bikes = makeBikeTemplates(rigs, clips, &templateError);
  assets->clips = content.clips;
  // One empty template fails the whole set, so the returned assets hold no null bike.
  for (const TemplateRef& bike : assets->bikes) {
    if (bike == nullptr)
      return fail(templateError.empty() ? "a bike template could not be made" : templateError);
  }
  return assets;
}

bool registerGameScenes(Engine& engine, const GameContent& content, std::string* error) {
  std::shared_ptr<const LevelSceneAssets> assets = makeLevelSceneAssets(content, error);
  // Testing assets first keeps the reason already in error from being replaced by "no bike
  // templates".
  return assets != nullptr && registerGameScenes(engine, content, assets, error);
}

bool registerGameScenes(Engine& engine, const GameContent& content,
                        const std::shared_ptr<const LevelSceneAssets>& assets, std::string* error) {
  auto fail = [error](const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  // The build index is the order of registration: a level's index must be its number.
  if (engine.sceneCount() != 0) {
    return fail("the game's scenes must be registered first (" +
                std::to_string(engine.sceneCount()) + " scenes are registered already)");
  }
  if (assets == nullptr) return fail("no bike templates");

  // A watched ride ends before any other scene is built, so that scene reads the real store.
  engine.registerScene("gdpr", [](Engine& e) {
    endWatchUnless(e, "gdpr");
    buildConsentScene(e);
  });
  // "gdpr" has taken index 0, so n = 1 gets index 1.
  for (int n = 1; n <= kLevelCount; ++n) {
    const std::filesystem::path file = levelFilePath(content.assetDir, n);
    // Captured by value, since the builder runs after these locals are gone.
    engine.registerScene("level" + std::to_string(n), [assets, file, n](Engine& e) {
      endWatchUnless(e, "level" + std::to_string(n));
      buildLevelSceneFromFile(e, file, n, *assets);
      placeWatch(e, n);
    });
  }
  MenuSceneOptions menu;
  menu.clickSound = content.clips.click;
  engine.registerScene("mainmenu", [menu](Engine& e) {
    // Each load fills in its own copy, so one load's page and reveal do not carry over to the
    // next.
    MenuSceneOptions options = menu;
    const WatchEnd end = endWatchUnless(e, "mainmenu");
    options.levelPage = end.chapterPage;
    options.revealLevel = end.level;
    buildMainMenuScene(e, options);
  });
  // Registered last, so the optional scene shifts no other index.
  if (content.levelFile)
    registerLevelFileScene(engine, content.levelFile, assets, content.watchLevelFile);
  return true;
}

}  // namespace rl
