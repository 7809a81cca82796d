/*
 * Sends a player's best rides to the ride server and keeps what it answers. The store holds the
 * lasting state: the yes or no, the token and an outbox entry for each level with a ride to send.
 * On a frame with no request in flight, onFrame() picks one step from that state: leave, register,
 * or send the lowest waiting level. The answer methods clear inFlight_ before judging the status.
 * Joins and rides that fail without a verdict go through failed(), which sets the wait that holds
 * back the next request.
 */
#include "progress/world_rides.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/input_file.h"
#include "platform/store.h"
#include "platform/world_link.h"
#include "progress/store_keys.h"

namespace rl {

namespace {

std::string sceneOf(int level) {
  return "level" + std::to_string(level);
}

// The server's error code in an answer's body, or the status when it has none.
std::string errorText(const WorldAnswer& answer) {
  if (answer.status == 0) return answer.error.empty() ? "no answer" : answer.error;
  // The false argument makes a failed parse return a discarded value instead of throwing;
  // is_object() is then false and the plain status text is used.
  const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
  if (body.is_object() && body.contains("code") && body["code"].is_string()) {
    std::string text = body["code"].get<std::string>();
    if (body.contains("message") && body["message"].is_string()) {
      text += ": " + excerpt(body["message"].get<std::string>(), 120);
    }
    return excerpt(text, 160);
  }
  return "status " + std::to_string(answer.status);
}

// An answer over the cap is no answer, whichever link let it through.
WorldAnswer capped(const WorldAnswer& answer) {
  if (answer.body.size() <= kMaxWorldAnswerBytes) return answer;
  WorldAnswer none;
  none.error = "answer over " + std::to_string(kMaxWorldAnswerBytes) + " bytes";
  return none;
}

}  // namespace

void forgetWorldPlayer(Store& store) {
  store.batch([&] {
    store.deleteKey(keys::kWorldToken);
    store.deleteKey(keys::kWorldPlayer);
    for (int level = 1; level <= kLevelCount; ++level) {
      store.deleteKey(keys::worldRank(sceneOf(level)));
      store.deleteKey(keys::worldOutbox(sceneOf(level)));
      store.deleteKey(keys::worldTable(sceneOf(level)));  // the player's own rows among them
    }
    // Stored as 0 and not deleted: a missing value means the player was never asked, and
    // offerJoining() could offer the page again.
    store.setInt(keys::kWorldJoin, 0);
  });
}

// Only records the wish; onFrame() registers once joined() sees the 1 and sendNext() finds no
// token.
void WorldRides::join(const std::string& displayName) {
  Store& store = engine().store();
  store.batch([&] {
    store.setInt(keys::kWorldJoin, 1);
    store.setText(keys::kWorldName, displayName);
    if (!server.empty()) store.setText(keys::kWorldServer, server);  // for later runs
  });
  // An empty joinProblem_ lets sendNext() register again after a refused name. pauseSeconds_ is
  // left alone, so another failure still doubles it.
  joinProblem_.clear();
  leaveLine_.clear();
  waitSeconds_ = 0.0f;
}

bool WorldRides::registered() const {
  return !engine().store().getText(keys::kWorldToken).empty();
}

bool WorldRides::offerJoining() {
  if (offered_ || asked()) return false;
  offered_ = true;
  return true;
}

// Sets a flag only, so it can be called during a request; onFrame() starts the removal once that
// request's answer has cleared inFlight_.
void WorldRides::leave() {
  leaveWanted_ = true;
  leaveLine_ = "Leaving the world tables...";
}

void WorldRides::sendLeave() {
  leaveWanted_ = false;
  Store& store = engine().store();
  const std::string token = store.getText(keys::kWorldToken);
  if (token.empty()) {
    forgetWorldPlayer(store);
    leaveLine_ = "You left the world tables";
    return;
  }
  // Set before send(), so that an answer delivered inside that call would still clear the flags
  // last. leaveInFlight_ keeps leaving() true now that leaveWanted_ is down.
  inFlight_ = true;
  leaveInFlight_ = true;
  link->send({"DELETE", "/v1/players/me", "", token},
             [this](const WorldAnswer& answer) { answerLeave(answer); });
}

// Forgets the player here only once the server has confirmed it, because asking again needs the
// stored token.
void WorldRides::answerLeave(const WorldAnswer& answer) {
  inFlight_ = false;
  leaveInFlight_ = false;
  if (answer.status == 401) {
    forgetWorldPlayer(engine().store());
    leaveLine_ = "You left the world tables";
    engine().log().info("world: left; the server no longer knew this player");
    return;
  }
  const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
  // A 200 alone is not enough: the body must say deleted is true and give a whole number of rides.
  // is_object() has to come first, since value() throws on anything else.
  if (answer.status != 200 || !body.is_object() || body.value("deleted", false) != true ||
      !body.contains("rides") || !body["rides"].is_number_integer()) {
    leaveLine_ = answer.status == 0 ? "Could not leave: no answer from the server. Nothing changed"
                 : answer.status == 200
                     ? "Could not leave: a bad answer from the server. Nothing changed"
                     : "Could not leave: the server said no. Nothing changed";
    engine().log().warning("world: leaving failed (" + errorText(answer) + ")");
    return;
  }
  forgetWorldPlayer(engine().store());
  const int64_t rides = body["rides"].get<int64_t>();
  leaveLine_ = "You left: the server removed your name and " + std::to_string(rides) +
               (rides == 1 ? " ride" : " rides");
  engine().log().info("world: left; the server removed " + std::to_string(rides) + " rides");
}

// The token and outbox are left in place; with joined() false, onFrame() sends no ride from them.
void WorldRides::decline() {
  engine().store().setInt(keys::kWorldJoin, 0);
}

bool WorldRides::asked() const {
  return storedInt(engine().store(), keys::kWorldJoin).has_value();
}

bool WorldRides::joined() const {
  return storedInt(engine().store(), keys::kWorldJoin) == 1;
}

std::string WorldRides::statusLine(int level) const {
  if (level < 1 || level > kLevelCount) return "";
  // The outbox is asked first: while a newer best waits there, the rank of an earlier ride this
  // run is out of date.
  if (storedInt(engine().store(), keys::worldOutbox(sceneOf(level)))) return "Sent when online";
  if (rankThisRun_[level]) return "World rank " + std::to_string(*rankThisRun_[level]);
  return "";
}

int WorldRides::levelOfScene(const std::string& sceneName) {
  constexpr std::string_view kPrefix = "level";
  // One to three characters may follow the prefix, which keeps the number at 999 or less, so the
  // sum below cannot overflow.
  if (sceneName.size() <= kPrefix.size() || sceneName.size() > kPrefix.size() + 3 ||
      sceneName.compare(0, kPrefix.size(), kPrefix) != 0)
    return 0;
  // For "level12" the value goes 0, 1, 12. Leading zeros pass, so "level012" reads as 12 too.
  int level = 0;
  for (size_t i = kPrefix.size(); i < sceneName.size(); ++i) {
    if (sceneName[i] < '0' || sceneName[i] > '9') return 0;
    level = level * 10 + (sceneName[i] - '0');
  }
  return level >= 1 && level <= kLevelCount ? level : 0;
}

std::string WorldRides::statusLineOfScene(const std::string& sceneName) const {
  return statusLine(levelOfScene(sceneName));
}

bool WorldRides::settled() const {
  // A wanted leave is unsettled even during a pause, because onFrame() sends it without waiting.
  if (inFlight_ || leaveWanted_) return false;
  if (waitSeconds_ > 0.0f || !joinProblem_.empty() || !joined()) return true;
  const Store& store = engine().store();
  if (store.getText(keys::kWorldToken).empty()) return false;
  for (int level = 1; level <= kLevelCount; ++level) {
    if (storedInt(store, keys::worldOutbox(sceneOf(level)))) return false;
  }
  return true;
}

void WorldRides::onFrame() {
  if (!link) return;
  link->advance();
  // Real seconds: a paused game (time scale 0) still sends.
  waitSeconds_ = std::max(0.0f, waitSeconds_ - engine().time().realFrameTime);
  if (inFlight_) return;
  if (leaveWanted_) {
    sendLeave();  // at once: leaving waits for no pause
  } else if (waitSeconds_ <= 0.0f && joined()) {
    sendNext();
  }
}

void WorldRides::sendNext() {
  const Store& store = engine().store();
  // Rides are sent with the token, so registration comes first. A refused name leaves joinProblem_
  // set, and nothing goes out until join() clears it.
  if (store.getText(keys::kWorldToken).empty()) {
    if (joinProblem_.empty()) register_();
    return;
  }
  // One ride per call: with levels 2 and 5 waiting, 2 goes now and 5 on a later frame, after the
  // answer.
  for (int level = 1; level <= kLevelCount; ++level) {
    if (const std::optional<int32_t> stamp = storedInt(store, keys::worldOutbox(sceneOf(level)))) {
      sendRide(level, *stamp);
      return;
    }
  }
}

void WorldRides::register_() {
  const nlohmann::json body = {{"name", engine().store().getText(keys::kWorldName)}};
  inFlight_ = true;
  link->send({"POST", "/v1/players", body.dump(), ""},
             [this](const WorldAnswer& answer) { answerJoin(capped(answer)); });
}

void WorldRides::answerJoin(const WorldAnswer& answer) {
  inFlight_ = false;
  if (answer.status == 201) {
    const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    // contains() is tested before each [] because body is const, and reading a missing key of a
    // const object is undefined.
    const bool good = body.is_object() && body.contains("token") && body["token"].is_string() &&
                      body["token"].get<std::string>().size() == 64 && body.contains("id") &&
                      body["id"].is_number_integer();
    if (!good) {
      failed(answer, "joining: the server's answer is not one");
      return;
    }
    Store& store = engine().store();
    store.batch([&] {
      store.setText(keys::kWorldToken, body["token"].get<std::string>());
      store.setInt(keys::kWorldPlayer, body["id"].get<int32_t>());
    });
    engine().log().info("world: joined as player " + std::to_string(body["id"].get<int32_t>()));
    // Ends the series of failures: the next one starts again at kFirstPauseSeconds.
    pauseSeconds_ = 0.0f;
    return;
  }
  // No pause is set here; the non-empty joinProblem_ is what stops sendNext().
  if (answer.status == 400 || answer.status == 409) {
    // The name is the player's to change; nothing is tried again until they do.
    joinProblem_ = answer.status == 409 ? "That name is taken" : "That name cannot be used";
    const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    if (answer.status == 400 && body.is_object() && body.value("code", "") == "bad_name" &&
        body.contains("message") && body["message"].is_string())
      joinProblem_ += ": " + excerpt(body["message"].get<std::string>(), 80);
    engine().log().warning("world: joining refused: " + errorText(answer));
    return;
  }
  failed(answer, "joining");
}

void WorldRides::sendRide(int level, int32_t stamp) {
  const std::filesystem::path file = replayFolder / (sceneOf(level) + ".json");
  const std::string box = keys::worldOutbox(sceneOf(level));
  // The kept ride, through the capped reader; none (a kill before it was written, a
  // damaged file) leaves nothing to send.
  const InputFile ride = readInputFile(file, kMaxWorldAnswerBytes);
  if (replayFolder.empty() || !ride.ok()) {
    engine().log().warning("world: level " + std::to_string(level) + "'s best ride not sent: " +
                           (replayFolder.empty() ? "no rides are kept" : ride.error));
    // Left in place, this entry would be found again on the next frame and hold up the levels
    // after it. inFlight_ is still false, so the next frame can move on.
    engine().store().deleteKey(box);
    return;
  }
  // The stamp travels with the callback so that answerRide() can tell the ride sent from one
  // entered later.
  inFlight_ = true;
  link->send({"POST", "/v1/rides", ride.text, engine().store().getText(keys::kWorldToken)},
             [this, level, stamp](const WorldAnswer& answer) {
               answerRide(level, stamp, capped(answer));
             });
}

void WorldRides::answerRide(int level, int32_t stamp, const WorldAnswer& answer) {
  inFlight_ = false;
  Store& store = engine().store();
  const std::string scene = sceneOf(level);
  // Clears the outbox only for the ride sent: a newer best that came meanwhile stays.
  const auto clearSent = [&] {
    // If stamp 7 was sent and the outbox now holds 9, the entry stays and is sent later.
    store.batch([&] {
      if (storedInt(store, keys::worldOutbox(scene)) == stamp)
        store.deleteKey(keys::worldOutbox(scene));
    });
  };
  if (answer.status == 201) {
    const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    // The rank is read as int64_t first, so one too large for int is refused before the narrower
    // read below.
    if (!body.is_object() || !body.contains("rank") || !body["rank"].is_number_integer() ||
        body["rank"].get<int64_t>() < 1 || body["rank"].get<int64_t>() > 100'000'000) {
      failed(answer, "level " + std::to_string(level) + "'s ride: the server's answer is not one");
      return;
    }
    const int rank = body["rank"].get<int>();
    store.batch([&] {
      store.setInt(keys::worldRank(scene), rank);
      if (storedInt(store, keys::worldOutbox(scene)) == stamp)
        store.deleteKey(keys::worldOutbox(scene));
    });
    rankThisRun_[level] = rank;
    // WorldTables compares this count with the one at its last try; a rise makes the level's
    // tables due again.
    ++rankedCount_[level];
    pauseSeconds_ = 0.0f;
    engine().log().info("world: level " + std::to_string(level) + " ride ranked " +
                        std::to_string(rank));
    return;
  }
  if (answer.status == 401) {
    // The server no longer knows the token: join again, keep the ride.
    store.deleteKey(keys::kWorldToken);
    // Only the token goes: joined() stays true, so sendNext() registers again under the stored
    // name and then sends the ride from its untouched outbox.
    engine().log().warning("world: the server does not know this player; joining again");
    return;
  }
  if (answer.status == 409) {
    // The server has this ride already (a send whose answer was lost): sent once. Its
    // answer names the rank the ride has, when it says one.
    engine().log().info("world: level " + std::to_string(level) +
                        "'s ride is known to the server already: " + errorText(answer));
    const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    if (body.is_object() && body.contains("rank") && body["rank"].is_number_integer() &&
        body["rank"].get<int64_t>() >= 1 && body["rank"].get<int64_t>() <= 100'000'000) {
      const int rank = body["rank"].get<int>();
      store.setInt(keys::worldRank(scene), rank);
      rankThisRun_[level] = rank;
      ++rankedCount_[level];
    }
    clearSent();
    return;
  }
  // These statuses are final for this file. Others not handled above, 0 among them, reach failed()
  // and leave the outbox for another try.
  if (answer.status == 400 || answer.status == 413 || answer.status == 422) {
    // A verdict: sending the same file again would get the same one.
    engine().log().warning("world: level " + std::to_string(level) +
                           "'s ride refused: " + errorText(answer));
    clearSent();
    return;
  }
  failed(answer, "level " + std::to_string(level) + "'s ride");
}

// Successive failures pause 2, 4, 8 and so on to 256 s, then 300 instead of 512. With a pause of 4
// s and a Retry-After of 10 the wait is 10 s, yet the next pause is 8: the server's figure is not
// carried into pauseSeconds_.
void WorldRides::failed(const WorldAnswer& answer, const std::string& what) {
  pauseSeconds_ = pauseSeconds_ <= 0.0f ? kFirstPauseSeconds
                                        : std::min(kLongestPauseSeconds, pauseSeconds_ * 2.0f);
  // The server's Retry-After is honoured, up to the longest pause.
  waitSeconds_ = std::min(kLongestPauseSeconds,
                          std::max(pauseSeconds_, static_cast<float>(answer.retryAfterSeconds)));
  engine().log().warning("world: " + what + " not sent (" + errorText(answer) + "); again in " +
                         std::to_string(static_cast<int>(waitSeconds_)) + " s");
}

}  // namespace rl
