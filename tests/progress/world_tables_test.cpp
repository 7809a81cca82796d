// The world tables' fetch and cache against a recording link: what is asked and when,
// what is kept, what is refused, and what is shown while the server does not answer.
#include "progress/world_tables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"
#include "platform/world_link.h"
#include "progress/store_keys.h"
#include "progress/world_rides.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

using json = nlohmann::json;

json row(int rank, const std::string& name, int id, double time) {
  return {{"rank", rank},    {"player", name},  {"playerId", id},
          {"time", time},    {"medal", "gold"}, {"date", "2027-01-02T16:00:00Z"},
          {"ride", 100 + id}};
}

// Level 3 on bike 2: `rows` riders, player i (1-based) at rank i, 10 + i seconds.
json answer(int rows, int total, int level = 3, int bike = 2) {
  json times = json::array();
  for (int i = 1; i <= rows; ++i) times.push_back(row(i, "Rider" + std::to_string(i), i, 10.0 + i));
  return {{"level", level}, {"bike", bike}, {"total", total}, {"times", times}};
}

WorldAnswer ok(const json& body) {
  return {200, body.dump(), "", 0};
}

class WorldTablesTest : public ::testing::Test {
 protected:
  WorldTablesTest() : tables(make()) { engine.store().setInt(keys::kWorldJoin, 1); }

  WorldTables& make() {
    SceneObject& holder = engine.createObject("World");
    engine.keepAcrossLoads(holder);
    WorldTables& t = holder.add<WorldTables>();
    t.link = link;
    t.clock = [this] { return clock; };
    return t;
  }
  void frame() { engine.runFrame(0.02f); }
  // Answers the oldest request and lets the answer arrive.
  void reply(const WorldAnswer& a) {
    ASSERT_TRUE(link->answerOldest(a));
    frame();
    frame();
  }
  // Level 3's table on bike 2 as kept; empty when none is.
  std::string kept() {
    const json all = json::parse(engine.store().getText("worldTablelevel3"), nullptr, false);
    return all.is_object() && all.contains("bike2") ? all["bike2"].dump() : "";
  }

  Engine engine;
  std::shared_ptr<RecordingWorldLink> link = std::make_shared<RecordingWorldLink>();
  int64_t clock = 1'800'000'000;
  WorldTables& tables;
};

TEST_F(WorldTablesTest, AGoodAnswerIsKeptAndReadBackWithThePlayersNeighbours) {
  engine.store().setInt(keys::kWorldJoin, 1);
  engine.store().setInt(keys::kWorldPlayer, 14);  // rank 14 of 20: below the top rows
  tables.want(3, 2);
  frame();
  ASSERT_EQ(link->sent().size(), 1u);
  EXPECT_EQ(link->sent()[0].path, "/v1/levels/3/times?bike=2&limit=10");
  EXPECT_TRUE(link->sent()[0].token.empty());  // tables are public: no token goes
  reply(ok(answer(10, 20)));
  // Not in the top rows: the rows around them, and only then anything is kept.
  ASSERT_EQ(link->sent().size(), 2u);
  EXPECT_EQ(link->sent()[1].path, "/v1/levels/3/times?bike=2&limit=5&around=14");
  EXPECT_TRUE(kept().empty());
  json around = answer(0, 20);
  for (int r = 12; r <= 16; ++r)
    around["times"].push_back(row(r, "R" + std::to_string(r), r, 10.0 + r));
  around["player"] = row(14, "Me", 14, 24.0);
  reply(ok(around));

  ASSERT_FALSE(kept().empty());
  EXPECT_EQ(json::parse(kept())["fetched"], clock);
  const auto check = [](const WorldTables& t) {
    const std::optional<WorldRecord> record = t.record(3, 2);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hundredths, 1100);
    EXPECT_EQ(record->player, "Rider1");
    EXPECT_EQ(record->ride, 101);
    EXPECT_EQ(t.playerRank(3, 2), 14);
    ASSERT_NE(t.table(3, 2), nullptr);
    EXPECT_EQ(t.table(3, 2)->top.size(), 10u);
    EXPECT_EQ(t.table(3, 2)->around.size(), 5u);
    EXPECT_EQ(t.table(3, 2)->total, 20);
    EXPECT_FALSE(t.record(3, 1));  // another bike: nothing fetched
  };
  check(tables);
  // A later run reads the same from the store.
  check(make());

  // Without a ride of theirs the server answers `around` with the top rows again: no
  // neighbours and no rank are taken from that.
  clock += WorldTables::kRefreshSeconds;
  tables.want(3, 2);
  frame();
  reply(ok(answer(10, 20)));
  json noRide = answer(5, 20);
  noRide["player"] = nullptr;
  reply(ok(noRide));
  ASSERT_NE(tables.table(3, 2), nullptr);
  EXPECT_TRUE(tables.table(3, 2)->around.empty());
  EXPECT_FALSE(tables.playerRank(3, 2));

  // Asked again within the refresh time: nothing is sent.
  clock += WorldTables::kRefreshSeconds - 1;
  tables.want(3, 2);
  frame();
  EXPECT_EQ(link->sent().size(), 4u);
  clock += 1;
  tables.want(3, 2);
  frame();
  EXPECT_EQ(link->sent().size(), 5u);
}

TEST_F(WorldTablesTest, NothingIsAskedBeforeThePlayerSaysYes) {
  for (const std::optional<int> join : {std::optional<int>(), std::optional<int>(0)}) {
    if (join) {
      engine.store().setInt(keys::kWorldJoin, *join);
    } else {
      engine.store().deleteKey(keys::kWorldJoin);
    }
    tables.want(3, 2);
    frame();
    EXPECT_TRUE(link->sent().empty());
  }
  engine.store().setInt(keys::kWorldJoin, 1);
  tables.want(3, 2);
  frame();
  EXPECT_EQ(link->sent().size(), 1u);
}

TEST_F(WorldTablesTest, ABadAnswerIsALogLineAndChangesNothingKept) {
  tables.want(3, 2);
  frame();
  reply(ok(answer(3, 3)));
  const std::string before = kept();
  ASSERT_FALSE(before.empty());

  json wrongType = answer(3, 3);
  wrongType["times"][1]["rank"] = "2";
  json negativeTime = answer(3, 3);
  negativeTime["times"][2]["time"] = -4.0;
  json outOfOrder = answer(3, 3);
  outOfOrder["times"][2]["rank"] = 1;
  json noRide = answer(3, 3);
  noRide["times"][0].erase("ride");
  const struct {
    const char* name;
    WorldAnswer answer;
  } cases[] = {
      {"not JSON", {200, "{\"level\": 3, \"bike\": 2, \"times\": [", "", 0}},
      {"huge", {200, answer(3, 3).dump() + std::string(WorldTables::kMaxAnswerBytes, ' '), "", 0}},
      {"a rank of the wrong type", ok(wrongType)},
      {"a negative time", ok(negativeTime)},
      {"rows out of order", ok(outOfOrder)},
      {"a row without its ride", ok(noRide)},
      {"another level's table", ok(answer(3, 3, 4, 2))},
      {"more rows than asked for", ok(answer(11, 30))},
      {"a list, not a table", ok(json::array({1, 2}))},
      {"a server error", {500, "{}", "", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock += WorldTables::kRefreshSeconds;
    LogCapture log(engine.log());
    tables.want(3, 2);
    frame();
    const size_t sent = link->sent().size();
    reply(c.answer);
    EXPECT_EQ(link->sent().size(), sent) << "nothing more is asked";
    EXPECT_EQ(kept(), before);
    EXPECT_TRUE(tables.failed(3, 2));
    ASSERT_TRUE(tables.record(3, 2));
    EXPECT_EQ(tables.record(3, 2)->player, "Rider1");
    int lines = 0;
    for (const std::string& line : log.lines())
      lines += line.find("world: level 3's table on bike 2 not kept") == 0 ? 1 : 0;
    EXPECT_EQ(lines, 1);
  }
}

TEST_F(WorldTablesTest, OfflineTheKeptTableIsShownWithItsAgeAndTheServerIsLeftAlone) {
  tables.want(3, 2);
  frame();
  reply(ok(answer(2, 2)));
  clock += 3 * 3600 + 120;  // a later run, three hours on
  WorldTables& later = make();
  later.want(3, 2);
  later.want(4, 2);
  later.want(5, 2);
  frame();
  reply({0, "", "Connection refused", 0});
  EXPECT_TRUE(later.failed(3, 2));
  EXPECT_EQ(later.ageSeconds(3, 2), 3 * 3600 + 120);
  EXPECT_EQ(WorldTables::ageText(*later.ageSeconds(3, 2)), "Seen 3 h ago");
  EXPECT_EQ(later.record(3, 2)->player, "Rider1");
  // The rest of the queue is dropped, and nothing is asked until the refresh time.
  const size_t sent = link->sent().size();
  EXPECT_TRUE(later.settled());
  later.want(6, 2);
  frame();
  EXPECT_EQ(link->sent().size(), sent);
  clock += WorldTables::kRefreshSeconds;
  later.want(6, 2);
  frame();
  EXPECT_EQ(link->sent().size(), sent + 1);
}

// A ride of the level ranked by the server (a new best sent) makes its table due at once,
// whatever its age.
TEST_F(WorldTablesTest, ARankedRideMakesTheLevelsTableDueAgain) {
  TempDir rides("world-tables");
  std::ofstream(rides / "level3.json") << "{}";  // the kept ride; the link never reads it
  Store& store = engine.store();
  store.setInt(keys::kWorldJoin, 1);
  store.setText(keys::kWorldToken, std::string(64, 'a'));
  store.setInt(keys::kWorldPlayer, 1);
  store.setInt(keys::worldOutbox("level3"), 1);
  WorldRides& worldRides = engine.findByName("World")->add<WorldRides>();
  worldRides.link = link;
  worldRides.replayFolder = rides.path();
  frame();
  ASSERT_EQ(link->sent().size(), 1u);
  ASSERT_EQ(link->sent()[0].path, "/v1/rides");
  tables.want(3, 2);
  frame();
  ASSERT_EQ(link->sent().size(), 2u);
  reply({201, R"({"rank": 1})", "", 0});  // the ride
  reply(ok(answer(1, 1)));                // the table, asked before the ride was ranked
  tables.want(3, 2);
  frame();
  EXPECT_EQ(link->sent().size(), 3u) << "ranked since: asked again";
  reply(ok(answer(1, 1)));
  tables.want(3, 2);
  frame();
  EXPECT_EQ(link->sent().size(), 3u) << "nothing new since";
}

}  // namespace
}  // namespace rl
