// A level's hazards found from its data: one small level per case, and the shipped
// levels whose pieces are known (level 4's drop under a rock, level 5's bridge).
#include "scenes/level_hazards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenes/level_file.h"

namespace rl {
namespace {

// Start at x 0, flag at x 100; `road` is the main road's points; `props` follows it and closes
// the ground list.
LevelDef level(const std::string& road, const std::string& props = "]") {
  // The string stops inside the ground list: the road's object is closed by the brace after it,
  // but the list itself is left open. So `props` may begin with a comma to add a second ground
  // line, such as a rock, or with "]" to end the list and start a sibling such as "arches". Either
  // way it has to leave the brackets balanced for the two closing braces.
  const std::string text = R"({"version": 1, "name": "Hazards", "chapter": 1,
    "start": {"position": [0, 0.6]}, "finish": {"position": [100, 0]},
    "gravity": [0, -9.81], "maximumScore": 1200,
    "tuning": {"maxMotorSpeed": 1500, "maxBackTireTorque": -1500, "maxPiderSpeed": 400,
               "speedStepPlus": 300, "BackTireTorqueStep": -50, "speedStepMinus": 100,
               "piderSpeedStepPlus": 800, "brakeStep": 10, "torqgueForce": 900},
    "props": {"ground": [{"points": )" +
                           road + "}" + props + "}}";
  const LevelLoad load = parseLevelFile(text, "hazards.json");
  // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void. A case with
  // a typing error in its JSON is reported here and then still runs on whatever level came back.
  EXPECT_TRUE(load.ok()) << load.message();
  return load.level;
}

// Joins the kind names with single spaces in the order they were found, so one string comparison
// checks the number, the kinds and their order. No hazards give "".
std::string kinds(const std::vector<LevelHazard>& hazards) {
  std::string out;
  for (const LevelHazard& h : hazards) {
    if (!out.empty()) out += " ";
    out += hazardKindName(h.kind);
  }
  return out;
}

TEST(LevelHazards, EachPieceOfRoadByItsKind) {
  struct Case {
    const char* name;
    LevelDef level;
    std::string kinds;
    // Compared only when something was found, so the rows that expect "" carry a 0 that is not
    // looked at.
    float reachX;  // of the first
  };
  // A wall 10 high at x -20, behind the start. It ends in a comma so that each row can go straight
  // on with its own points, and each row ends with a wall at x 190, past the flag.
  const std::string wallIn = "[-20, 10], [-20, 0], ";
  // Rows come in pairs around a limit: a step of 1 is nothing but one of 4 is a drop, and a gap
  // from 40 to 43.4 is a pit but one from 40 to 80.2 is a drop. The bridge moves from 8.75 to
  // -0.25, which puts its top (half of 0.5 higher) level with the road at 0. The arch is reached
  // at its near edge, 60 - 6 / 2 = 57. The charge at 72 is reached at 69.5, half a unit before the
  // crates at 70; the crate at 30 lies far outside its radius of 8.
  const Case cases[] = {
      {"flat road: none, and the walls at the ends are none",
       level("[" + wallIn + "[190, 0], [190, 12]]"), "", 0},
      {"a cliff the road does not climb back from",
       level("[" + wallIn + "[30, 0], [30.3, -4], [190, -4], [190, 12]]"), "drop", 30},
      {"a shallow step is no drop",
       level("[" + wallIn + "[30, 0], [30.3, -1], [190, -1], [190, 12]]"), "", 0},
      {"down and up again: a pit",
       level("[" + wallIn +
             "[40, 0], [40.2, -6], [43.2, -6], [43.4, -0.5], [190, -0.5], [190, 12]]"),
       "pit", 40},
      {"a far wall too far off is a drop and then a climb",
       level("[" + wallIn + "[40, 0], [40.2, -6], [80, -6], [80.2, 0], [190, 0], [190, 12]]"),
       "drop", 40},
      {"a rock low over the road",
       level("[" + wallIn + "[190, 0], [190, 12]]",
             R"(, {"points": [[50, 3.8], [58, 3.8], [59.5, 9], [48.5, 9]], "closed": true}])"),
       "overhang", 50},
      {"a rock high above the road is scenery",
       level("[" + wallIn + "[190, 0], [190, 12]]",
             R"(, {"points": [[50, 9], [58, 9], [59.5, 14], [48.5, 14]], "closed": true}])"),
       "", 0},
      {"a platform that comes down over a pit is its bridge",
       level("[" + wallIn + "[40, 0], [40.2, -8], [52.2, -8], [52.4, 0], [190, 0], [190, 12]]",
             R"(], "arches": [{"position": [46.2, 8.75], "size": [11.9, 0.5],
                 "path": [{"time": 0, "offset": [0, 0]}, {"time": 1.5, "offset": [0, -9]}],
                 "triggers": [{"position": [30, 3], "size": [1, 6]}]}])"),
       "bridge", 40},
      {"a platform over flat road is an arch",
       level("[" + wallIn + "[190, 0], [190, 12]]",
             R"(], "arches": [{"position": [60, 4], "size": [6, 0.5],
                 "path": [{"time": 0, "offset": [0, 0]}, {"time": 2, "offset": [0, 4]}],
                 "triggers": [{"position": [50, 3], "size": [1, 6]}]}])"),
       "arch", 57},
      {"a charge: met at the crate wall it throws",
       level(
           "[" + wallIn + "[190, 0], [190, 12]]",
           R"(], "crates": [{"position": [70, 0.5]}, {"position": [70, 1.5]}, {"position": [30, 0.5]}],
                 "explosives": [{"position": [72, -2.5], "radius": 8, "power": 2500}])"),
       "explosive", 69.5f},
      {"a pit a chain spans is road",
       level("[" + wallIn + "[40, 0], [40.2, -6], [50.2, -6], [50.4, 0], [190, 0], [190, 12]]",
             R"(], "chains": [{"from": [40, 0], "to": [50.4, 0], "links": 10, "density": 30}])"),
       "", 0},
      {"a pit crates fill is road",
       level("[" + wallIn + "[40, 0], [40.2, -2], [44.2, -2], [44.4, 0], [190, 0], [190, 12]]",
             R"(], "crates": [{"position": [41, -1.5]}, {"position": [42.2, -1.5]},
                              {"position": [43.4, -1.5]}])"),
       "", 0},
      {"past the flag: none", level("[" + wallIn + "[130, 0], [130.3, -4], [190, -4], [190, 12]]"),
       "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LevelHazard> found = findLevelHazards(c.level);
    EXPECT_EQ(kinds(found), c.kinds);
    // The kinds check above does not stop the loop, and front() on an empty vector is undefined,
    // so a row that wrongly finds nothing must not get to the next check.
    if (!found.empty()) {
      EXPECT_NEAR(found.front().reachX, c.reachX, 0.01f);
    }
  }
}

TEST(LevelHazards, TheBridgeKnowsItsTriggerAndThePitItsFarWall) {
  const LevelDef l = level(
      "[[-20, 10], [-20, 0], [40, 0], [40.2, -8], [52.2, -8], [52.4, 0], [190, 0], [190, 12]]",
      R"(], "arches": [{"position": [46.2, 8.75], "size": [11.9, 0.5],
                "path": [{"time": 0, "offset": [0, 0]}, {"time": 1.5, "offset": [0, -9]}],
                "triggers": [{"position": [30, 3], "size": [1, 6]}]}])");
  const std::vector<LevelHazard> found = findLevelHazards(l);
  // ASSERT, because the lines below index the first element.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FLOAT_EQ(found[0].triggerX, 30.0f);
  EXPECT_FLOAT_EQ(found[0].from, 40.0f);
  // The far rim of the pit at 52.4, not the platform's own end at 46.2 + 11.9 / 2 = 52.15.
  EXPECT_FLOAT_EQ(found[0].to, 52.4f);
  // The floor of the pit, although the lowered platform covers it at about road height.
  EXPECT_FLOAT_EQ(found[0].bottom, -8.0f);
}

TEST(LevelHazards, ShippedLevelsCarryTheirPieces) {
  // Finds the hazards of shipped level n. A file that does not load is reported with the loader's
  // message, and the kinds checked below are then those of whatever level was returned.
  const auto file = [](int n) {
    const LevelLoad load = loadLevelFile(levelFilePath(RIDGELINE_ASSET_DIR, n));
    EXPECT_TRUE(load.ok()) << load.message();
    return findLevelHazards(load.level);
  };
  const std::string four = kinds(file(4));
  // The overhang has to follow the drop directly in the list; other hazards may stand before or
  // after the pair.
  EXPECT_NE(four.find("drop overhang"), std::string::npos) << four << ": the drop under the rock";
  const std::string five = kinds(file(5));
  EXPECT_NE(five.find("overhang"), std::string::npos) << five << ": the low rock";
  const std::string six = kinds(file(6));
  // Only the presence of the kind is asked for, so the level can gain other hazards without
  // breaking this.
  EXPECT_NE(six.find("bridge"), std::string::npos) << six;
  const std::string ten = kinds(file(10));
  EXPECT_NE(ten.find("explosive"), std::string::npos) << ten;
}

}  // namespace
}  // namespace rl
