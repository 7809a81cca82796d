// Puts the snow's particle renderer into the sorting layer "snow" at start-up,
// before the first frame is drawn.
#pragma once

#include "platform/object.h"

namespace rl {

class SnowFallScript : public Component {
 protected:
  void onStart() override;
};

}  // namespace rl
