#include "scenes/ghost_ride.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "level/game_over_panel.h"
#include "level/scene_controller.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/input_file.h"
#include "platform/physics/physics.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "platform/world_link.h"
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

// What the run keeps per ride file: the file's text it was checked from, and its
// track (none when it did not play back exactly), or why it could not be read.
struct KeptTrack {
  std::string text;
  std::shared_ptr<const GhostTrack> track;
  std::string unreadable;  // the reader's refusal; empty when the text was read
  double time = 0.0;       // the ride's level clock at its end, seconds
};

std::map<std::string, KeptTrack>& keptTracks() {
  static std::map<std::string, KeptTrack> kept;
  return kept;
}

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
  Replay replay;  // the ride checked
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

bool GhostRide::refusedThisRun(const std::string& file) const {
  const auto& kept = keptTracks();
  const auto it = kept.find(file);
  return it != kept.end() && it->second.unreadable.empty() && !it->second.track;
}

void GhostRide::startOwnBest() {
  const std::filesystem::path& folder = rideRecording().replayFolder;
  if (folder.empty() || levelNumber_ <= 0 || !level_ || !assets_) return;
  const std::filesystem::path file = bestRideFile(folder, levelNumber_);
  // The capped reader: a huge or endless file (a link to a device, a large sparse
  // file) or a FIFO is refused with its kind, never read whole.
  InputFile in = readInputFile(file, kMaxReplayBytes);
  if (!in.ok()) {
    if (in.missing) return;  // no best ride yet
    KeptTrack& refused = keptTracks()[file.string()];
    if (refused.unreadable != in.error) {
      // Once per file and refusal: a replay of the level does not log it again.
      refused = {{}, nullptr, in.error};
      engine().log().warning("best ride is not shown as a ghost: " + in.error);
    }
    return;
  }
  checkRide({file.string(), std::move(in.text), 0, 0, false, {}, "best ride " + file.string()});
}

bool GhostRide::refuseBeforePlaying(const Replay& replay, std::string* why) const {
  const bool world = candidate_.worldRide > 0;
  if (replay.level != levelNumber_) {
    *why = "it is a ride of level " + std::to_string(replay.level);
  } else if (world && replay.bike != candidate_.bike) {
    *why = "it is a ride of bike " + std::to_string(replay.bike);
  } else if (world && !replay.levelHash) {
    *why = "it does not name the level file it was ridden on (levelHash)";
  } else if (replay.levelHash && *replay.levelHash != level_->contentHash) {
    *why = "it was ridden on another version of the level (levelHash)";
  } else if (world && replay.result != RideResult::Finished) {
    *why = std::string("it is no finish (") + rideResultName(replay.result) + ")";
  } else if (static_cast<double>(replay.steps) * GameTime::kPhysicsStepSeconds >
             static_cast<double>(longestRide)) {
    *why = "it is longer than " + std::to_string(static_cast<int>(longestRide)) + " s";
  }
  return !why->empty();
}

void GhostRide::checkRide(Candidate candidate) {
  candidate_ = std::move(candidate);
  auto& kept = keptTracks();
  if (const auto it = kept.find(candidate_.file);
      it != kept.end() && it->second.unreadable.empty() && it->second.text == candidate_.text) {
    // Checked before in this run (no track: it diverged).
    if (it->second.track) useTrack(it->second.track, it->second.time);
    return;
  }
  const auto refuse = [&](const std::string& why) {
    // Once per file and contents: a replay of the level does not log it again.
    kept[candidate_.file] = {candidate_.text, nullptr, {}};
    engine().log().warning(candidate_.name + " is not shown as a ghost: " + why);
  };
  // The link caps its answers; a page's link or a copy on the disk may not.
  if (candidate_.worldRide > 0 && candidate_.text.size() > kMaxWorldAnswerBytes)
    return refuse("it is larger than " + std::to_string(kMaxWorldAnswerBytes) + " bytes");
  ReplayLoad load = parseReplay(candidate_.text, candidate_.name);
  if (!load.ok()) return refuse(load.error);
  if (std::string why; refuseBeforePlaying(load.replay, &why)) return refuse(why);

  // The level and bikes as this scene has them, in a headless world of its own
  // that keeps nothing: a store in memory, no ghost of its own, no best ride.
  auto sim = std::make_unique<Simulation>();
  sim->replay = load.replay;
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
    kept[candidate_.file] = {candidate_.text, nullptr, {}};
    engine().log().warning(candidate_.name + " is not shown as a ghost: " + why);
    return;
  }
  if (candidate_.fetched) keepFetchedRide(sim->replay);
  auto track = std::make_shared<const GhostTrack>(sim->recorder->takeTrack());
  kept[candidate_.file] = {candidate_.text, track, {}, run.ride.time};
  useTrack(std::move(track), run.ride.time);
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
