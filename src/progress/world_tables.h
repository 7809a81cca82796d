// The world tables as the game sees them: each level's table on each bike, fetched
// from the ride server (GET /v1/levels/{n}/times, docs/server.md) and kept in the
// store (store_keys.h: worldTablelevelNbikeB) with the time it was fetched, so it can
// be shown, with its age, while the server does not answer.
//
// It lives beside WorldRides on the object kept across scene loads, only when a
// server is set: with none there is no WorldTables and no request, and none is made
// before the player has said yes to taking part (worldJoin 1). Nothing is fetched
// on its own: a screen that shows a table asks for it (want()), and a table is asked
// of the server at most once in kRefreshSeconds per level and bike, unless a ride of
// that level was ranked since (WorldRides::rankings()). Requests go one at a time: the
// top rows, then, for a joined player who is not among them, the rows around them. An
// answer is checked whole (JSON, each field and its type, sizes) before anything is
// kept; a bad one is a line on the log and changes nothing cached. A request that gets
// no answer drops the rest of the queue until kRefreshSeconds have passed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/object.h"

namespace rl {

class WorldLink;
struct WorldAnswer;

// One row of a table as the server gives it.
struct WorldRow {
  int rank = 0;            // 1 = the record
  std::string player;      // the display name
  int64_t playerId = 0;    // the player's id on the server
  int32_t hundredths = 0;  // the ride's time, hundredths of a second
  std::string medal;       // "none", "bronze", "silver" or "gold"
  std::string date;        // when it was ridden, ISO 8601 UTC
  int64_t ride = 0;        // the ride's id: GET /v1/rides/{id} is its replay
  bool operator==(const WorldRow&) const = default;
};

// A level's table on a bike, as last fetched.
struct WorldTable {
  int level = 0;
  int bike = 0;
  int64_t total = 0;             // riders in the table
  std::vector<WorldRow> top;     // fastest first, at most kTopRows
  std::vector<WorldRow> around;  // the player's neighbours (their own row among them);
                                 // empty when they are in the top rows or have no ride
  std::optional<WorldRow> mine;  // the player's own row; none: no ride of theirs there
  int64_t fetchedAt = 0;         // seconds since 1970, by WorldTables::clock
};

// The best ride of a level on a bike.
struct WorldRecord {
  int32_t hundredths = 0;
  std::string player;
  int64_t ride = 0;  // the ride's id, for its replay
};

class WorldTables : public Component {
 public:
  std::shared_ptr<WorldLink> link;  // set by the program; never null once started
  // Seconds since 1970; empty: the wall clock. Tests set their own.
  std::function<int64_t()> clock;

  static constexpr int kTopRows = 10;
  static constexpr int kAroundRows = 5;  // two above the player, two below
  static constexpr int64_t kRefreshSeconds = 180;
  static constexpr size_t kMaxAnswerBytes = size_t{64} * 1024;  // ten rows are about 1.5 KiB

  // A screen shows `level`'s table on `bike`: fetches it unless that was done (or
  // tried) in the last kRefreshSeconds, or it is already on its way.
  void want(int level, int bike);

  // The table as last fetched (this run or before); none when none was ever kept.
  const WorldTable* table(int level, int bike) const;
  std::optional<WorldRecord> record(int level, int bike) const;
  // The player's world rank there; none when they are not joined or have no ride there.
  std::optional<int> playerRank(int level, int bike) const;
  // Seconds since the kept table was fetched; none without one.
  std::optional<int64_t> ageSeconds(int level, int bike) const;
  // The last request for it this run got no good answer.
  bool failed(int level, int bike) const;
  // Asked for and not answered yet.
  bool waiting(int level, int bike) const;
  // Counts every change of what the read API gives (an answer kept, a request failed),
  // so a screen redraws its lines only when this moves.
  int version() const { return version_; }
  // No request in flight or queued. For scripted runs and tests.
  bool settled() const { return !inFlight_ && queue_.empty(); }

  // The player's id on the server when they have joined; none otherwise.
  std::optional<int64_t> player() const;

  // "Seen 3 h ago" for an age in seconds.
  static std::string ageText(int64_t seconds);

 protected:
  void onFrame() override;

 private:
  using Key = std::pair<int, int>;  // level, bike
  struct Tries {
    std::optional<int64_t> lastTry;  // by clock
    int rankingsAtTry = 0;           // WorldRides::rankings() then
    bool failed = false;
  };
  int64_t now() const;
  int rankings(int level) const;
  bool due(const Key& key) const;
  void sendNext();
  void answerTop(Key key, const WorldAnswer& answer);
  // A good fetch: the table, and the store's text of it.
  void keep(const Key& key, WorldTable table, const std::string& kept);
  void refused(const Key& key, const WorldAnswer& answer, const std::string& why);
  const WorldTable* loaded(const Key& key) const;

  std::deque<Key> queue_;
  bool inFlight_ = false;
  std::optional<Key> flying_;
  std::optional<int64_t> offlineUntil_;
  std::map<Key, Tries> tries_;
  // The kept tables read from the store, once each; nullopt: none or a damaged one.
  mutable std::map<Key, std::optional<WorldTable>> cache_;
  int version_ = 0;
};

}  // namespace rl
