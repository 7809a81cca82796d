// The bike the player rides now: the scene object tagged "bikebody" and its
// BikeController, for a component that asks every frame. Looked up again only when
// the one held is gone (destroyed, hidden, or no longer "bikebody"; the scene's bike
// replaces itself with the selected variant at start-up), so no frame searches the
// scene.
#pragma once

#include "bike/bike_controller.h"
#include "platform/engine.h"
#include "platform/ref.h"

namespace rl {

class BikeInPlay {
 public:
  BikeController* get(const Engine& engine) {
    BikeController* bike = bike_.get();
    // Hidden, moved or re-tagged only in a scene change: checked once per change.
    const uint64_t now = engine.sceneChanges();
    if (bike != nullptr && checkedAt_ == now) return bike;
    if (bike != nullptr && bike->object().activeInHierarchy() &&
        bike->object().tag() == "bikebody") {
      checkedAt_ = now;
      return bike;
    }
    SceneObject* o = engine.findWithTag("bikebody");
    bike = o != nullptr ? o->get<BikeController>() : nullptr;
    bike_ = bike;
    checkedAt_ = bike != nullptr ? now : 0;
    return bike;
  }

 private:
  Ref<BikeController> bike_;
  uint64_t checkedAt_ = 0;  // Engine::sceneChanges() when bike_ last qualified (0: never)
};

}  // namespace rl
