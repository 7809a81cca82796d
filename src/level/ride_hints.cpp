#include "level/ride_hints.h"

#include <algorithm>
#include <cmath>

#include "bike/check_for_ground.h"
#include "level/game_over_panel.h"
#include "level/level_hazards.h"
#include "level/scene_controller.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/store_keys.h"

namespace rl {

namespace {

constexpr float kFadeSeconds = 0.5f;

void show(Widget* widget, bool shown) {
  if (widget && widget->object().activeSelf() != shown) widget->object().setActive(shown);
}

float withinCanvas(float x, float halfWidth) {
  const float edge = kCanvasWidth * 0.5f - halfWidth - 10.0f;
  return std::clamp(x, -edge, edge);
}

// Degrees from upright, in [0, 180].
float tilt(float degrees) {
  const float a = std::fmod(std::fabs(degrees), 360.0f);
  return a > 180.0f ? 360.0f - a : a;
}

// Degrees in (-180, 180].
float signedTilt(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a <= -180.0f) a += 360.0f;
  return a;
}

}  // namespace

void RideHints::onStart() {
  controller_ = controller;
  completed_ = levelOneDone();
  const bool touch = engine().ui().screen().touch;
  for (size_t i = 0; i < 4; ++i)
    if (controlHints[i]) controlHints[i]->text = touch ? kTouchHints[i] : kKeyHints[i];
  updateIntro();
  updateControlHints();
  show(fallTip, false);
  show(fallTipOnPanel, false);
  show(stuckText, false);
  show(stuckReplay, false);
}

bool RideHints::levelOneDone() const {
  return levelNumber != 1 || engine().store().hasKey(keys::completionMark(engine().sceneName()));
}

bool RideHints::introShown() const {
  return introName && introName->object().activeSelf();
}
bool RideHints::fallTipShown() const {
  return fallTip && fallTip->object().activeSelf();
}
bool RideHints::stuckShown() const {
  return stuckText && stuckText->object().activeSelf();
}

void RideHints::onPhysicsStep() {
  BikeController* bike = bike_.get(engine());
  if (!bike || crashSeen_) return;
  const float dt = engine().time().frameTime;
  if (bike->leaningBack() || bike->leaningForward()) {
    leanHeld_ += dt;
  } else if (leanHeld_ > 0.0f) {
    lastLean_ = leanHeld_;
    leanHeld_ = 0.0f;
    sinceLetGo_ = 0.0f;
  } else {
    sinceLetGo_ += dt;
  }
  watchFlight(*bike, dt);
  watchRest(*bike, dt);
  if (!bike->crashed()) return;
  crashSeen_ = true;
  atRest_ = 0.0f;
  cause_ =
      classifyFall(factsAtCrash(*bike), hazards ? hazards->hazards : std::vector<LevelHazard>{});
  const std::string tip(fallTipText(cause_));
  if (fallTip) fallTip->text = tip;
  if (fallTipOnPanel) fallTipOnPanel->text = tip;
}

void RideHints::watchFlight(const BikeController& bike, float dt) {
  const bool onGround = bike.groundChecker && bike.groundChecker->isOnGround;
  if (!onGround) {
    flying_ += dt;
  } else if (flying_ > 0.0f) {
    lastFlight_ = flying_;
    flying_ = 0.0f;
    sinceTouchdown_ = 0.0f;
  } else {
    sinceTouchdown_ += dt;
  }
}

void RideHints::watchRest(const BikeController& bike, float dt) {
  const bool running = controller_ && controller_->timerIsRunning();
  const float speed = bike.bikeBody ? bike.bikeBody->linearVelocity().length() : 0.0f;
  atRest_ = running && speed < restSpeed ? atRest_ + dt : 0.0f;
}

FallFacts RideHints::factsAtCrash(const BikeController& bike) const {
  FallFacts f;
  f.bike = bike.object().position().xy();
  f.impact = f.bike;
  // The fall points the camera at the part that fell.
  if (SceneObject* holder = engine().findWithTag("cameholder")) {
    if (FollowCamera* follow = holder->get<FollowCamera>(); follow && follow->target())
      f.impact = follow->target()->position().xy();
  }
  f.leanedLong = leanHeld_ >= longLean || (lastLean_ >= longLean && sinceLetGo_ <= leanLetGo);
  const float rotation = bike.bikeBody ? bike.bikeBody->rotation() : bike.object().rotation();
  f.turnedOver = tilt(rotation) >= flipAngle;
  f.pitch = signedTilt(rotation);
  f.flew = flying_ >= shortestFlight ||
           (lastFlight_ >= shortestFlight && sinceTouchdown_ <= landingWindow);
  return f;
}

void RideHints::onFrame() {
  age_ += engine().time().frameTime;
  const bool running = controller_ && controller_->timerIsRunning();
  // The finish stops the clock and writes the mark: read it again then.
  if (clockWasRunning_ && !running && !completed_) completed_ = levelOneDone();
  clockWasRunning_ = running;
  updateIntro();
  updateControlHints();
  const bool panelUp = controller_ && (controller_->paused() || controller_->gameOverShown());
  // A fall behind the flag is no lost ride: the win panel gets no tip.
  const bool won = controller_ && controller_->resultPanel && controller_->resultPanel->won();
  const bool tipOn = cause_ != FallCause::none && !won;
  show(fallTip, tipOn && !panelUp);
  show(fallTipOnPanel, tipOn);
  const bool stuck = atRest_ >= stuckSeconds && running && !crashSeen_ && !panelUp;
  show(stuckText, stuck);
  show(stuckReplay, stuck);
}

void RideHints::updateIntro() {
  // The lean hint may take its place; a panel is never covered by it.
  const bool panelUp = controller_ && (controller_->paused() || controller_->gameOverShown());
  const bool shown = age_ < introSeconds && !crashSeen_ && !panelUp;
  show(introNumber, shown);
  show(introName, shown);
  if (!shown) return;
  const float left = introSeconds - age_;
  const uint8_t alpha = static_cast<uint8_t>(255.0f * std::clamp(left / kFadeSeconds, 0.0f, 1.0f));
  if (introNumber) introNumber->color.a = alpha;
  if (introName) introName->color.a = alpha;
}

void RideHints::updateControlHints() {
  const bool panelUp = controller_ && (controller_->paused() || controller_->gameOverShown());
  hintsShown_ = !completed_ && !panelUp;
  if (!hintsShown_) {  // nothing to place (every frame once level 1 is done)
    for (size_t i = 0; i < 4; ++i) {
      show(controlHints[i], false);
      show(hintBacks[i], false);
    }
    return;
  }
  // Each button's centre walks its parents: found once a frame.
  Placement now;
  for (size_t i = 0; i < 4; ++i) {
    Widget* button = buttons[i];
    if (!button) continue;
    now.centres[i] = button->canvasCentre();
    now.heights[i] = button->size.y;
    now.shown[i] = button->object().activeInHierarchy();
  }
  now.gap = hintGap;
  // The buttons stand still for most frames: the hints stay where they were put.
  // (Only this component places them.)
  if (placed_ && now == placement_) {
    for (size_t i : placementOrder_) {
      show(controlHints[i], now.shown[i]);
      show(hintBacks[i], now.shown[i]);
    }
    return;
  }
  placement_ = now;
  placed_ = true;
  // The outer buttons' hints first, so the inner ones are lifted: the same on both sides.
  std::array<size_t, 4>& order = placementOrder_;
  order = {0, 1, 2, 3};
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::fabs(now.centres[a].x) > std::fabs(now.centres[b].x);
  });
  std::array<Vec2, 4> placed{};
  size_t placedCount = 0;
  for (size_t i : order) {
    const bool shown = now.shown[i];
    show(controlHints[i], shown);
    show(hintBacks[i], shown);
    if (!shown) continue;
    // Above the button; lifted a row while it would cover a hint already placed
    // (neighbouring buttons are closer together than a hint is wide).
    const Vec2 c = now.centres[i];
    Vec2 at{withinCanvas(c.x, kHintSize.x * 0.5f),
            c.y + now.heights[i] * 0.5f + hintGap + kHintSize.y * 0.5f};
    for (bool moved = true; moved;) {
      moved = false;
      for (size_t j = 0; j < placedCount; ++j) {
        if (std::fabs(placed[j].x - at.x) < kHintSize.x + 8.0f &&
            std::fabs(placed[j].y - at.y) < kHintSize.y + 8.0f) {
          at.y = placed[j].y + kHintSize.y + 14.0f;
          moved = true;
        }
      }
    }
    placed[placedCount++] = at;
    // The hints hang from the canvas root, so a canvas position is a local one.
    if (controlHints[i]) controlHints[i]->object().setLocalPosition({at.x, at.y, 0});
    if (hintBacks[i]) hintBacks[i]->object().setLocalPosition({at.x, at.y, 0});
  }
}
}  // namespace rl
