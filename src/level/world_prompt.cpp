#include "level/world_prompt.h"

#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "progress/store_keys.h"

namespace rl {

void WorldPrompt::onStart() {
  // Read once at the start: a finish in this ride leaves the signs up until the next.
  shown_ = !engine().store().hasKey(keys::completionMark(engine().sceneName()));
  WorldSign* sign = object().get<WorldSign>();
  if (!sign) sign = &object().add<WorldSign>();
  sign->words = shown_ ? text() : std::string();
}

const std::string& WorldPrompt::text() const {
  return engine().ui().screen().touch && !touchText.empty() ? touchText : keysText;
}

}  // namespace rl
