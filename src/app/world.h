// The world tables in the program: a WorldRides on an object kept across scene loads,
// with the desktop's link to the server, made only when a server is set (--server, or
// the address stored at joining). With none nothing is made and no request is sent.
#pragma once

#include "app/cli.h"

namespace rl {
class Engine;
}

namespace rl::app {

void startWorldRides(Engine& engine, const CliOptions& options);

}  // namespace rl::app
