// A prompt in the world: a sign at a spot of the road with a short text that says
// what to do there ("Hold Right to ride"), for a level's first rides. It shows until
// the level has been finished once (its completion mark), from the next ride on,
// and names the keyboard's keys on the desktop or the on-screen buttons on a touch
// screen. At its start it writes the words on its object's WorldSign (made if missing),
// which the renderer draws at the object's position (the sign's foot).
#pragma once

#include <string>

#include "platform/object.h"

namespace rl {

class WorldPrompt : public Component {
 public:
  std::string keysText;   // the desktop's words
  std::string touchText;  // a touch screen's words
  bool shown() const { return shown_; }
  // The words for this screen: touchText on a touch screen, keysText elsewhere.
  const std::string& text() const;

 protected:
  void onStart() override;

 private:
  bool shown_ = true;
};

}  // namespace rl
