// A zone that sets the engine-wide time scale when a "player" part touches it:
// 0.3 for slow motion, 1 for normal speed. It never restores the previous value.
#pragma once

#include "platform/object.h"

namespace rl {

class SlowOrSpeedTime : public Component {
 public:
  bool slowTime = false;  // true: slow motion (0.3); false: normal speed (1)

 protected:
  void onContactBegin(const Contact& contact) override;
  void onTriggerBegin(const Contact& contact) override;

 private:
  void slowOrSpeedTime();
};

}  // namespace rl
