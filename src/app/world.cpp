#include "app/world.h"

#include "platform/engine.h"
#include "platform/store.h"
#include "progress/store_keys.h"
#include "progress/world_rides.h"
#include "scenes/replay/ride_recorder.h"

#ifndef __EMSCRIPTEN__
#include "app/backends/curl_link.h"
#endif

namespace rl::app {

void startWorldRides(Engine& engine, const CliOptions& options) {
#ifdef __EMSCRIPTEN__
  (void)engine;
  (void)options;  // the page has no link of its own yet
#else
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
  world.replayFolder = rideRecording().replayFolder;
  if (!options.joinName.empty()) {
    world.join(options.joinName);
    store.setText(keys::kWorldServer, url);  // the address joined at, for later runs
  }
#endif
}

}  // namespace rl::app
