#include "scenes/ghost_ride.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "level/game_over_panel.h"
#include "level/scene_controller.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "platform/world_link.h"
#include "progress/store_keys.h"
#include "scenes/ghost_check.h"
#include "scenes/level_scene.h"
#include "scenes/replay/replay_file.h"
#include "scenes/replay/ride_recorder.h"
#include "scenes/replay/ride_session.h"

namespace rl {

namespace {

// Drawn behind the player's bike ("bike" and "rider" come after "props") and in
// front of every prop (their orders stay well below this).
constexpr const char* kGhostLayer = "props";
constexpr int kGhostOrder = 10000;
// A cool cyan of its own, unlike any bike's paint, translucent; its edge again over the
// player's bike, on the top layer. The world record's ghost is a warm gold instead.
struct GhostTint {
  Color fill, outline, edge, marker, box;  // box: behind the marker's and label's words
};
constexpr GhostTint kOwnTint{{120, 220, 255, 105},
                             {150, 235, 255, 220},
                             {150, 235, 255, 200},
                             {150, 235, 255, 255},
                             {20, 60, 80, 190}};
constexpr GhostTint kWorldTint{{255, 190, 60, 110},
                               {255, 212, 110, 225},
                               {255, 212, 110, 205},
                               {255, 214, 120, 255},
                               {70, 48, 10, 190}};
constexpr const char* kGhostEdgeLayer = "rider";
// The marker: its box, how far in from the safe area's side, and the band of heights
// it keeps to (clear of the clock above and the control buttons below), canvas units.
constexpr Vec2 kMarkerSize{330, 80};
constexpr float kMarkerInset = 40;
constexpr float kMarkerLowest = -120;
constexpr float kMarkerHighest = 180;
constexpr float kInViewMargin = 0.5f;  // world units inside the view's edge that count as seen
// The world record's label: its box (canvas units) and how far over the ghost's highest
// part its centre is (world units).
constexpr Vec2 kLabelSize{560, 64};
constexpr float kLabelRise = 1.3f;
// On the pause panel, left in the row below the controls' settings, canvas units
// from the panel's centre.
constexpr Vec3 kSwitchPosition{kPauseLeftColumn, kPauseLowerRow, 0};

// A world point in canvas units, for a view whose corners are `lo` and `hi`.
Vec2 toCanvas(const ScreenLayout& screen, Vec2 lo, Vec2 hi, Vec2 at) {
  const float sx = (at.x - lo.x) / std::max(0.01f, hi.x - lo.x);
  const float sy = (at.y - lo.y) / std::max(0.01f, hi.y - lo.y);
  return {screen.screen.left + sx * screen.screen.width(),
          screen.screen.bottom + sy * screen.screen.height()};
}

void setShown(SceneObject& o, bool shown) {
  if (o.activeSelf() != shown) o.setActive(shown);
}

}  // namespace

GhostChoice storedGhostChoice(const Store& store) {
  if (store.getInt(keys::kGhostOnOff, 1) == 0) return GhostChoice::Off;
  return store.getInt(keys::kGhostWorld, 0) == 1 ? GhostChoice::WorldRecord : GhostChoice::MyBest;
}

void storeGhostChoice(Store& store, GhostChoice choice) {
  store.batch([&] {
    store.setInt(keys::kGhostOnOff, choice == GhostChoice::Off ? 0 : 1);
    store.setInt(keys::kGhostWorld, choice == GhostChoice::WorldRecord ? 1 : 0);
  });
}

const char* ghostChoiceText(GhostChoice choice) {
  switch (choice) {
    case GhostChoice::MyBest:
      return "My best";
    case GhostChoice::WorldRecord:
      return "World record";
    case GhostChoice::Off:
      break;
  }
  return "Off";
}

int64_t clockStartStep(const SceneConrtoller& controller, double clockAtStart) {
  if (!controller.timerIsRunning() && !controller.timerEverRan()) return -1;
  const double since = static_cast<double>(controller.timerStartClock()) - clockAtStart;
  return std::max<int64_t>(0, std::llround(since / GameTime::kPhysicsStepSeconds));
}

// ---- the ghost, in the player's world ----

GhostRide::GhostRide(std::shared_ptr<const LevelDef> level, int levelNumber,
                     std::shared_ptr<const LevelSceneAssets> assets)
    : level_(std::move(level)), levelNumber_(levelNumber), assets_(std::move(assets)) {}

GhostRide::~GhostRide() = default;

bool GhostRide::visible() const {
  return shown_ && track_ && shownStep_ >= 0;
}

void GhostRide::onStart() {
  clockAtStart_ = engine().time().clock;
  if (SceneObject* o = engine().findWithTag("gamemnu")) controller_ = o->get<SceneConrtoller>();
  choice_ = storedGhostChoice(engine().store());
  shown_ = choice_ != GhostChoice::Off;
  showCaption();
  if (shown_) load(sourceFor(choice_));
}

GhostRide::Source GhostRide::sourceFor(GhostChoice choice) const {
  if (choice == GhostChoice::Off) return Source::None;
  return choice == GhostChoice::WorldRecord && worldRecordOffered() ? Source::World : Source::Own;
}

void GhostRide::showCaption() {
  if (!ghostSwitch) return;
  // "World record" with no server in use rides the own best, and says so.
  const GhostChoice shown = sourceFor(choice_) == Source::Own ? GhostChoice::MyBest : choice_;
  ghostSwitch->caption = std::string("Ghost: ") + ghostChoiceText(shown);
}

void GhostRide::setGhostChoice(GhostChoice choice) {
  choice_ = choice;
  storeGhostChoice(engine().store(), choice);
  shown_ = choice != GhostChoice::Off;
  showCaption();
  if (shown_ && sourceFor(choice) != loaded_) load(sourceFor(choice));
  placeGhost();
}

void GhostRide::nextGhostChoice() {
  switch (sourceFor(choice_)) {
    case Source::Own:
      return setGhostChoice(worldRecordOffered() ? GhostChoice::WorldRecord : GhostChoice::Off);
    case Source::World:
      return setGhostChoice(GhostChoice::Off);
    case Source::None:
      break;
  }
  setGhostChoice(GhostChoice::MyBest);
}

void GhostRide::load(Source source) {
  clearGhost();
  loaded_ = source;
  if (source == Source::Own) startOwnBest();
  if (source == Source::World) requestWorldRecord();
}

void GhostRide::clearGhost() {
  ++loads_;  // an answer still on its way is for the ride before
  asking_ = false;
  awaitingTable_ = false;
  simulation_.reset();
  track_.reset();
  candidate_ = {};
  labelText_.clear();
  for (const Ref<SceneObject>& part : ghostObjects_) {
    if (SceneObject* o = part.get()) engine().destroy(*o);
  }
  ghostObjects_.clear();
  shownStep_ = -1;
  loaded_ = Source::None;
}

void GhostRide::useTrack(std::shared_ptr<const GhostTrack> track, double time) {
  track_ = std::move(track);
  if (loaded_ == Source::World) {
    const auto hundredths = static_cast<int32_t>(std::lround(time * 100.0));
    labelText_ = (candidate_.holder.empty() ? std::string("World record") : candidate_.holder) +
                 "  " + hundredthsClockText(hundredths);
  }
  buildGhost();
}

void GhostRide::buildGhost() {
  const GhostTint& tint = loaded_ == Source::World ? kWorldTint : kOwnTint;
  for (const GhostPart& part : track_->parts) {
    SceneObject& o = engine().createObject("Ghost" + part.name);
    Visual& visual = o.add<Visual>("ghost", tint.fill, kGhostLayer);
    visual.outline = tint.outline;
    visual.outlinePoints = part.outline;
    // The rider over the bike, as on the player's bike.
    visual.orderInLayer = kGhostOrder + (part.layer == "rider" ? 1000 : 0) + part.orderInLayer;
    Visual& edge = o.add<Visual>("ghost-edge", Color{0, 0, 0, 0}, kGhostEdgeLayer);
    edge.outline = tint.edge;
    edge.outlinePoints = part.outline;
    edge.orderInLayer = kGhostOrder;
    o.setActive(false);
    ghostObjects_.emplace_back(&o);
  }
  placeGhost();
}

void GhostRide::onFrame() {
  if (awaitingTable_) watchTable();
  if (simulation_) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    bool done = simulation_->session->advance(checkFramesPerFrame);
    // Then one ghost frame at a time while the share of the spare time lasts.
    const double budget = spareShare * engine().time().spareSeconds;
    while (!done && std::chrono::duration<double>(Clock::now() - started).count() < budget)
      done = simulation_->session->advance(1);
    if (done) finishChecking();
  }
  placeGhost();
  placeMarker();
  placeLabel();
}

bool GhostRide::markerShown() const {
  return marker && marker->object().activeSelf();
}

void GhostRide::placeMarker() {
  if (!marker) return;
  const auto hide = [&] {
    if (marker->object().activeSelf()) marker->object().setActive(false);
    if (markerBack && markerBack->object().activeSelf()) markerBack->object().setActive(false);
  };
  const bool panelUp = controller_ && (controller_->paused() || controller_->gameOverShown());
  const SceneObject* ghost = ghostObjects_.empty() ? nullptr : ghostObjects_.front().get();
  const Camera* camera = engine().mainCamera();
  BikeController* bike = bike_.get(engine());
  if (panelUp || !ghost || !ghost->activeSelf() || !camera || !bike) return hide();
  const ScreenLayout& screen = engine().ui().screen();
  const float aspect =
      static_cast<float>(screen.pixelWidth) / static_cast<float>(std::max(1, screen.pixelHeight));
  const ViewFrame view = camera->frame(aspect);
  const Vec2 at = ghost->position().xy();
  const Vec2 lo = view.min(aspect), hi = view.max(aspect);
  if (at.x >= lo.x - kInViewMargin && at.x <= hi.x + kInViewMargin && at.y >= lo.y && at.y <= hi.y)
    return hide();
  // On the side it is off to, at its height as far as the band allows.
  const bool ahead = at.x > view.centre.x;
  const float share = (at.y - lo.y) / std::max(0.01f, hi.y - lo.y);
  const float y = std::clamp(screen.screen.bottom + share * screen.screen.height(), kMarkerLowest,
                             kMarkerHighest);
  const float x = ahead ? screen.safe.right - kMarkerInset - kMarkerSize.x * 0.5f
                        : screen.safe.left + kMarkerInset + kMarkerSize.x * 0.5f;
  const int metres = static_cast<int>(std::lround(std::fabs(at.x - bike->object().position().x)));
  const std::string distance =
      (loaded_ == Source::World ? "Record " : "Ghost ") + std::to_string(metres) + " m";
  marker->text = ahead ? distance + " \u25b6" : "\u25c0 " + distance;
  const GhostTint& tint = loaded_ == Source::World ? kWorldTint : kOwnTint;
  marker->color = tint.marker;
  if (markerBack) markerBack->color = tint.box;
  // The marker hangs from the canvas root: a canvas position is a local one.
  marker->object().setLocalPosition({x, y, 0});
  if (!marker->object().activeSelf()) marker->object().setActive(true);
  if (markerBack) {
    markerBack->object().setLocalPosition({x, y, 0});
    if (!markerBack->object().activeSelf()) markerBack->object().setActive(true);
  }
}

bool GhostRide::labelShown() const {
  return label && label->object().activeSelf();
}

void GhostRide::placeLabel() {
  if (!label) return;
  const auto show = [&](bool shown) {
    setShown(label->object(), shown);
    if (labelBack) setShown(labelBack->object(), shown);
  };
  const bool panelUp = controller_ && (controller_->paused() || controller_->gameOverShown());
  const Camera* camera = engine().mainCamera();
  if (panelUp || !showsWorldRecord() || !visible() || labelText_.empty() || !camera ||
      ghostObjects_.empty() || !ghostObjects_.front())
    return show(false);
  // Over the ghost's highest part, at the bike's own place along the road.
  float top = ghostObjects_.front()->position().y;
  for (const Ref<SceneObject>& part : ghostObjects_) {
    if (part) top = std::max(top, part->position().y);
  }
  const Vec2 over{ghostObjects_.front()->position().x, top + kLabelRise};
  const ScreenLayout& screen = engine().ui().screen();
  const float aspect =
      static_cast<float>(screen.pixelWidth) / static_cast<float>(std::max(1, screen.pixelHeight));
  const ViewFrame view = camera->frame(aspect);
  const Vec2 lo = view.min(aspect), hi = view.max(aspect);
  if (over.x < lo.x || over.x > hi.x || over.y < lo.y || over.y > hi.y) return show(false);
  const Vec2 at = toCanvas(screen, lo, hi, over);
  const Vec3 place{at.x, std::min(at.y, screen.safe.top - kLabelSize.y * 0.5f), 0};
  label->text = labelText_;
  label->object().setLocalPosition(place);
  if (labelBack) {
    // About as wide as the words: a bold glyph is some 0.62 of the type size wide.
    const auto characters = static_cast<float>(std::count_if(
        labelText_.begin(), labelText_.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    labelBack->size.x =
        std::min(kLabelSize.x, characters * 0.62f * label->fontSize + label->fontSize);
    labelBack->object().setLocalPosition(place);
  }
  show(true);
}

void GhostRide::placeGhost() {
  shownStep_ = -1;
  if (track_ && shown_) {
    const int64_t k0 = track_->clockStartStep;
    if (playerClockStart_ < 0 && controller_)
      playerClockStart_ = clockStartStep(*controller_, clockAtStart_);
    int64_t step = steps_;
    if (k0 >= 0)
      step = playerClockStart_ < 0 ? std::min(steps_, k0) : k0 + (steps_ - playerClockStart_);
    if (step >= 0 && step <= track_->steps()) shownStep_ = step;
  }
  for (size_t p = 0; p < ghostObjects_.size(); ++p) {
    SceneObject* o = ghostObjects_[p].get();
    if (o == nullptr) continue;
    if (shownStep_ < 0) {
      if (o->activeSelf()) o->setActive(false);
      continue;
    }
    const GhostTrack::Pose& pose = track_->at(shownStep_, p);
    o->setPosition({pose.x, pose.y, 0.0f});
    o->setRotation(pose.rotation);
    if (!o->activeSelf()) o->setActive(true);
  }
}

void GhostRide::onDestroy() {
  simulation_.reset();
}

GhostRide& placeGhostRide(Engine& engine, std::shared_ptr<const LevelDef> level, int levelNumber,
                          std::shared_ptr<const LevelSceneAssets> assets, SceneObject* pausePanel,
                          SceneObject* canvas) {
  GhostRide& ghost = engine.createObject("GhostRide")
                         .add<GhostRide>(std::move(level), levelNumber, std::move(assets));
  if (canvas != nullptr) {
    const auto box = [&](const char* name, Vec2 size, Color color) -> Image& {
      SceneObject& o = engine.createObject(name, "Untagged", canvas);
      Image& image = o.add<Image>(size, color);
      image.style = "hint";  // a plain rounded box
      image.interactive = false;
      o.setActive(false);
      return image;
    };
    const auto words = [&](const char* name, Vec2 size, float fontSize, Color color) -> Label& {
      SceneObject& o = engine.createObject(name, "Untagged", canvas);
      Label& label = o.add<Label>("", fontSize, size);
      label.color = color;
      label.bold = true;
      o.setActive(false);
      return label;
    };
    ghost.markerBack = &box("GhostMarkerBack", kMarkerSize, kOwnTint.box);
    ghost.marker = &words("GhostMarker", kMarkerSize, 40, kOwnTint.marker);
    ghost.labelBack = &box("GhostLabelBack", kLabelSize, kWorldTint.box);
    ghost.label = &words("GhostLabel", kLabelSize, 34, kWorldTint.marker);
  }
  if (pausePanel != nullptr) {
    // A child of the pause panel: shown and hidden with it. Its caption is the
    // choice's, written at the level's start.
    SceneObject& o = engine.createObject("GhostSwitch", "Untagged", pausePanel);
    o.setLocalPosition(kSwitchPosition);
    Button& button = o.add<Button>("Ghost: My best", kPauseLeftCell);
    button.fontSize = kPauseSwitchFontSize;
    const Ref<GhostRide> target(&ghost);
    button.onClick = [target] {
      if (target) target->nextGhostChoice();
    };
    ghost.ghostSwitch = &button;
  }
  return ghost;
}

}  // namespace rl
