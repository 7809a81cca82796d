// The bike the player rides now: the scene object tagged "bikebody" and its
// BikeController. Held weakly and looked up again only once the one held is gone
// (the scene's bike replaces itself with the selected variant at start-up).
#pragma once

#include "bike/bike_controller.h"
#include "platform/engine.h"
#include "platform/ref.h"

namespace rl {

class BikeInPlay {
 public:
  BikeController* get(const Engine& engine) {
    if (!bike_) {
      if (SceneObject* o = engine.findWithTag("bikebody")) bike_ = o->get<BikeController>();
    }
    return bike_.get();
  }

 private:
  Ref<BikeController> bike_;
};

}  // namespace rl
