// The world tables in the program: a WorldRides on an object kept across scene loads,
// with the link to the server (the desktop's libcurl, the page's fetch), made only when a
// server is set (--server, which the page takes from its build's setting, or the address
// stored at joining). With none nothing is made and no request is sent.
#pragma once

#include "app/cli.h"

namespace rl {
class Engine;
class Log;
class Store;
}  // namespace rl

namespace rl::app {

void startWorldRides(Engine& engine, const CliOptions& options);

// --leave-world: asks the server (--server, or the stored one) to remove the player
// (DELETE /v1/players/me with the stored token) and waits for its answer, at most the
// link's own timeouts. Once the server has removed them (200), or no longer knows the
// token (401), the world keys go from the store (token, player id, ranks, outbox) and
// worldJoin becomes 0. Prints one line; the exit status (0 when left).
int leaveWorld(Store& store, const CliOptions& options, Log& log);

}  // namespace rl::app
