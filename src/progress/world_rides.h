// Riding against the world: the game's side of the ride server (docs/server.md).
// One WorldRides lives for the whole run, on an object kept across scene loads, and
// only when a server is set: with none the program makes neither it nor a link, and
// the game makes no request.
//
// It joins (POST /v1/players with the name the player gave, once they said yes),
// keeps the token in the store, and sends each level's kept best ride from the outbox
// (store_keys.h: worldOutboxlevelN, written in the batch of the best score) when the
// server answers: one request at a time, again after a pause that doubles from 2 s to
// 5 minutes (or the server's Retry-After, capped the same) while it does not. A ride
// leaves the outbox once the server has given its verdict on it or says it has it
// already (409); a newer best that came meanwhile stays. A bad answer (not JSON,
// fields missing, over kMaxWorldAnswerBytes) is a line on the log and changes nothing.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/object.h"
#include "progress/levels.h"

namespace rl {

class WorldLink;
struct WorldAnswer;

class WorldRides : public Component {
 public:
  std::shared_ptr<WorldLink> link;     // set by the program; never null once started
  std::filesystem::path replayFolder;  // the kept rides: <folder>/levelN.json

  static constexpr float kFirstPauseSeconds = 2.0f;  // after a failed request
  static constexpr float kLongestPauseSeconds = 300.0f;

  // The player's yes, with the name to join under (2 to 24 characters: the server
  // checks it), or no. Both are kept in the store.
  void join(const std::string& displayName);
  void decline();
  // Whether the player has been asked (yes or no is stored).
  bool asked() const;
  bool joined() const;
  // What the win panel says of `level`'s new best: "World rank 3" once the server has
  // ranked it this run, "Sent when online" while it waits in the outbox; empty when
  // there is nothing to say.
  std::string statusLine(int level) const;
  // The same for the level of the scene "levelN"; empty for any other scene.
  std::string statusLineOfScene(const std::string& sceneName) const;
  // How many rides of `level` the server has ranked this run (a new best), so the
  // level's tables are fetched again.
  int rankings(int level) const {
    return level >= 1 && level <= kLevelCount ? rankedCount_[level] : 0;
  }
  // Why joining failed ("That name is taken"), empty when it did not.
  const std::string& joinProblem() const { return joinProblem_; }
  bool busy() const { return inFlight_; }
  // Nothing more will happen until something changes: no request in flight, and
  // either everything sent (joined, outbox empty) or a pause after a failure, or a
  // name the server refused. For scripted runs and tests.
  bool settled() const;

 protected:
  void onFrame() override;

 private:
  void sendNext();
  void register_();
  void sendRide(int level, int32_t stamp);
  void answerJoin(const WorldAnswer& answer);
  void answerRide(int level, int32_t stamp, const WorldAnswer& answer);
  void failed(const WorldAnswer& answer, const std::string& what);

  bool inFlight_ = false;
  float waitSeconds_ = 0.0f;   // until the next request may go
  float pauseSeconds_ = 0.0f;  // the pause after the next failure
  std::string joinProblem_;
  std::array<std::optional<int>, kLevelCount + 1> rankThisRun_{};
  std::array<int, kLevelCount + 1> rankedCount_{};
};

}  // namespace rl
