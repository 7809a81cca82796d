/*
 * Connects a running game to a world-table server, and separately takes the player off that server
 * from the command line. Both paths choose the address the same way: the command line's server
 * wins over the stored one. The first leaves its link with components on an object kept across
 * scene loads; the second makes a link of its own, waits for a single answer and clears the stored
 * player only on an outcome that counts as having left.
 */
#include "app/world.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"
#include "platform/world_link.h"
#include "progress/store_keys.h"
#include "progress/world_rides.h"
#include "progress/world_tables.h"
#include "scenes/replay/ride_recorder.h"

#ifdef __EMSCRIPTEN__
#include "app/backends/fetch_link.h"
#else
#include "app/backends/curl_link.h"
#endif

namespace rl::app {

void startWorldRides(Engine& engine, const CliOptions& options) {
  Store& store = engine.store();
  const std::string url =
      !options.server.empty() ? options.server : store.getText(keys::kWorldServer);
  if (url.empty()) {
    if (!options.joinName.empty()) engine.log().warning("--join: no server to join (--server URL)");
    return;
  }
  std::string error;
  std::unique_ptr<WorldLink> link = makeWorldLink(url, &error);
  if (!link) {
    engine.log().warning("world: server " + url + " not used: " + error);
    return;
  }
  SceneObject& holder = engine.createObject("WorldRides");
  engine.keepAcrossLoads(holder);
  WorldRides& world = holder.add<WorldRides>();
  world.link = std::move(link);
  // Both components are given the same link, so the rides and the tables talk to one server.
  holder.add<WorldTables>().link = world.link;
  world.replayFolder = rideRecording().replayFolder;
  world.server = url;
  // Joining comes last, once the link, replay folder and server address are set on the component.
  if (!options.joinName.empty()) world.join(options.joinName);
}

int leaveWorld(Store& store, const CliOptions& options, Log& log) {
  const std::string url =
      !options.server.empty() ? options.server : store.getText(keys::kWorldServer);
  const std::string token = store.getText(keys::kWorldToken);
  // Tested before the address: with no token there is nobody to remove, so this succeeds even when
  // no server is set.
  if (token.empty()) {
    forgetWorldPlayer(store);
    std::cout << "Not in the world tables: no player of yours on a server\n";
    return 0;
  }
  if (url.empty()) {
    std::cout << "Cannot leave the world tables: no server (--server URL)\n";
    return 1;
  }
#ifdef __EMSCRIPTEN__
  (void)log;
  std::cout << "Cannot leave the world tables from the page's command line\n";
  return 1;
#else
  std::string error;
  std::unique_ptr<WorldLink> made = makeWorldLink(url, &error);
  if (!made) {
    std::cout << "Cannot leave the world tables: server " << url << ": " << error << "\n";
    return 1;
  }
  auto& link = static_cast<CurlWorldLink&>(*made);
  WorldAnswer answer;
  bool answered = false;
  link.send({"DELETE", "/v1/players/me", "", token}, [&](const WorldAnswer& a) {
    answer = a;
    answered = true;
  });
  // The link gives up by itself after its own timeouts; a little more for the thread.
  const auto limit =
      std::chrono::seconds(CurlWorldLink::kConnectSeconds + CurlWorldLink::kTotalSeconds + 5);
  // The callback fills the two locals above; if it has not run after this, the stored token stays
  // and the command can be tried again.
  if (link.waitForAnswer(std::chrono::duration_cast<std::chrono::milliseconds>(limit)))
    link.advance();
  if (!answered) {
    std::cout << "Cannot leave the world tables: the server did not answer; nothing changed\n";
    return 1;
  }
  if (answer.status == 401) {
    forgetWorldPlayer(store);
    std::cout << "Left the world tables: the server no longer knew this player\n";
    return 0;
  }
  if (answer.status != 200) {
    // Status 0 carries no HTTP code, so the link's own error text is shown; a 503 would read
    // "answer 503".
    const std::string why =
        answer.status == 0 ? answer.error : "answer " + std::to_string(answer.status);
    std::cout << "Cannot leave the world tables: " << why << "; nothing changed\n";
    return 1;
  }
  // With exceptions off, malformed text gives a discarded value, which the object test below turns
  // away before any member is read.
  const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
  // {"deleted": true, "rides": 3} passes and reports 3 rides; a count of 3.0 or a missing one is
  // refused, and the stored player is kept.
  if (!body.is_object() || body.value("deleted", false) != true || !body.contains("rides") ||
      !body["rides"].is_number_integer()) {
    log.warning("world: --leave-world: the server's answer is not {\"deleted\": true, ...}");
    std::cout << "Cannot leave the world tables: a bad answer; nothing changed\n";
    return 1;
  }
  forgetWorldPlayer(store);
  std::cout << "Left the world tables: the server removed you and " << body["rides"].get<int64_t>()
            << " rides of yours\n";
  return 0;
#endif
}

}  // namespace rl::app
