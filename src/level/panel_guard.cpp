/*
 * Compares the panel state with the last one seen and switches the controls only when it changes.
 */
#include "level/panel_guard.h"

#include "level/scene_controller.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace rl {

bool PanelGuard::panelUp() const {
  return controller && (controller->paused() || controller->gameOverShown());
}

void PanelGuard::onFrame() {
  const bool up = panelUp();
  // Runs before the early return, so the clock is corrected even on frames without a change.
  if (clock && clock->activeSelf() == up) clock->setActive(!up);
  if (up == wasUp_) return;
  wasUp_ = up;
  for (Widget* w : controls) {
    if (!w) continue;
    w->interactive = !up;
    if (up) engine().ui().releaseHeldOn(w->object());
  }
}

}  // namespace rl
