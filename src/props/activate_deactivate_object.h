// A one-shot trigger: the first "tire" touch (solid or overlapping) shows or
// hides `obj`; every later touch does nothing. Other tags leave it armed.
#pragma once

#include "platform/object.h"

namespace rl {

class ActivateDeactivateObject : public Component {
 public:
  SceneObject* obj = nullptr;  // the object shown or hidden
  bool activate = false;       // true: show obj; false: hide it

 protected:
  void onContactBegin(const Contact& contact) override;
  void onTriggerBegin(const Contact& contact) override;

 private:
  void touched(const SceneObject& other);
  void doAction();
  bool actionDone = false;  // set after the first "tire" touch, never cleared
};

}  // namespace rl
