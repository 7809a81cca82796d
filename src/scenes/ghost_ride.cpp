#include "scenes/ghost_ride.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "level/scene_controller.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/input_file.h"
#include "platform/physics/physics.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "progress/store_keys.h"
#include "scenes/level_scene.h"
#include "scenes/replay/replay_file.h"
#include "scenes/replay/ride_recorder.h"
#include "scenes/replay/ride_session.h"

namespace rl {

namespace {

// Drawn behind the player's bike ("bike" and "rider" come after "props") and in
// front of every prop (their orders stay well below this).
constexpr float kPi = 3.14159265f;
constexpr const char* kGhostLayer = "props";
constexpr int kGhostOrder = 10000;
// A cool cyan of its own, unlike any bike's paint, translucent; its edge again over the
// player's bike, on the top layer.
constexpr Color kGhostFill{120, 220, 255, 105};
constexpr Color kGhostOutline{150, 235, 255, 220};
constexpr const char* kGhostEdgeLayer = "rider";
constexpr Color kGhostEdge{150, 235, 255, 200};
// The marker: its box, how far in from the safe area's side, and the band of heights
// it keeps to (clear of the clock above and the control buttons below), canvas units.
constexpr Vec2 kMarkerSize{330, 80};
constexpr float kMarkerInset = 40;
constexpr float kMarkerLowest = -120;
constexpr float kMarkerHighest = 180;
constexpr float kInViewMargin = 0.5f;  // world units inside the view's edge that count as seen
constexpr int kCircleSegments = 16;
constexpr int kCapEndSegments = 4;
// On the pause panel, left in the row below the controls' settings, canvas units
// from the panel's centre.
constexpr Vec3 kSwitchPosition{kPauseLeftColumn, kPauseLowerRow, 0};

std::vector<Vec2> circleOutline(Vec2 centre, float radius) {
  std::vector<Vec2> points;
  for (int i = 0; i < kCircleSegments; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / kCircleSegments;
    points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  return points;
}

// A box of `size` about `offset`, turned by `angle` degrees; rounded at the ends of
// its long side when `capsule` (the drawn look of the rider's limbs and the swingarm).
std::vector<Vec2> boxOutline(Vec2 size, Vec2 offset, float angle, bool capsule) {
  std::vector<Vec2> local;
  const float hx = size.x * 0.5f;
  const float hy = size.y * 0.5f;
  if (!capsule) {
    local = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
  } else {
    const bool wide = hx >= hy;
    const float r = wide ? hy : hx;
    const float reach = (wide ? hx : hy) - r;
    for (int end = 0; end < 2; ++end) {
      const float sign = end == 0 ? 1.0f : -1.0f;
      for (int i = 0; i <= kCapEndSegments; ++i) {
        // Half a turn round each end, from one side to the other.
        const float a = (wide ? -0.5f * kPi : 0.0f) + kPi * static_cast<float>(end) +
                        kPi * static_cast<float>(i) / kCapEndSegments;
        const Vec2 centre = wide ? Vec2{sign * reach, 0.0f} : Vec2{0.0f, sign * reach};
        local.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
      }
    }
  }
  const float c = std::cos(angle * kPi / 180.0f);
  const float s = std::sin(angle * kPi / 180.0f);
  for (Vec2& p : local) p = {offset.x + c * p.x - s * p.y, offset.y + s * p.x + c * p.y};
  return local;
}

bool drawnAsCapsule(const std::string& style) {
  return style == "swingarm" || style == "rider-torso" || style == "rider-arm" ||
         style == "rider-leg";
}

// The part's outline as the renderer would draw it, in the part's frame; empty when
// it has nothing drawable.
std::vector<Vec2> partOutline(const SceneObject& object, const Visual& visual) {
  if (!visual.outlinePoints.empty()) return visual.outlinePoints;
  for (const auto& component : object.components()) {
    const Component* c = component.get();
    if (const auto* box = dynamic_cast<const BoxCollider*>(c)) {
      return boxOutline(box->size, box->offset, box->angle, drawnAsCapsule(visual.style));
    }
    if (const auto* circle = dynamic_cast<const CircleCollider*>(c))
      return circleOutline(circle->offset, circle->radius);
    if (const auto* polygon = dynamic_cast<const PolygonCollider*>(c)) return polygon->points;
  }
  return {};
}

void collectParts(SceneObject& object, std::vector<SceneObject*>& out) {
  if (object.get<Visual>() != nullptr) out.push_back(&object);
  for (SceneObject* child : object.children()) collectParts(*child, out);
}

// What the run keeps per best-ride file: the file's text it was checked from, and
// its track (none when it did not play back exactly), or why it could not be read.
struct KeptTrack {
  std::string text;
  std::shared_ptr<const GhostTrack> track;
  std::string unreadable;  // the reader's refusal; empty when the text was read
};

std::map<std::string, KeptTrack>& keptTracks() {
  static std::map<std::string, KeptTrack> kept;
  return kept;
}

}  // namespace

int64_t clockStartStep(const SceneConrtoller& controller, double clockAtStart) {
  if (!controller.timerIsRunning() && !controller.timerEverRan()) return -1;
  const double since = static_cast<double>(controller.timerStartClock()) - clockAtStart;
  return std::max<int64_t>(0, std::llround(since / GameTime::kPhysicsStepSeconds));
}

// ---- the recorder, in the ghost's world ----

void GhostTrackRecorder::onStart() {
  clockAtStart_ = engine().time().clock;
  if (SceneObject* o = engine().findWithTag("gamemnu")) controller_ = o->get<SceneConrtoller>();
  rideRecorder_ = engine().findComponent<RideRecorder>();
  // Started after the bike's own start-up, which has put the selected bike in place.
  std::vector<SceneObject*> parts;
  if (SceneObject* bike = engine().findWithTag("bikebody")) collectParts(*bike, parts);
  for (SceneObject* part : parts) {
    const Visual& visual = *part->get<Visual>();
    GhostPart shape{part->name(), partOutline(*part, visual), visual.sortingLayer,
                    visual.orderInLayer};
    if (shape.outline.size() < 3) continue;
    track_.parts.push_back(std::move(shape));
    parts_.emplace_back(part);
  }
  capture();
}

void GhostTrackRecorder::onFrame() {
  capture();
}

void GhostTrackRecorder::capture() {
  if (track_.clockStartStep < 0 && controller_)
    track_.clockStartStep = clockStartStep(*controller_, clockAtStart_);
  if (track_.parts.empty() || !rideRecorder_) return;
  const int64_t steps = rideRecorder_->steps();
  // A frame that ran no step (slow motion) adds nothing; one that ran several
  // repeats its end pose for the steps it skipped.
  while (captured_ < steps) {
    for (size_t p = 0; p < parts_.size(); ++p) {
      GhostTrack::Pose pose;
      if (const SceneObject* o = parts_[p].get()) {
        const Vec3 at = o->position();
        pose = {at.x, at.y, o->rotation()};
      } else if (captured_ >= 0) {
        pose = track_.at(captured_, p);  // a part gone keeps its last pose
      }
      track_.poses.push_back(pose);
    }
    ++captured_;
  }
}

// ---- the ghost, in the player's world ----

struct GhostRide::Simulation {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<RideSession> session;
  Ref<GhostTrackRecorder> recorder;
};

GhostRide::GhostRide(std::shared_ptr<const LevelDef> level, int levelNumber,
                     std::shared_ptr<const LevelSceneAssets> assets)
    : level_(std::move(level)), levelNumber_(levelNumber), assets_(std::move(assets)) {}

GhostRide::~GhostRide() = default;

void GhostRide::forgetKeptTracks() {
  keptTracks().clear();
}

bool GhostRide::visible() const {
  return shown_ && track_ && shownStep_ >= 0;
}

void GhostRide::onStart() {
  clockAtStart_ = engine().time().clock;
  if (SceneObject* o = engine().findWithTag("gamemnu")) controller_ = o->get<SceneConrtoller>();
  shown_ = engine().store().getInt(keys::kGhostOnOff, 1) != 0;
  if (ghostSwitch) ghostSwitch->setOnSilently(shown_);
  if (shown_) startChecking();
}

void GhostRide::setGhostShown(bool shown) {
  shown_ = shown;
  engine().store().setInt(keys::kGhostOnOff, shown ? 1 : 0);
  if (ghostSwitch) ghostSwitch->setOnSilently(shown);
  if (shown && !track_ && !simulation_ && rideFile_.empty()) startChecking();
  placeGhost();
}

void GhostRide::startChecking() {
  const std::filesystem::path& folder = rideRecording().replayFolder;
  if (folder.empty() || levelNumber_ <= 0 || !level_ || !assets_) return;
  const std::filesystem::path file = bestRideFile(folder, levelNumber_);
  // The capped reader: a huge or endless file (a link to a device, a large sparse
  // file) or a FIFO is refused with its kind, never read whole.
  InputFile in = readInputFile(file, kMaxReplayBytes);
  auto& kept = keptTracks();
  if (!in.ok()) {
    if (in.missing) return;  // no best ride yet
    KeptTrack& refused = kept[file.string()];
    if (refused.unreadable != in.error) {
      // Once per file and refusal: a replay of the level does not log it again.
      refused = {{}, nullptr, in.error};
      engine().log().warning("best ride is not shown as a ghost: " + in.error);
    }
    return;
  }
  const std::string& text = in.text;
  rideFile_ = file.string();
  rideText_ = text;

  if (const auto it = kept.find(rideFile_);
      it != kept.end() && it->second.unreadable.empty() && it->second.text == text) {
    track_ = it->second.track;  // checked before in this run (none: it diverged)
    if (track_) buildGhost();
    return;
  }
  const auto refuse = [&](const std::string& why) {
    // Once per file and contents: a replay of the level does not log it again.
    kept[rideFile_] = {text, nullptr, {}};
    engine().log().warning("best ride " + rideFile_ + " is not shown as a ghost: " + why);
  };
  ReplayLoad load = parseReplay(text, rideFile_);
  if (!load.ok()) return refuse(load.error);
  if (load.replay.level != levelNumber_)
    return refuse("it is a ride of level " + std::to_string(load.replay.level));
  if (static_cast<double>(load.replay.steps) * GameTime::kPhysicsStepSeconds >
      static_cast<double>(longestRide)) {
    return refuse("it is longer than " + std::to_string(static_cast<int>(longestRide)) + " s");
  }

  // The level and bikes as this scene has them, in a headless world of its own
  // that keeps nothing: a store in memory, no ghost of its own, no best ride.
  auto sim = std::make_unique<Simulation>();
  EngineServices services;
  services.seed = 1;  // as a replay from the command line
  sim->engine = std::make_unique<Engine>(std::move(services));
  sim->engine->store().setInt(keys::kGhostOnOff, 0);
  const std::string scene = "level" + std::to_string(levelNumber_);
  for (int n = 0; n < levelNumber_; ++n)
    sim->engine->registerScene("unused" + std::to_string(n), [](Engine&) {});
  sim->engine->registerScene(scene, [level = level_, n = levelNumber_, assets = assets_](
                                        Engine& e) { buildLevelScene(e, *level, n, *assets); });
  SessionOptions options;
  options.replay = std::move(load.replay);
  sim->session = std::make_unique<RideSession>(*sim->engine, options);
  if (RideRecorder* recorder = sim->session->recorder()) {
    recorder->keepsBestRide = false;
    sim->recorder = &sim->engine->createObject("GhostTrackRecorder").add<GhostTrackRecorder>();
  }
  simulation_ = std::move(sim);
  if (simulation_->session->over()) finishChecking();
}

void GhostRide::finishChecking() {
  std::unique_ptr<Simulation> sim = std::move(simulation_);
  const RideRun run = sim->session->result();
  auto& kept = keptTracks();
  std::string why;
  if (!run.ok()) {
    why = run.error;
  } else if (!run.exact.value_or(false)) {
    why = "it does not play back exactly on this build (" +
          std::string(rideResultName(run.ride.result)) + " after " +
          std::to_string(run.ride.steps) + " steps)";
  } else if (!sim->recorder || sim->recorder->track().steps() != run.ride.steps) {
    why = "its bike's parts could not be followed";
  }
  if (!why.empty()) {
    kept[rideFile_] = {rideText_, nullptr, {}};
    engine().log().warning("best ride " + rideFile_ + " is not shown as a ghost: " + why);
    return;
  }
  track_ = std::make_shared<const GhostTrack>(sim->recorder->takeTrack());
  kept[rideFile_] = {rideText_, track_, {}};
  buildGhost();
}

void GhostRide::buildGhost() {
  for (const GhostPart& part : track_->parts) {
    SceneObject& o = engine().createObject("Ghost" + part.name);
    Visual& visual = o.add<Visual>("ghost", kGhostFill, kGhostLayer);
    visual.outline = kGhostOutline;
    visual.outlinePoints = part.outline;
    // The rider over the bike, as on the player's bike.
    visual.orderInLayer = kGhostOrder + (part.layer == "rider" ? 1000 : 0) + part.orderInLayer;
    Visual& edge = o.add<Visual>("ghost-edge", Color{0, 0, 0, 0}, kGhostEdgeLayer);
    edge.outline = kGhostEdge;
    edge.outlinePoints = part.outline;
    edge.orderInLayer = kGhostOrder;
    o.setActive(false);
    ghostObjects_.emplace_back(&o);
  }
  placeGhost();
}

void GhostRide::onFrame() {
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
  const std::string distance = std::to_string(metres) + " m";
  marker->text = ahead ? "Ghost " + distance + " \u25b6" : "\u25c0 Ghost " + distance;
  // The marker hangs from the canvas root: a canvas position is a local one.
  marker->object().setLocalPosition({x, y, 0});
  if (!marker->object().activeSelf()) marker->object().setActive(true);
  if (markerBack) {
    markerBack->object().setLocalPosition({x, y, 0});
    if (!markerBack->object().activeSelf()) markerBack->object().setActive(true);
  }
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
    SceneObject& back = engine.createObject("GhostMarkerBack", "Untagged", canvas);
    ghost.markerBack = &back.add<Image>(kMarkerSize, Color{20, 60, 80, 190});
    ghost.markerBack->style = "hint";  // a plain rounded box
    ghost.markerBack->interactive = false;
    back.setActive(false);
    SceneObject& text = engine.createObject("GhostMarker", "Untagged", canvas);
    ghost.marker = &text.add<Label>("", 40, kMarkerSize);
    ghost.marker->color = kGhostOutline;
    ghost.marker->color.a = 255;
    ghost.marker->bold = true;
    text.setActive(false);
  }
  if (pausePanel != nullptr) {
    // A child of the pause panel: shown and hidden with it.
    SceneObject& o = engine.createObject("GhostSwitch", "Untagged", pausePanel);
    o.setLocalPosition(kSwitchPosition);
    Toggle& toggle = o.add<Toggle>("Ghost", kPauseLeftCell);
    toggle.fontSize = kPauseSwitchFontSize;
    toggle.setOnSilently(engine.store().getInt(keys::kGhostOnOff, 1) != 0);
    const Ref<GhostRide> target(&ghost);
    toggle.onChange = [target](bool on) {
      if (target) target->setGhostShown(on);
    };
    ghost.ghostSwitch = &toggle;
  }
  return ghost;
}

}  // namespace rl
