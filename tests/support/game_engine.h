// An engine with the game's scenes registered from the shipped assets and silent
// sounds, for tests that load real levels and menus in process.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/engine.h"

namespace rl {

std::unique_ptr<Engine> gameEngine(
    const std::filesystem::path& assets = std::filesystem::path(RIDGELINE_SOURCE_DIR) / "assets");

}  // namespace rl
