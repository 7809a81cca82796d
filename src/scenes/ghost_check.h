// The ghost's check in progress: the ride played again in a world of its own. Shared by
// ghost_ride.cpp, which advances it each frame, and ghost_check.cpp, which starts and ends it.
#pragma once

#include <memory>

#include "platform/engine.h"
#include "platform/ref.h"
#include "scenes/ghost_ride.h"
#include "scenes/replay/replay_file.h"
#include "scenes/replay/ride_session.h"

namespace rl {

struct GhostRide::Simulation {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<RideSession> session;
  Ref<GhostTrackRecorder> recorder;
  Replay replay;  // the ride checked
};

}  // namespace rl
