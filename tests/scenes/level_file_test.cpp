// Level files: every shipped level loads and passes its checks, and a damaged
// file is refused with a message that names the file, the field and the value.
#include "scenes/level_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "scenes/game_scenes.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

using json = nlohmann::json;

// Built from the RIDGELINE_SOURCE_DIR macro instead of the working directory, so the tests read
// the levels and bikes in the source tree wherever they are run from.
const std::filesystem::path kAssets = std::filesystem::path(RIDGELINE_SOURCE_DIR) / "assets";

// ---- the shipped levels ----

class ShippedLevel : public ::testing::TestWithParam<int> {};

// Runs once per level number. The number alone fixes both the path, through levelFilePath, and the
// chapter the file must state, through chapterOf, so renumbering a level can mean editing its
// chapter too.
TEST_P(ShippedLevel, LoadsAndPassesItsChecks) {
  const int n = GetParam();
  const std::filesystem::path file = levelFilePath(kAssets, n);
  // A level that does not exist yet is a skip, not a failure, so a half-written set still passes.
  // A file that exists gets no such leniency.
  if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not written yet";
  const LevelLoad load = loadLevelFile(file);
  ASSERT_TRUE(load.ok()) << load.message();
  const LevelDef& level = load.level;
  EXPECT_EQ(level.chapter, chapterOf(n));
  EXPECT_FALSE(level.props.ground.empty()) << "a level needs something to ride on";
  EXPECT_GT(level.finish.position.x, level.start.position.x);
}

// The end of Range is exclusive, hence the + 1: without it the last level would go untested. The
// lambda names the cases level1, level2 and so on, so a failure shows its level number and not a
// bare index.
INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevel, ::testing::Range(1, kLevelCount + 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return "level" + std::to_string(param.param);
                         });

// The chapters open with the lessons and later levels bring in every prop kind,
// each in at least three levels; chapter 2 has snow.
TEST(ShippedLevels, EveryPropKindAppearsInAtLeastThreeLevels) {
  // Counts levels, not props: a level with five crates adds one to "crates". A kind that no level
  // uses has no entry until operator[] below creates one holding 0, which then fails the minimum
  // of three.
  std::map<std::string, int> levelsWith;
  int snowy = 0;
  int present = 0;
  for (int n = 1; n <= kLevelCount; ++n) {
    const std::filesystem::path file = levelFilePath(kAssets, n);
    if (!std::filesystem::exists(file)) continue;
    ++present;
    const LevelLoad load = loadLevelFile(file);
    ASSERT_TRUE(load.ok()) << load.message();
    const LevelProps& p = load.level.props;
    if (!p.loops.empty()) ++levelsWith["loops"];
    if (!p.crates.empty()) ++levelsWith["crates"];
    if (!p.explosives.empty()) ++levelsWith["explosives"];
    if (!p.chains.empty()) ++levelsWith["chains"];
    if (!p.arches.empty()) ++levelsWith["arches"];
    if (!p.slowZones.empty()) ++levelsWith["slowZones"];
    if (!p.showHide.empty()) ++levelsWith["showHide"];
    // A level whose snow block says enabled false has no snow value after loading (see
    // SnowSwitchedOffGivesNoSnow), so it does not count here.
    if (p.snow) {
      ++levelsWith["snow"];
      // Chapter 2 is recognised by level number here, not through chapterOf, so moving the chapter
      // boundary means changing this 19 as well.
      if (n >= 19) ++snowy;
    }
  }
  // The totals mean something only for a full set, so the skip comes after the loop: with some
  // levels absent, the ones present must still load, because the ASSERT above has already run on
  // them.
  if (present < kLevelCount) GTEST_SKIP() << present << " of " << kLevelCount << " levels written";
  for (const char* kind :
       {"loops", "crates", "explosives", "chains", "arches", "slowZones", "showHide", "snow"}) {
    EXPECT_GE(levelsWith[kind], 3) << kind;
  }
  EXPECT_GE(snowy, 3) << "chapter 2 is the snowy one";
}

// Looks for every file first, since checkAllLevels is expected to cover the full count. Comparing
// report.checked with kLevelCount keeps a check that looked at too few levels from passing.
TEST(ShippedLevels, TheLevelCheckReportsEveryLevelGood) {
  for (int n = 1; n <= kLevelCount; ++n) {
    if (!std::filesystem::exists(levelFilePath(kAssets, n)))
      GTEST_SKIP() << "level " << n << " is not written yet";
  }
  const LevelCheckReport report = checkAllLevels(kAssets);
  EXPECT_TRUE(report.ok()) << report.text;
  EXPECT_EQ(report.checked, kLevelCount);
}

// ---- a small good level, and damaged copies of it ----

json goodLevel() {
  // Parsed afresh on each call, so a test can edit its copy without touching another's. The cases
  // below depend on its contents: the error paths they expect hold its array indexes, and some
  // reuse its ids, such as tnt1. The explosive is hidden, so it needs the showHide entry that
  // activates it, or the file would be refused.
  return json::parse(R"({
    "version": 1,
    "name": "Test Hill",
    "chapter": 1,
    "start": {"position": [0, 0.6]},
    "finish": {"position": [40, 0]},
    "gravity": [0, -9.81],
    "maximumScore": 1200,
    "medals": {"bronze": 40, "silver": 25.5, "gold": 18.25},
    "tuning": {"maxMotorSpeed": 1500, "maxBackTireTorque": -1500, "maxPiderSpeed": 400,
               "speedStepPlus": 300, "BackTireTorqueStep": -50, "speedStepMinus": 100,
               "piderSpeedStepPlus": 800, "brakeStep": 10, "torqgueForce": 4000},
    "camera": {"halfHeight": 8, "bounds": {"min": [-10, -5], "max": [100, 20]}},
    "background": {"skyTop": "#78b4eb", "layers": [
      {"outline": [[-50, -40], [50, -40], [0, 10]], "parallaxScale": 0.8}]},
    "props": {
      "ground": [{"id": "road", "points": [[-20, 0], [60, 0]], "friction": 0.9}],
      "loops": [{"centre": [20, 4], "radius": 4, "segments": 36, "passable": [20, 21],
                 "switches": [{"position": [20, 7], "disable": [30], "enable": [20, 21]}]}],
      "crates": [{"position": [10, 0.5]}, {"id": "topcrate", "position": [10, 1.5], "size": [0.8, 0.8]}],
      "explosives": [{"id": "tnt1", "position": [12, 0.5], "radius": 5, "power": 800, "hidden": true}],
      "chains": [{"from": [25, 0], "to": [30, 0], "links": 10}],
      "arches": [{"id": "lift", "position": [34, 0], "path": [{"time": 0, "offset": [0, 0]},
                                                             {"time": 2, "offset": [0, 3]}],
                  "triggers": [{"position": [33, 2]}]}],
      "slowZones": [{"position": [15, 2], "slowTime": true}, {"position": [18, 2], "slowTime": false}],
      "showHide": [{"position": [8, 2], "target": "tnt1", "activate": true}],
      "snow": {"enabled": true, "rate": 40}
    }
  })");
}

TEST(LevelFile, AGoodFileGivesEveryValueAndTheDefaults) {
  // Goes through dump so that the loader gets text, as it would from a file, and not a ready json
  // value.
  const LevelLoad load = parseLevelFile(goodLevel().dump(), "good.json");
  ASSERT_TRUE(load.ok()) << load.message();
  const LevelDef& l = load.level;
  EXPECT_EQ(l.name, "Test Hill");
  EXPECT_FLOAT_EQ(l.finish.position.x, 40.0f);
  EXPECT_FLOAT_EQ(l.tuning.torqgueForce, 4000.0f);
  ASSERT_TRUE(l.camera.bounds.has_value());
  EXPECT_FLOAT_EQ(l.camera.bounds->max.x, 100.0f);
  EXPECT_FLOAT_EQ(l.camera.followSpeed, 40.0f) << "default";
  ASSERT_EQ(l.props.crates.size(), 2u);
  EXPECT_FLOAT_EQ(l.props.crates[0].def.size.x, 1.0f) << "default size";
  EXPECT_EQ(l.props.crates[1].id, "topcrate");
  ASSERT_EQ(l.props.loops.size(), 1u);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  // The one-element list further down needs none.
  EXPECT_EQ(l.props.loops[0].def.passableAtStart, (std::vector<int>{20, 21}));
  ASSERT_EQ(l.props.loops[0].def.switches.size(), 1u);
  EXPECT_EQ(l.props.loops[0].def.switches[0].disable, std::vector<int>{30});
  EXPECT_TRUE(l.props.explosives[0].def.hiddenAtStart);
  EXPECT_EQ(l.props.showHide[0].target, "tnt1");
  EXPECT_FALSE(l.props.slowZones[1].slowTime);
  ASSERT_EQ(l.props.arches[0].def.path.size(), 2u);
  EXPECT_FLOAT_EQ(l.props.arches[0].def.path[1].offset.y, 3.0f);
  ASSERT_TRUE(l.props.snow.has_value());
  EXPECT_FLOAT_EQ(l.props.snow->particles.ratePerSecond, 40.0f);
  EXPECT_EQ(l.props.chains[0].links, 10);
  ASSERT_TRUE(l.medals.has_value());
  // Times are stored as whole numbers, so these comparisons are exact: 40 becomes 4000, 25.5
  // becomes 2550 and 18.25 becomes 1825, with both decimals kept.
  EXPECT_EQ(l.medals->bronze, 4000) << "hundredths of the level clock";
  EXPECT_EQ(l.medals->silver, 2550);
  EXPECT_EQ(l.medals->gold, 1825);
}

TEST(LevelFile, AutopilotSpeedLimitsAreRead) {
  json j = goodLevel();
  // goodLevel has no autopilot block; operator[] creates it on the way. The outer braces are the
  // array and the next pair is its single object, made of key and value pairs.
  j["autopilot"]["speedLimits"] = {{{"from", 20}, {"to", 32.5}, {"speed", 5}}};
  const LevelLoad load = parseLevelFile(j.dump(), "hints.json");
  ASSERT_TRUE(load.ok()) << load.message();
  ASSERT_EQ(load.level.speedLimits.size(), 1u);
  EXPECT_FLOAT_EQ(load.level.speedLimits[0].from, 20.0f);
  EXPECT_FLOAT_EQ(load.level.speedLimits[0].to, 32.5f);
  EXPECT_FLOAT_EQ(load.level.speedLimits[0].speed, 5.0f);
  EXPECT_TRUE(parseLevelFile(goodLevel().dump(), "old.json").level.speedLimits.empty())
      << "none by default";
}

TEST(LevelFile, ALevelWithoutMedalsLoadsAndAwardsNone) {
  json j = goodLevel();
  // Removes the whole block, which is optional. A block that is there but lacks gold is refused,
  // as the MedalMissing case shows.
  j.erase("medals");
  const LevelLoad load = parseLevelFile(j.dump(), "old.json");
  ASSERT_TRUE(load.ok()) << load.message();
  EXPECT_FALSE(load.level.medals.has_value());
}

TEST(LevelFile, SnowSwitchedOffGivesNoSnow) {
  json j = goodLevel();
  // Replaces the whole block, so the rate goes as well: a snow block that is switched off loads
  // without one.
  j["props"]["snow"] = {{"enabled", false}};
  const LevelLoad load = parseLevelFile(j.dump(), "nosnow.json");
  ASSERT_TRUE(load.ok()) << load.message();
  EXPECT_FALSE(load.level.props.snow.has_value());
}

// Which open ground lines the loader makes solid on both sides: those with
// something of the level behind their upper side, unless the file says.
struct SidesCase {
  // Also becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters and digits.
  const char* name;
  std::function<void(json&)> edit;
  // Needs one value for each ground entry left after `edit` has run, in file order; the test
  // compares the two sizes before it compares the values.
  std::vector<bool> twoSided;  // per ground entry
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// SidesCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const SidesCase& c, std::ostream* out) {
  *out << c.name;
}

// Flat at height 0 up to x 10, down to -6 between x 12 and 18, and back to 0 at x 20. A line from
// [10, 0] to [20, 0] therefore spans the gap exactly, with the pit floor beneath it.
const json kPitRoad = {{-20, 0}, {10, 0}, {12, -6}, {18, -6}, {20, 0}, {60, 0}};

const SidesCase kSides[] = {
    {"ARoadAloneStopsOnTopOnly", [](json&) {}, {false}},
    {"ABridgeOverAPitIsSolidBelowToo",
     [](json& j) {
       j["props"]["ground"][0]["points"] = kPitRoad;
       j["props"]["ground"].push_back({{"points", {{10, 0}, {20, 0}}}});
     },
     {false, true}},
    {"TheFileDecidesOverTheLoader",
     [](json& j) {
       j["props"]["ground"][0]["points"] = kPitRoad;
       // The same road and bridge as in the case before, with both flags set to the opposite of
       // what the loader chose there. If the loader ignored the file, both entries would come out
       // wrong.
       j["props"]["ground"][0]["twoSided"] = true;
       j["props"]["ground"].push_back({{"points", {{10, 0}, {20, 0}}}, {"twoSided", false}});
     },
     {true, false}},
    {"ACrateUnderTheRoad",
     [](json& j) {
       // Three units below the road, which lies at height 0. The crates already in goodLevel are
       // above it and leave it one-sided, as the first case shows.
       j["props"]["crates"].push_back({{"position", {5, -3}}});
     },
     {true}},
    {"ARoadDrawnRightToLeftStillStopsOnTop",
     [](json& j) {
       // The same line as in goodLevel with its ends swapped. The result must not change, so the
       // upper side cannot be taken from the order of the points.
       j["props"]["ground"][0]["points"] = {{60, 0}, {-20, 0}};
     },
     {false}},
};

class GroundSides : public ::testing::TestWithParam<SidesCase> {};

TEST_P(GroundSides, AreChosenFromWhatLiesBehindTheLine) {
  json j = goodLevel();
  GetParam().edit(j);
  const LevelLoad load = parseLevelFile(j.dump(), "sides.json");
  ASSERT_TRUE(load.ok()) << load.message();
  const auto& ground = load.level.props.ground;
  ASSERT_EQ(ground.size(), GetParam().twoSided.size());
  for (size_t i = 0; i < ground.size(); ++i) {
    // The loader has to settle every open line, so an empty optional is an error here. The ASSERT
    // also stops the test before the next line would dereference it.
    ASSERT_TRUE(ground[i].def.twoSided.has_value()) << "ground " << i << " left undecided";
    EXPECT_EQ(*ground[i].def.twoSided, GetParam().twoSided[i]) << "ground " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GroundSides, ::testing::ValuesIn(kSides),
                         [](const ::testing::TestParamInfo<SidesCase>& param) {
                           return param.param.name;
                         });

struct BrokenCase {
  const char* name;
  // A function and not a string, so the text is built when the test runs, not while the table is
  // initialised. It may be called twice, so it has to return the same text each time.
  std::function<std::string()> text;  // the damaged file
  std::vector<std::string> expected;  // each must appear in one message
};

// For damage that a json value can still hold. Bad syntax, a repeated key or a number beyond a
// double cannot be made this way, so those cases alter the dumped text instead.
std::string edited(const std::function<void(json&)>& edit) {
  json j = goodLevel();
  edit(j);
  return j.dump(2);
}

const BrokenCase kBroken[] = {
    {"NotJson",
     [] { return std::string("{\"version\": 1, \"name\": "); },
     {"not valid JSON", "line 1", "name"}},
    {"TrailingComma",
     [] {
       std::string t = goodLevel().dump(2);
       // The last closing brace in the text belongs to the top-level object, so the comma lands
       // after its final member.
       return t.insert(t.rfind('}'), ",");
     },
     {"not valid JSON"}},
    {"TopIsNotAnObject",
     [] { return std::string("[1, 2]"); },
     {"(top)", "expected an object", "[1,2]"}},
    {"WrongTypeChapter",
     [] { return edited([](json& j) { j["chapter"] = "one"; }); },
     {"chapter", "expected a number", "\"one\""}},
    {"FractionForAWholeNumber",
     [] { return edited([](json& j) { j["maximumScore"] = 1200.5; }); },
     {"maximumScore", "expected a whole number", "1200.5"}},
    {"WrongTypeCrateSize",
     [] { return edited([](json& j) { j["props"]["crates"][1]["size"] = "big"; }); },
     {"props.crates[1].size", "expected [x, y]", "\"big\""}},
    {"WrongTypeFlag",
     [] { return edited([](json& j) { j["props"]["slowZones"][0]["slowTime"] = 1; }); },
     {"props.slowZones[0].slowTime", "expected true or false", "got 1"}},
    {"MissingFinish",
     [] { return edited([](json& j) { j.erase("finish"); }); },
     {"finish", "missing field"}},
    {"MissingTuningValue",
     [] { return edited([](json& j) { j["tuning"].erase("torqgueForce"); }); },
     {"tuning.torqgueForce", "missing field"}},
    {"UnknownReference",
     [] { return edited([](json& j) { j["props"]["showHide"][0]["target"] = "tnt9"; }); },
     {"props.showHide[0].target", "no prop has this id", "\"tnt9\""}},
    {"HiddenExplosiveNeverShown",
     [] { return edited([](json& j) { j["props"]["showHide"][0]["activate"] = false; }); },
     {"props.explosives[0].hidden", "show/hide trigger"}},
    {"HiddenGroundWithoutId",
     [] {
       return edited([](json& j) {
         // goodLevel has one ground entry, so this one gets index 1. Only its missing id is at
         // fault: a show/hide trigger names its target by id, so nothing could ever reveal this
         // line.
         j["props"]["ground"].push_back({{"points", {{0, 5}, {4, 5}}}, {"hidden", true}});
       });
     },
     {"props.ground[1].hidden", "needs an id"}},
    {"DuplicateId",
     [] { return edited([](json& j) { j["props"]["crates"][0]["id"] = "tnt1"; }); },
     {"props.explosives[0].id", "already used by props.crates[0]", "\"tnt1\""}},
    {"NumberBeyondAnyRange",
     [] {
       // 123456 is a marker that occurs nowhere else in the file; its six characters are swapped
       // for 1e999. That number is too large for a double, and a json value holding infinity would
       // be dumped as null, so it has to go in as text.
       std::string t = edited([](json& j) { j["props"]["crates"][0]["position"] = {123456, 0.5}; });
       return t.replace(t.find("123456"), 6, "1e999");
     },
     {"props.crates[0].position[0]", "1e999"}},
    {"NumberBeyondSinglePrecision",
     [] { return edited([](json& j) {
            // Finite as a double but above the largest float, about 3.4e38. The JSON parser
            // accepts it, so the loader's own number check has to catch it.
            j["gravity"] = {0, -1e39};
          }); },
     {"gravity[1]", "1e+39"}},
    {"RadiusOutOfRange",
     [] { return edited([](json& j) { j["props"]["loops"][0]["radius"] = 0.2; }); },
     {"props.loops[0].radius", "must be in 1 .. 50", "0.2"}},
    {"NoSuchLoopSegment",
     [] {
       // The loop in goodLevel has 36 segments, so 40 names none of them.
       return edited([](json& j) { j["props"]["loops"][0]["switches"][0]["disable"] = {40}; });
     },
     {"props.loops[0].switches[0].disable[0]", "no segment", "40"}},
    {"UnknownField",
     [] { return edited([](json& j) { j["props"]["ground"][0]["fricton"] = 0.5; }); },
     {"props.ground[0].fricton", "unknown field", "0.5"}},
    {"RepeatedField",
     [] {
       // Position 1 is just after the opening brace. The second "chapter" has to be added as text
       // because a json object keeps only one value per key.
       std::string t = goodLevel().dump();
       return t.insert(1, "\"chapter\": 2, ");
     },
     {"chapter", "appears twice"}},
    {"ArchKeysOutOfOrder",
     [] { return edited([](json& j) { j["props"]["arches"][0]["path"][1]["time"] = 0; }); },
     {"props.arches[0].path[1].time", "later than the keyframe before", "0"}},
    {"FinishBehindTheStart",
     [] { return edited([](json& j) {
            j["finish"]["position"] = {-5, 0};
          }); },
     {"finish.position", "right of start.position", "[-5.0,0.0]"}},
    {"OtherVersion",
     [] { return edited([](json& j) { j["version"] = 2; }); },
     {"version", "got 2"}},
    {"BadColour",
     [] { return edited([](json& j) { j["background"]["skyTop"] = "#12345"; }); },
     {"background.skyTop", "colour", "\"#12345\""}},
    {"RepeatedPoint",
     [] {
       // The first two points are equal, and the message names the second of them, index 1, as the
       // repeat.
       return edited([](json& j) { j["props"]["ground"][0]["points"] = {{0, 0}, {0, 0}, {5, 0}}; });
     },
     {"props.ground[0].points[1]", "repeats the point before it", "[0,0]"}},
    {"MedalsOutOfOrder",
     [] { return edited([](json& j) { j["medals"]["silver"] = 18.25; }); },
     {"medals", "gold below silver below bronze", "18.25"}},
    {"MedalMissing",
     [] { return edited([](json& j) { j["medals"].erase("gold"); }); },
     {"medals.gold", "missing field"}},
    {"MedalTimeOutOfRange",
     [] { return edited([](json& j) { j["medals"]["bronze"] = 0; }); },
     {"medals.bronze", "must be in"}},
    {"TwoSidedPolygon",
     [] {
       return edited([](json& j) {
         j["props"]["ground"].push_back(
             {{"points", {{0, 5}, {4, 5}, {4, 6}}}, {"closed", true}, {"twoSided", true}});
       });
     },
     {"props.ground[1].twoSided", "only an open line"}},
    {"TwoSidedNotAFlag",
     [] { return edited([](json& j) { j["props"]["ground"][0]["twoSided"] = "yes"; }); },
     {"props.ground[0].twoSided", "expected true or false", "\"yes\""}},
    {"SpeedLimitBackwards",
     [] {
       return edited([](json& j) {
         j["autopilot"]["speedLimits"] = {{{"from", 30}, {"to", 20}, {"speed", 5}}};
       });
     },
     {"autopilot.speedLimits[0].to", "right of \"from\"", "20"}},
    {"SpeedLimitWithoutSpeed",
     [] {
       return edited([](json& j) { j["autopilot"]["speedLimits"] = {{{"from", 20}, {"to", 30}}}; });
     },
     {"autopilot.speedLimits[0].speed", "missing field"}},
    {"AutopilotUnknownField",
     [] { return edited([](json& j) {
            j["autopilot"] = {{"speedLimit", json::array()}};
          }); },
     {"autopilot.speedLimit", "unknown"}},
    {"TooManyPoints",
     [] {
       return edited([](json& j) {
         json points = json::array();
         // i runs from 0 to 2000, which makes 2001 points, one more than the limit. Stepping x by
         // 0.5 keeps neighbouring points apart, so the repeated-point rule is not broken as well.
         for (int i = 0; i < 2001; ++i) points.push_back({i * 0.5, 0});
         j["props"]["ground"][0]["points"] = points;
       });
     },
     {"props.ground[0].points", "2001 points", "at most 2000"}},
};

void PrintTo(const BrokenCase& c, std::ostream* out) {
  *out << c.name;
}

class BrokenLevel : public ::testing::TestWithParam<BrokenCase> {};

// Each expected part is searched for in the whole of load.message(), while the file name prefix is
// checked on every single error. A damaged file may therefore report more than one error and still
// pass.
TEST_P(BrokenLevel, IsRefusedWithFileFieldAndValue) {
  const BrokenCase& c = GetParam();
  const LevelLoad load = parseLevelFile(c.text(), "broken.json");
  ASSERT_FALSE(load.ok()) << "accepted: " << c.text();
  const std::string all = load.message();
  for (const std::string& line : load.errors) {
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(line.rfind("broken.json: ", 0), 0u) << "every message starts with the file: " << line;
  }
  for (const std::string& part : c.expected) {
    EXPECT_NE(all.find(part), std::string::npos) << "missing \"" << part << "\" in:\n" << all;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenLevel, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<BrokenCase>& param) {
                           return param.param.name;
                         });

// A parse error quotes a short excerpt of the token it stopped at: a file of one
// endless word writes one short line, not the word.
TEST(LevelFile, AParseErrorQuotesOnlyAnExcerptOfTheToken) {
  // Three ways to stop the parser at a token of about a million characters (1 << 20 is 1048576): a
  // bare word, a string that never closes, and a number that ends in an e without an exponent.
  for (const std::string& text :
       {"{\"name\": " + std::string(1 << 20, 'x') + "}",
        "{\"name\": \"" + std::string(1 << 20, 'y'), std::string(1 << 20, '7') + "e"}) {
    const LevelLoad load = parseLevelFile(text, "long.json");
    ASSERT_EQ(load.errors.size(), 1u);
    // Failure output is cut with substr, because if the excerpt limit broke, the message itself
    // could be a megabyte long.
    EXPECT_EQ(load.errors[0].rfind("long.json: ", 0), 0u) << load.errors[0].substr(0, 200);
    EXPECT_NE(load.errors[0].find("not valid JSON"), std::string::npos)
        << load.errors[0].substr(0, 200);
    EXPECT_LT(load.errors[0].size(), 300u) << load.errors[0].substr(0, 400);
  }
}

TEST(LevelFile, AMissingFileIsOneErrorNamingIt) {
  const LevelLoad load = loadLevelFile("/nonexistent/level77.json");
  ASSERT_EQ(load.errors.size(), 1u);
  EXPECT_NE(load.errors[0].find("/nonexistent/level77.json"), std::string::npos);
}

// The level check loads the bikes too, through the same number checks as the game:
// a density finite as a double but infinite as a float is named, not passed on to
// the physics at the level's start.
TEST(LevelFile, TheLevelCheckNamesABikeFileWithANumberPastSinglePrecision) {
  namespace fs = std::filesystem;
  const TempDir temp("level_check_bikes");
  const fs::path& dir = temp.path();
  // Works on a copy, since the test overwrites a bike file and must leave the real assets alone.
  // The shipped levels come along unchanged, so the bike is the only thing that can fail.
  fs::copy(kAssets / "levels", dir / "levels", fs::copy_options::recursive);
  fs::copy(kAssets / "bikes", dir / "bikes", fs::copy_options::recursive);
  json bike = json::parse(std::ifstream(dir / "bikes" / "bike2.json"));
  bike["parts"][0]["density"] = 1e39;
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before checkAllLevels reads it. The stream that read the same file was closed in the same
  // way.
  std::ofstream(dir / "bikes" / "bike2.json") << bike.dump();
  const LevelCheckReport report = checkAllLevels(dir);
  EXPECT_FALSE(report.ok()) << report.text;
  // Levels and bikes are counted apart: no level fails, yet one bad bike is enough to make the
  // whole report not ok.
  EXPECT_EQ(report.failed, 0);
  EXPECT_EQ(report.bikesFailed, 1);
  EXPECT_NE(report.text.find("bike2: 1 error"), std::string::npos) << report.text;
  EXPECT_NE(report.text.find("bike2.json: field \"parts[0].density\" is 1e+39"), std::string::npos)
      << report.text;
}

TEST(LevelFile, TheLevelCheckNamesTheBadFileAndTheWrongChapter) {
  const TempDir temp("level_check_assets");
  const std::filesystem::path& dir = temp.path();
  std::filesystem::create_directories(dir / "levels");
  for (int n = 1; n <= kLevelCount; ++n) {
    json j = goodLevel();
    j["chapter"] = chapterOf(n);
    // goodLevel's road ends at x 60, only 20 past the flag at x 40, which is too short for the
    // run-out that the level check wants. Reaching x 200 leaves 160, so only the two planted
    // faults are counted.
    j["props"]["ground"][0]["points"] =
        json::array({{-20, 0}, {200, 0}});  // a run-out after the flag
    // Has to come after the chapterOf assignment, which it overrides. The file is valid taken
    // alone; its chapter is wrong only for level number 20, which the level check knows from its
    // place in the set.
    if (n == 20) j["chapter"] = 1;          // wrong chapter
    std::ofstream(levelFilePath(dir, n)) << (n == 7 ? std::string("{") : j.dump());  // 7 is damaged
  }
  const LevelCheckReport report = checkAllLevels(dir);
  EXPECT_FALSE(report.ok());
  EXPECT_EQ(report.checked, kLevelCount);
  // Exactly levels 7 and 20. A higher count would mean that the edited goodLevel no longer meets
  // some rule of the level check.
  EXPECT_EQ(report.failed, 2);
  EXPECT_NE(report.text.find("level7.json"), std::string::npos) << report.text;
  EXPECT_NE(report.text.find("level20.json: chapter"), std::string::npos) << report.text;
}

}  // namespace
}  // namespace rl
