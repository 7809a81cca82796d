// The check that a ride plays back exactly: the ride is played again in a headless world
// of its own (the same level and bike templates), a slice of frames per game frame
// (GhostRide::onFrame), while a recorder there notes every bike and rider part's pose after
// each physics step. What the check found is kept per file for the run.
#include "scenes/ghost_check.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "level/scene_controller.h"
#include "platform/engine.h"
#include "platform/input_file.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/store.h"
#include "platform/visual.h"
#include "platform/world_link.h"
#include "progress/store_keys.h"
#include "scenes/ghost_ride.h"
#include "scenes/level_scene.h"
#include "scenes/replay/replay_file.h"
#include "scenes/replay/ride_recorder.h"
#include "scenes/replay/ride_session.h"

namespace rl {

namespace {

constexpr float kPi = 3.14159265f;
// Corners of a drawn wheel, and of each rounded end of a capsule.
constexpr int kCircleSegments = 16;
constexpr int kCapEndSegments = 4;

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

}  // namespace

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

// ---- the check, for the ghost in the player's world ----

void GhostRide::forgetKeptTracks() {
  keptTracks().clear();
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

}  // namespace rl
