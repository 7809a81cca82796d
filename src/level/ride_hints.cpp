#include "level/ride_hints.h"

#include <algorithm>
#include <cmath>

#include "level/scene_controller.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/store_keys.h"

namespace rl {

namespace {

constexpr float kFadeSeconds = 0.5f;
constexpr Color kGold{255, 214, 90, 255};
constexpr Color kHintBack{20, 24, 32, 200};
constexpr Vec2 kHintSize{370, 76};           // "Lean forward" at 42 px bold with room each side
constexpr Vec3 kLeanHintRiding{0, 170, 0};   // over the wreck, below the clock
constexpr Vec3 kLeanHintOnPanel{0, -88, 0};  // the panel's free row, above its buttons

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

}  // namespace

void RideHints::onStart() {
  controller_ = controller;
  completed_ = levelOneDone();
  updateIntro();
  updateControlHints();
  show(leanHint, false);
  show(leanHintOnPanel, false);
}

bool RideHints::levelOneDone() const {
  return levelNumber != 1 || engine().store().hasKey(keys::completionMark(engine().sceneName()));
}

bool RideHints::introShown() const {
  return introName && introName->object().activeSelf();
}
bool RideHints::leanHintShown() const {
  return leanHint && leanHint->object().activeSelf();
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
  if (!bike->crashed()) return;
  crashSeen_ = true;
  const bool leanedLong =
      leanHeld_ >= longLean || (lastLean_ >= longLean && sinceLetGo_ <= leanLetGo);
  const bool turnedOver = bike->bikeBody && tilt(bike->bikeBody->rotation()) >= flipAngle;
  leanHintOn_ = leanedLong && turnedOver;
}

void RideHints::onFrame() {
  age_ += engine().time().frameTime;
  const bool running = controller_ && controller_->timerIsRunning();
  // The finish stops the clock and writes the mark: read it again then.
  if (clockWasRunning_ && !running && !completed_) completed_ = levelOneDone();
  clockWasRunning_ = running;
  updateIntro();
  updateControlHints();
  const bool panelUp = controller_ && controller_->gameOverShown();
  show(leanHint, leanHintOn_ && !panelUp);
  show(leanHintOnPanel, leanHintOn_);
}

void RideHints::updateIntro() {
  const bool shown = age_ < introSeconds && !crashSeen_;  // the lean hint may take its place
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

RideHints& placeRideHints(Engine& engine, const LevelHud& hud, int levelNumber,
                          const std::string& levelName, const std::array<Widget*, 4>& buttons) {
  SceneObject& canvas = *hud.canvas;
  auto label = [&](const char* name, Vec3 at, const std::string& text, float size,
                   Vec2 box) -> Label& {
    SceneObject& o = engine.createObject(name, "Untagged", &canvas);
    o.setLocalPosition(at);
    return o.add<Label>(text, size, box);
  };
  SceneObject& root = engine.createObject("RideHints");
  RideHints& hints = root.add<RideHints>();
  hints.levelNumber = levelNumber;
  hints.levelName = levelName;
  hints.controller = hud.controller;
  hints.buttons = buttons;

  // A level played from a file (--level-file) has no number of its own.
  const std::string numberText =
      levelNumber > 0 ? "Level " + std::to_string(levelNumber) : std::string("Level file");
  hints.introNumber = &label("IntroNumber", {0, 250, 0}, numberText, 56, {900, 80});
  hints.introNumber->color = kGold;
  hints.introNumber->bold = true;
  hints.introName = &label("IntroName", {0, 160, 0}, levelName, 96, {1400, 120});
  hints.introName->bold = true;

  const char* const texts[4] = {"Lean back", "Lean forward", "Brake", "Throttle"};
  const char* const names[4] = {"HintLeanBack", "HintLeanForward", "HintBrake", "HintAccelerate"};
  for (size_t i = 0; i < 4; ++i) {
    SceneObject& back = engine.createObject("HintBack", "Untagged", &canvas);
    Image& image = back.add<Image>(kHintSize, kHintBack);
    image.style = "hint";       // a plain rounded box: not a panel that shuts the controls
    image.interactive = false;  // a press goes through to the button below
    hints.hintBacks[i] = &image;
    hints.controlHints[i] = &label(names[i], {}, texts[i], 42, kHintSize);
    hints.controlHints[i]->bold = true;
  }
  hints.leanHint = &label("LeanHint", kLeanHintRiding, "Ease off the lean", 60, {900, 90});
  hints.leanHint->color = kGold;
  hints.leanHint->bold = true;
  hints.leanHint->object().setActive(false);
  SceneObject& onPanel =
      engine.createObject("LeanHintOnPanel", "Untagged", &hud.menuBackground->object());
  onPanel.setLocalPosition(kLeanHintOnPanel);
  hints.leanHintOnPanel = &onPanel.add<Label>("Ease off the lean", 44, Vec2{900, 70});
  hints.leanHintOnPanel->color = kGold;
  hints.leanHintOnPanel->bold = true;
  onPanel.setActive(false);
  return hints;
}

}  // namespace rl
