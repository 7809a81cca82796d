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

class Store;
class WorldLink;
struct WorldAnswer;

// Forgets this player's part in the world tables in one store batch: the token, the
// player's id, the ranks, the outbox and the kept tables (their rows among them) go and
// worldJoin becomes 0. The name and the
// server's address stay (the name is theirs to join with again; the address is not
// theirs at all).
void forgetWorldPlayer(Store& store);

class WorldRides : public Component {
 public:
  std::shared_ptr<WorldLink> link;     // set by the program; never null once started
  std::filesystem::path replayFolder;  // the kept rides: <folder>/levelN.json
  std::string server;                  // the server's address, stored with the yes

  static constexpr float kFirstPauseSeconds = 2.0f;  // after a failed request
  static constexpr float kLongestPauseSeconds = 300.0f;

  // The player's yes, with the name to join under (2 to 24 characters: the server
  // checks it), or no. Both are kept in the store, the yes with the server's address.
  void join(const std::string& displayName);
  void decline();
  // Whether the player has been asked (yes or no is stored).
  bool asked() const;
  bool joined() const;
  // Whether the server has taken the player in (a token is stored).
  bool registered() const;
  // Whether the joining page should come up by itself: not asked yet, and not offered
  // yet this run. The call that says yes counts as the offer.
  bool offerJoining();
  // The last request got no answer (or not a good one): the next waits for a pause.
  bool offline() const { return pauseSeconds_ > 0.0f; }

  // Leaving (DELETE /v1/players/me), once the request in flight is answered; nothing
  // else is sent meanwhile. A removal by the server (200), or a server that no longer
  // knows the token (401), forgets the player here (forgetWorldPlayer); anything else
  // changes nothing. With no token there is nothing on the server: forgotten at once.
  void leave();
  bool leaving() const { return leaveWanted_ || leaveInFlight_; }
  // What the last leave came to, for the settings page; empty before one.
  const std::string& leaveLine() const { return leaveLine_; }
  // What the win panel says of `level`'s new best: "World rank 3" once the server has
  // ranked it this run, "Sent when online" while it waits in the outbox; empty when
  // there is nothing to say.
  std::string statusLine(int level) const;
  // The same for the level of the scene "levelN"; empty for any other scene.
  std::string statusLineOfScene(const std::string& sceneName) const;
  // N for the scene "levelN" (1 .. kLevelCount); 0 for any other scene.
  static int levelOfScene(const std::string& sceneName);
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
  void sendLeave();
  void answerLeave(const WorldAnswer& answer);

  bool inFlight_ = false;
  float waitSeconds_ = 0.0f;   // until the next request may go
  float pauseSeconds_ = 0.0f;  // the pause after the next failure
  std::string joinProblem_;
  bool offered_ = false;
  bool leaveWanted_ = false;
  bool leaveInFlight_ = false;
  std::string leaveLine_;
  std::array<std::optional<int>, kLevelCount + 1> rankThisRun_{};
  std::array<int, kLevelCount + 1> rankedCount_{};
};

}  // namespace rl
