// The ground sensor: one flag, set while the sensor's collider touches a
// ground-like object ("ground", "loop", "box", "chain") and cleared when any one
// such contact ends. It keeps no count, so leaving one of two ground objects
// reads as "no ground" until the next persist report of the other.
#pragma once

#include <string_view>

#include "platform/object.h"

namespace rl {

class CheckForGround : public Component {
 public:
  bool isOnGround = false;

  bool isOnGroundCheck() const { return isOnGround; }

  // Exactly one of the four ground-like tags, case included.
  static bool isGroundLike(std::string_view tag);

 protected:
  void onContactBegin(const Contact& contact) override;
  void onContactPersist(const Contact& contact) override;
  void onContactEnd(const Contact& contact) override;
  void onTriggerBegin(const Contact& contact) override;
  void onTriggerPersist(const Contact& contact) override;
  void onTriggerEnd(const Contact& contact) override;
};

}  // namespace rl
