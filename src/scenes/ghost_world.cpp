// The ghost of the world record's ride: which ride it is (the world tables' record of the
// level on the bike ridden, asked for at the level's start), and the ride itself (the copy
// kept from before, or fetched once). The ride is checked as the own best is
// (ghost_ride.cpp).
#include <algorithm>

#include "bike/bike_controller.h"
#include "platform/engine.h"
#include "platform/input_file.h"
#include "platform/log.h"
#include "platform/store.h"
#include "platform/world_link.h"
#include "progress/levels.h"
#include "progress/store_keys.h"
#include "progress/world_rides.h"
#include "progress/world_tables.h"
#include "scenes/ghost_ride.h"
#include "scenes/replay/ride_recorder.h"
#include "scenes/world_ghost.h"

namespace rl {

namespace {

// Why a request got no usable answer, for the log.
std::string answerProblem(const WorldAnswer& answer) {
  if (answer.status == 0) return answer.error.empty() ? "no answer" : answer.error;
  return "status " + std::to_string(answer.status);
}

// The server could not be asked (offline, refused, overloaded): the copy kept from
// before stands in. Any other status is the server's word on the request.
bool noAnswer(const WorldAnswer& answer) {
  return answer.status == 0 || answer.status == 429 || answer.status >= 500;
}

WorldLink* linkOf(Engine& engine) {
  WorldRides* world = engine.findComponent<WorldRides>();
  return world != nullptr ? world->link.get() : nullptr;
}

}  // namespace

bool GhostRide::worldRecordOffered() const {
  const WorldRides* world = engine().findComponent<WorldRides>();
  return world != nullptr && world->link != nullptr && world->joined() &&
         engine().findComponent<WorldTables>() != nullptr &&
         !rideRecording().replayFolder.empty() && levelNumber_ >= 1 &&
         levelNumber_ <= kLevelCount && level_ && assets_;
}

int GhostRide::rideBike() {
  const BikeController* bike = bike_.get(engine());
  const int number =
      bike != nullptr ? bike->myBikeNumber : engine().store().getInt(keys::kSelectedBike, 1);
  return std::clamp(number, 1, 3);
}

void GhostRide::requestWorldRecord() {
  tables_ = engine().findComponent<WorldTables>();
  if (!tables_) return;
  worldBike_ = rideBike();
  tables_->want(levelNumber_, worldBike_);
  awaitingTable_ = true;
  watchTable();  // a table fetched a moment ago is not asked for again
}

void GhostRide::watchTable() {
  if (!tables_) {
    awaitingTable_ = false;
    return;
  }
  if (tables_->waiting(levelNumber_, worldBike_)) return;
  awaitingTable_ = false;
  const std::string what = "world: the record of level " + std::to_string(levelNumber_) +
                           " on bike " + std::to_string(worldBike_);
  // The table as fetched now, or as kept from before when the server did not answer.
  const std::optional<WorldRecord> record = tables_->record(levelNumber_, worldBike_);
  if (!record) {
    if (tables_->failed(levelNumber_, worldBike_)) return showKeptCopy(what + " is not known");
    engine().log().info(what + ": nobody has ridden it yet");
    return;
  }
  const std::filesystem::path file =
      worldRideFile(rideRecording().replayFolder, levelNumber_, worldBike_, record->ride);
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return checkWorldCopy(file, record->ride, record->player);
  // Fetched once: a ride that did not play back exactly this run is not asked for again.
  if (refusedThisRun(file.string())) return;
  WorldLink* link = linkOf(engine());
  if (link == nullptr) return;
  const Ref<GhostRide> self(this);
  const uint64_t load = loads_;
  asking_ = true;
  link->send({"GET", worldRideRequestPath(record->ride), "", ""},
             [self, load, bike = worldBike_, ride = record->ride,
              holder = record->player](const WorldAnswer& answer) {
               if (self && self->loads_ == load) self->answerWorldRide(bike, ride, holder, answer);
             });
}

void GhostRide::showKeptCopy(const std::string& why) {
  const std::optional<KeptWorldRide> kept =
      keptWorldRide(rideRecording().replayFolder, levelNumber_, worldBike_);
  engine().log().warning(why + (kept ? "; the copy kept before is shown" : "; no ghost"));
  if (kept) checkWorldCopy(kept->file, kept->ride, {});
}

void GhostRide::answerWorldRide(int bike, int64_t ride, const std::string& holder,
                                const WorldAnswer& answer) {
  asking_ = false;
  const std::string name = "world record ride " + std::to_string(ride);
  if (noAnswer(answer))
    return showKeptCopy("world: " + name + " could not be fetched (" + answerProblem(answer) + ")");
  if (answer.status != 200) {
    engine().log().warning("world: " + name + " is not shown as a ghost: " + answerProblem(answer));
    return;
  }
  const std::filesystem::path file =
      worldRideFile(rideRecording().replayFolder, levelNumber_, bike, ride);
  checkRide({file.string(), answer.body, ride, bike, true, holder, "world: " + name});
}

void GhostRide::checkWorldCopy(const std::filesystem::path& file, int64_t ride,
                               const std::string& holder) {
  const std::string name = "world: world record ride " + std::to_string(ride);
  InputFile in = readInputFile(file, kMaxWorldAnswerBytes);
  if (!in.ok()) {
    engine().log().warning(name + " is not shown as a ghost: " + in.error);
    return;
  }
  checkRide({file.string(), std::move(in.text), ride, worldBike_, false, holder,
             name + " (" + file.string() + ")"});
}

void GhostRide::keepFetchedRide(const Replay& replay) {
  std::string error;
  if (!keepWorldRide(rideRecording().replayFolder, levelNumber_, candidate_.bike,
                     candidate_.worldRide, replay, &error)) {
    engine().log().warning(candidate_.name + " is shown but not kept: " + error);
    return;
  }
  // The kept track is found again by the copy's text.
  candidate_.text = replayToJson(replay);
}

}  // namespace rl
