// The one-time notice that progress cannot be saved (a read-only or full data
// folder). The store keeps this run's progress in memory and says so on the log;
// this tells the player, on screen, once.
#pragma once

#include "platform/engine.h"

namespace rl::app {

// Shows the notice for a few seconds over every scene. Call once.
void showStoreNotice(Engine& engine);

inline constexpr const char* kStoreNoticeText =
    "Progress cannot be saved: the data folder is read-only or full.";

}  // namespace rl::app
