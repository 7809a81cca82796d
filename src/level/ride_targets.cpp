/*
 * Reads the store once at the start, writes the label texts then, and keeps two flags saying which
 * label has something to show. Each frame only combines those flags with the controller's panel
 * state, so a time stored during the ride leaves the labels as they were.
 */
#include "level/ride_targets.h"

#include <string>

#include "level/game_over_panel.h"
#include "level/scene_controller.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/medals.h"
#include "progress/store_keys.h"

namespace rl {

namespace {

Color medalColor(Medal medal) {
  switch (medal) {
    case Medal::gold:
      return {255, 206, 64, 255};
    case Medal::silver:
      return {214, 222, 232, 255};
    case Medal::bronze:
      return {226, 150, 92, 255};
    case Medal::none:
      break;
  }
  return {255, 255, 255, 255};
}

void show(Label* label, bool shown) {
  if (label && label->object().activeSelf() != shown) label->object().setActive(shown);
}

}  // namespace

bool RideTargets::bestShown() const {
  return best && best->object().activeSelf();
}
bool RideTargets::targetShown() const {
  return target && target->object().activeSelf();
}

void RideTargets::onStart() {
  controller_ = controller;
  const Store& store = engine().store();
  const std::string scene = engine().sceneName();
  const std::optional<int32_t> bestTime = storedInt(store, keys::bestTime(scene));
  // A stored time of zero or less counts as no best.
  hasBest_ = bestTime && *bestTime > 0;
  if (best && hasBest_) best->text = "Best  " + hundredthsClockText(*bestTime);

  hasTarget_ = false;
  if (controller && controller->medalTimes) {
    const Medal kept = storedMedal(store, engine().log(), scene);
    if (const std::optional<MedalTarget> next = nextMedalTarget(*controller->medalTimes, kept)) {
      hasTarget_ = true;
      std::string name(medalName(next->medal));
      // Works only on a lower-case ASCII first letter: 'g' is 103, and 103 - 97 + 65 gives 71,
      // 'G'.
      if (!name.empty()) name[0] = static_cast<char>(name[0] - 'a' + 'A');
      if (target) {
        target->text = name + "  " + hundredthsClockText(next->hundredths);
        target->color = medalColor(next->medal);
      }
    }
  }
  // Applies the flags at once, so visibility does not wait for the next frame.
  onFrame();
}

void RideTargets::onFrame() {
  // Without a controller no panel counts as up, and the flags alone decide.
  const bool panelUp = controller_ && (controller_->paused() || controller_->gameOverShown());
  show(best, hasBest_ && !panelUp);
  show(target, hasTarget_ && !panelUp);
}

}  // namespace rl
