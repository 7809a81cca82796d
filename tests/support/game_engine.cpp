/*
 * Registers the scenes with silent clips from the given folder; a failed registration fails the
 * calling test but still hands back the engine.
 */
#include "support/game_engine.h"

#include <gtest/gtest.h>

#include <string>

#include "scenes/game_scenes.h"
#include "support/silent_clips.h"

namespace rl {

std::unique_ptr<Engine> gameEngine(const std::filesystem::path& assets) {
  auto engine = std::make_unique<Engine>();
  GameContent content;
  content.assetDir = assets;
  content.clips = silentClips();
  std::string error;
  EXPECT_TRUE(registerGameScenes(*engine, content, &error)) << error;
  return engine;
}

}  // namespace rl
