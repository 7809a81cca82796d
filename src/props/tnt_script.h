// An explosive that pushes the crates around it away from itself once, at
// start-up, with a force falling off linearly to zero at `radius`.
#pragma once

#include "platform/object.h"

namespace rl {

class TNTScript : public Component {
 public:
  TNTScript() = default;
  float radius = 1000.0f;  // world units: search circle, and where the push falls to zero
  float power =
      100000.0f;  // N: the force at the centre, before the fall-off; applied over one step

 protected:
  // The push runs here, so an explosive that starts hidden pushes when first shown.
  void onStart() override;
};

}  // namespace rl
