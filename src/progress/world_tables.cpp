/*
 * Fetches, checks and keeps the world's best times for each level and bike. want() queues a table
 * when it is due, onFrame() sends one queued request at a time, and answerTop() may add a second
 * request for the rows around the player. Each fetch ends in keep(), which writes the store and
 * cache_, or in refused(), which leaves an older table in use. The reading methods go through
 * loaded(), which fills cache_ from the store on first use. version_ rises whenever a table is
 * queued, kept or refused.
 */
#include "progress/world_tables.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/input_file.h"
#include "platform/json_depth.h"
#include "platform/store.h"
#include "platform/world_link.h"
#include "progress/levels.h"
#include "progress/store_keys.h"
#include "progress/world_rides.h"

namespace rl {

namespace {

using json = nlohmann::json;

// Also small enough for the int that a row's rank is read into.
constexpr int64_t kMostRank = 100'000'000;
constexpr double kLongestRideSeconds = 600.0;  // the server takes nothing longer
constexpr size_t kLongestName = 96;            // 24 characters of up to 4 bytes
constexpr size_t kLongestDate = 40;

// One answer of GET /v1/levels/{n}/times, checked.
struct Answer {
  int64_t total = 0;
  std::vector<WorldRow> rows;
  bool hasPlayer = false;  // asked with `around`: `player` is their row or null
  std::optional<WorldRow> player;
};

// The type is tested before the value is read. An unsigned number above INT64_MAX reads as
// negative, and the callers' lower bounds are 0 or 1, so it is refused.
bool wholeIn(const json& v, int64_t low, int64_t high) {
  return v.is_number_integer() && v.get<int64_t>() >= low && v.get<int64_t>() <= high;
}

bool plainText(const json& v, size_t longest) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.empty() || s.size() > longest) return false;
  // Bytes are taken as unsigned so that UTF-8 bytes from 0x80 up pass; as signed chars they could
  // be negative and fall under 0x20.
  for (const unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// Returns a row only when each field passes, and otherwise names the first bad one in `why`. Both
// server answers and kept tables come through here, so the two obey the same rules.
std::optional<WorldRow> checkRow(const json& r, std::string* why) {
  const auto bad = [&](const char* field) {
    *why = std::string("a row's \"") + field + "\" is missing or not one";
    return std::nullopt;
  };
  if (!r.is_object()) {
    *why = "a row is not an object";
    return std::nullopt;
  }
  WorldRow row;
  if (!r.contains("rank") || !wholeIn(r["rank"], 1, kMostRank)) return bad("rank");
  if (!r.contains("player") || !plainText(r["player"], kLongestName)) return bad("player");
  if (!r.contains("playerId") || !wholeIn(r["playerId"], 1, INT64_MAX)) return bad("playerId");
  if (!r.contains("time") || !r["time"].is_number() || !(r["time"].get<double>() > 0.0) ||
      r["time"].get<double>() > kLongestRideSeconds)
    return bad("time");
  if (!r.contains("medal") || !r["medal"].is_string()) return bad("medal");
  const std::string medal = r["medal"].get<std::string>();
  if (medal != "none" && medal != "bronze" && medal != "silver" && medal != "gold")
    return bad("medal");
  if (!r.contains("date") || !plainText(r["date"], kLongestDate)) return bad("date");
  if (!r.contains("ride") || !wholeIn(r["ride"], 1, INT64_MAX)) return bad("ride");
  row.rank = r["rank"].get<int>();
  row.player = r["player"].get<std::string>();
  row.playerId = r["playerId"].get<int64_t>();
  // Times are held as whole hundredths, rounded to the nearest: 61.237 s becomes 6124. The 600 s
  // limit above keeps the result at 60000 or less.
  row.hundredths = static_cast<int32_t>(std::lround(r["time"].get<double>() * 100.0));
  row.medal = medal;
  row.date = r["date"].get<std::string>();
  row.ride = r["ride"].get<int64_t>();
  return row;
}

// Checks an answer against what was asked for and stops at the first mismatch. With `around` the
// rows may start at any rank, but the body must have a "player", which may be null.
std::optional<Answer> checkAnswer(const json& body, int level, int bike, size_t limit, bool around,
                                  std::string* why) {
  const auto bad = [&](const std::string& what) {
    *why = what;
    return std::nullopt;
  };
  if (!body.is_object()) return bad("not a JSON object");
  if (!body.contains("level") || body["level"] != level)
    return bad("\"level\" is not " + std::to_string(level));
  if (!body.contains("bike") || body["bike"] != bike)
    return bad("\"bike\" is not " + std::to_string(bike));
  if (!body.contains("total") || !wholeIn(body["total"], 0, kMostRank))
    return bad("\"total\" is missing or not a count");
  if (!body.contains("times") || !body["times"].is_array())
    return bad("\"times\" is missing or not a list");
  // Refused before any row is read, so the loop below handles at most `limit` rows.
  if (body["times"].size() > limit) return bad("more rows than asked for");
  Answer a;
  a.total = body["total"].get<int64_t>();
  for (const json& r : body["times"]) {
    std::optional<WorldRow> row = checkRow(r, why);
    if (!row) return std::nullopt;
    // Ranks must rise strictly but may skip: 1, 2, 4 passes and 1, 2, 2 does not.
    if (!a.rows.empty() && row->rank <= a.rows.back().rank) return bad("rows out of order");
    a.rows.push_back(std::move(*row));
  }
  if (static_cast<int64_t>(a.rows.size()) > a.total) return bad("more rows than \"total\"");
  if (!around && !a.rows.empty() && a.rows.front().rank != 1)
    return bad("the top row is not rank 1");
  if (around) {
    if (!body.contains("player")) return bad("\"player\" is missing");
    // hasPlayer with an empty player records that the server was asked and gave null; answerJson()
    // keeps that difference.
    a.hasPlayer = true;
    if (!body["player"].is_null()) {
      a.player = checkRow(body["player"], why);
      if (!a.player) return std::nullopt;
    }
  }
  return a;
}

json rowJson(const WorldRow& r) {
  // Written back in seconds: 6124 becomes 61.24, which checkRow() rounds to 6124 again when the
  // kept table is loaded.
  return {{"rank", r.rank},         {"player", r.player},
          {"playerId", r.playerId}, {"time", static_cast<double>(r.hundredths) / 100.0},
          {"medal", r.medal},       {"date", r.date},
          {"ride", r.ride}};
}

// An answer as it is kept: the checked fields only.
json answerJson(int level, int bike, const Answer& a) {
  json rows = json::array();
  for (const WorldRow& r : a.rows) rows.push_back(rowJson(r));
  json out{{"level", level}, {"bike", bike}, {"total", a.total}, {"times", std::move(rows)}};
  // An explicit null is needed here, because checkAnswer() refuses a kept `around` answer without
  // "player".
  if (a.hasPlayer) out["player"] = a.player ? rowJson(*a.player) : json(nullptr);
  return out;
}

// The player's own row: the one `around` gave, or theirs among the top rows.
WorldTable assemble(int level, int bike, const Answer& top, const std::optional<Answer>& around,
                    std::optional<int64_t> me, int64_t fetchedAt) {
  WorldTable t;
  t.level = level;
  t.bike = bike;
  t.total = top.total;
  t.top = top.rows;
  t.fetchedAt = fetchedAt;
  // Without a player id no top row is marked as theirs.
  if (me) {
    for (const WorldRow& r : top.rows) {
      if (r.playerId == *me) t.mine = r;
    }
  }
  // Asked `around` a player with no ride there, the server gives the top rows again.
  if (around && !t.mine && around->player) {
    // Reached only when the player is not among the top rows, so `around` stays empty for a player
    // already on show there.
    t.around = around->rows;
    t.mine = around->player;
  }
  return t;
}

// The table of a good fetch and the store's text of it.
std::pair<WorldTable, std::string> fetched(int level, int bike, const Answer& top,
                                           const std::optional<Answer>& around,
                                           std::optional<int64_t> me, int64_t at) {
  // The raw parts are kept, not the assembled table: loaded() runs assemble() again and so picks
  // the player's row by the id stored at that time.
  json kept{{"fetched", at}, {"top", answerJson(level, bike, top)}};
  if (around) kept["around"] = answerJson(level, bike, *around);
  return {assemble(level, bike, top, around, me, at), kept.dump()};
}

std::string bikeMember(int bike) {
  return "bike" + std::to_string(bike);
}

std::string tableName(int level, int bike) {
  return "level " + std::to_string(level) + "'s table on bike " + std::to_string(bike);
}

// Level 3, bike 2 and limit 10 give "/v1/levels/3/times?bike=2&limit=10".
std::string timesPath(int level, int bike, int limit) {
  return "/v1/levels/" + std::to_string(level) + "/times?bike=" + std::to_string(bike) +
         "&limit=" + std::to_string(limit);
}

}  // namespace

// Divisions round down: 7199 s is "1 h ago". Hours run to just under 48, so the first day count is
// 2 and no singular is needed.
std::string WorldTables::ageText(int64_t seconds) {
  if (seconds < 60) return "Seen just now";
  if (seconds < 3600) return "Seen " + std::to_string(seconds / 60) + " min ago";
  if (seconds < int64_t{48} * 3600) return "Seen " + std::to_string(seconds / 3600) + " h ago";
  return "Seen " + std::to_string(seconds / 86400) + " days ago";
}

int64_t WorldTables::now() const {
  // A clock that is set replaces the system's for each age and retry time here.
  if (clock) return clock();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Looks for WorldRides on the same object; without one the count is 0 and no ranking makes a table
// due.
int WorldTables::rankings(int level) const {
  const WorldRides* rides = object().get<WorldRides>();
  return rides ? rides->rankings(level) : 0;
}

std::optional<int64_t> WorldTables::player() const {
  const Store& store = engine().store();
  // The id counts only while the join flag is 1, so one left in the store after a no is not used.
  if (storedInt(store, keys::kWorldJoin) != 1) return std::nullopt;
  const std::optional<int32_t> id = storedInt(store, keys::kWorldPlayer);
  if (!id || *id < 1) return std::nullopt;
  return *id;
}

bool WorldTables::due(const Key& key) const {
  const int64_t t = now();
  // After a request without an answer all tables wait, even those with a newly ranked ride.
  if (offlineUntil_ && t < *offlineUntil_) return false;
  const int ranked = rankings(key.first);
  const auto tried = tries_.find(key);
  // An entry can exist without lastTry: refused() makes one for a queued table it drops. A table
  // that was sent and failed does have it, and waits kRefreshSeconds like a good one.
  if (tried != tries_.end() && tried->second.lastTry) {
    return ranked != tried->second.rankingsAtTry || t - *tried->second.lastTry >= kRefreshSeconds;
  }
  // Not tried this run: a kept table young enough will do, unless a ride was ranked.
  const WorldTable* kept = loaded(key);
  // A fetch time in the future means the clock was set back; without the last test the table would
  // look young until the clock caught up.
  return ranked > 0 || !kept || t - kept->fetchedAt >= kRefreshSeconds || t < kept->fetchedAt;
}

// Can be called repeatedly for the same table: one that is in flight, queued or not yet due is
// passed over.
void WorldTables::want(int level, int bike) {
  if (!link || level < 1 || level > kLevelCount || bike < 1 || bike > 3) return;
  // Nothing goes to the server before the player's yes, not even a question.
  if (storedInt(engine().store(), keys::kWorldJoin) != 1) return;
  const Key key{level, bike};
  if (flying_ == key) return;
  for (const Key& k : queue_) {
    if (k == key) return;
  }
  if (!due(key)) return;
  queue_.push_back(key);
  ++version_;
}

void WorldTables::onFrame() {
  if (!link) return;
  link->advance();
  if (!inFlight_ && !queue_.empty()) sendNext();
}

void WorldTables::sendNext() {
  const Key key = queue_.front();
  queue_.pop_front();
  // Time and ranking count are taken when sending, not when answered, so a ride ranked while the
  // request is out makes the table due again.
  tries_[key] = {now(), rankings(key.first), false};
  inFlight_ = true;
  // Names the table on its way, so that want() does not queue it twice and waiting() can report
  // it.
  flying_ = key;
  link->send({"GET", timesPath(key.first, key.second, kTopRows), "", ""},
             [this, key](const WorldAnswer& answer) { answerTop(key, answer); });
}

namespace {

// The answer's body as a checked table answer; none and `why` when it is not one.
std::optional<Answer> readAnswer(const WorldAnswer& answer, int level, int bike, size_t limit,
                                 bool around, std::string* why) {
  if (answer.status != 200) {
    *why = answer.status == 0 ? (answer.error.empty() ? "no answer" : answer.error)
                              : "status " + std::to_string(answer.status);
    return std::nullopt;
  }
  if (answer.body.size() > WorldTables::kMaxAnswerBytes) {
    *why = "an answer of " + std::to_string(answer.body.size()) + " bytes";
    return std::nullopt;
  }
  // A table's body is three deep: the object, its "times" list and a row. Depth is measured on the
  // text, before the parser builds anything from it.
  if (jsonNestingDepth(answer.body, 4) > 3) {
    *why = "nested deeper than a table";
    return std::nullopt;
  }
  const json body = json::parse(answer.body, nullptr, false);
  if (body.is_discarded()) {
    *why = "not JSON: " + excerpt(answer.body, 80);
    return std::nullopt;
  }
  return checkAnswer(body, level, bike, limit, around, why);
}

}  // namespace

void WorldTables::answerTop(Key key, const WorldAnswer& answer) {
  std::string why;
  const std::optional<Answer> top =
      readAnswer(answer, key.first, key.second, kTopRows, false, &why);
  if (!top) {
    refused(key, answer, why);
    return;
  }
  const std::optional<int64_t> me = player();
  // Built only to see whether the player is among the top rows, so its fetch time of 0 is never
  // kept.
  const WorldTable table = assemble(key.first, key.second, *top, std::nullopt, me, 0);
  // A joined player below the top rows: their neighbours too, before anything is kept.
  if (me && !table.mine && top->total > static_cast<int64_t>(top->rows.size())) {
    // With 250 riders and the player not in the top rows, their row must be further down. When the
    // total equals the rows received, the player has none and no second request is made.
    const std::string path =
        timesPath(key.first, key.second, kAroundRows) + "&around=" + std::to_string(*me);
    // inFlight_ and flying_ stay set across both requests, so no other table starts in between.
    // The top rows are copied into the callback because the local `top` is gone when the answer
    // comes.
    link->send({"GET", path, "", ""}, [this, key, top = *top](const WorldAnswer& next) {
      std::string whyNot;
      const std::optional<Answer> around =
          readAnswer(next, key.first, key.second, kAroundRows, true, &whyNot);
      if (!around) {
        // A failed second request discards the top rows too; the older table, if there is one,
        // stays.
        refused(key, next, whyNot);
        return;
      }
      auto [withNeighbours, keptText] =
          fetched(key.first, key.second, top, around, player(), now());
      keep(key, std::move(withNeighbours), keptText);
    });
    return;
  }
  auto [kept, text] = fetched(key.first, key.second, *top, std::nullopt, me, now());
  keep(key, std::move(kept), text);
}

// Ends a good fetch. The store holds one object per level with a member per bike, so it is read,
// changed in one member and written back whole.
void WorldTables::keep(const Key& key, WorldTable table, const std::string& kept) {
  inFlight_ = false;
  flying_.reset();
  // The level's other bikes stay as they are; a damaged value is replaced.
  Store& store = engine().store();
  const std::string name = keys::worldTable("level" + std::to_string(key.first));
  json all = json::parse(store.getText(name), nullptr, false);
  if (!all.is_object()) all = json::object();
  // This parse may throw on bad text, but `kept` comes from dump() in fetched().
  all[bikeMember(key.second)] = json::parse(kept);
  store.setText(name, all.dump());
  engine().log().info("world: " + tableName(key.first, key.second) + " kept (" +
                      std::to_string(table.total) + " riders)");
  cache_[key] = std::move(table);
  tries_[key].failed = false;
  ++version_;
}

// Ends a failed fetch without touching cache_ or the store. A status from the server fails this
// table alone and the queue goes on; status 0 empties the queue.
void WorldTables::refused(const Key& key, const WorldAnswer& answer, const std::string& why) {
  inFlight_ = false;
  flying_.reset();
  tries_[key].failed = true;
  ++version_;
  if (answer.status == 0) {
    // The server does not answer: nothing more is asked for a while.
    offlineUntil_ = now() + kRefreshSeconds;
    // Marked as failed but given no lastTry, so the dropped tables are not held back as if they
    // had been sent.
    for (const Key& dropped : queue_) tries_[dropped].failed = true;
    queue_.clear();
  }
  engine().log().warning("world: " + tableName(key.first, key.second) +
                         " not kept: " + excerpt(why, 160));
}

// Parses the stored text once per key. An empty result is cached too, so a damaged table is logged
// once and not on each call; keep() later replaces it. The pointer returned points into cache_.
const WorldTable* WorldTables::loaded(const Key& key) const {
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    std::optional<WorldTable> table;
    const std::string name = keys::worldTable("level" + std::to_string(key.first));
    const std::string text = engine().store().getText(name);
    // A kept table is five deep: the level's object, the bike, "top", "times" and a row. Empty
    // text becomes a null value and gets no damage warning.
    const json all =
        text.empty() || jsonNestingDepth(text, 6) > 5 ? json() : json::parse(text, nullptr, false);
    const std::string member = bikeMember(key.second);
    if (!text.empty() && !all.is_object())
      engine().log().warning("world: the kept " + name +
                             " is damaged (not a JSON object); not used");
    if (all.is_object() && all.contains(member)) {
      std::string why;
      const json& kept = all[member];
      std::optional<Answer> top, around;
      // The tests run in order and the first failure sets `why`, which leaves `table` empty. One
      // damaged part rejects the bike's whole table, but not the other bikes'.
      if (!kept.is_object() || !kept.contains("fetched") || !kept["fetched"].is_number_integer()) {
        why = "no \"fetched\" time";
      } else if (!kept.contains("top") ||
                 !(top = checkAnswer(kept["top"], key.first, key.second, kTopRows, false, &why))) {
        why = "its top rows: " + why;
      } else if (kept.contains("around") &&
                 !(around = checkAnswer(kept["around"], key.first, key.second, kAroundRows, true,
                                        &why))) {
        why = "its rows around the player: " + why;
      } else {
        table =
            assemble(key.first, key.second, *top, around, player(), kept["fetched"].get<int64_t>());
      }
      if (!table)
        engine().log().warning("world: the kept " + name + " " + member + " is damaged (" + why +
                               "); not used");
    }
    it = cache_.emplace(key, std::move(table)).first;
  }
  return it->second ? &*it->second : nullptr;
}

const WorldTable* WorldTables::table(int level, int bike) const {
  return loaded({level, bike});
}

std::optional<WorldRecord> WorldTables::record(int level, int bike) const {
  const WorldTable* t = table(level, bike);
  if (!t || t->top.empty()) return std::nullopt;
  // The first top row is the record, since checkAnswer() demands rank 1 there.
  const WorldRow& best = t->top.front();
  return WorldRecord{best.hundredths, best.player, best.ride};
}

std::optional<int> WorldTables::playerRank(int level, int bike) const {
  const WorldTable* t = table(level, bike);
  // The id is compared again because a cached table may have been assembled for a player who has
  // since left or joined anew.
  if (!t || !t->mine || !player() || t->mine->playerId != *player()) return std::nullopt;
  return t->mine->rank;
}

std::optional<int64_t> WorldTables::ageSeconds(int level, int bike) const {
  const WorldTable* t = table(level, bike);
  if (!t) return std::nullopt;
  // Held at 0 when the clock was set back behind the fetch time.
  return std::max<int64_t>(0, now() - t->fetchedAt);
}

// Tells of the latest try only: sendNext() clears the mark when a new request goes out, and a
// table not tried this run has not failed.
bool WorldTables::failed(int level, int bike) const {
  const auto it = tries_.find({level, bike});
  return it != tries_.end() && it->second.failed;
}

bool WorldTables::waiting(int level, int bike) const {
  const Key key{level, bike};
  // flying_ covers both requests of a fetch, so this stays true until keep() or refused().
  if (flying_ == key) return true;
  for (const Key& k : queue_) {
    if (k == key) return true;
  }
  return false;
}

}  // namespace rl
