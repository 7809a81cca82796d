// What a shipped level must have beyond a good file: medal times and a flat run-out
// after the flag with nothing on it. One small level, changed one way per case.
#include "scenes/level_design_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenes/level_file.h"

namespace rl {
namespace {

// The flag at x 100 on a road that runs flat to x 190 and ends in a wall.
// `ground` follows the road in the ground list; `props` follows the list.
std::string levelText(const std::string& road, const std::string& ground = "",
                      const std::string& props = "", bool medals = true) {
  return std::string(R"({"version": 1, "name": "Run-out", "chapter": 1,
    "start": {"position": [0, 0.6]}, "finish": {"position": [100, 0]},
    "gravity": [0, -9.81], "maximumScore": 1200,)") +
         (medals ? R"("medals": {"bronze": 40, "silver": 25, "gold": 18},)" : "") +
         R"("tuning": {"maxMotorSpeed": 1500, "maxBackTireTorque": -1500, "maxPiderSpeed": 400,
               "speedStepPlus": 300, "BackTireTorqueStep": -50, "speedStepMinus": 100,
               "piderSpeedStepPlus": 800, "brakeStep": 10, "torqgueForce": 900},
    "props": {"ground": [{"points": )" +
         road + "}" + ground + "]" + props + "}}";
}

const std::string kRoad = "[[-20, 10], [-20, 0], [190, 0], [190, 12]]";

struct Case {
  const char* name;
  std::string text;
  std::string problem;  // empty: none; otherwise a part of the one problem reported
};

TEST(LevelDesignChecks, MedalsAndAFlatEmptyRunOutAfterTheFlag) {
  const std::vector<Case> cases = {
      {"good", levelText(kRoad), ""},
      {"a roof above the run-out is no road",
       levelText(kRoad,
                 R"(, {"points": [[120, 3.8], [140, 3.8], [140, 9], [120, 9]], "closed": true})"),
       ""},
      {"no medals", levelText(kRoad, "", "", false), "medals"},
      {"the wall comes too soon", levelText("[[-20, 10], [-20, 0], [150, 0], [150, 12]]"),
       "50.50 units past it"},
      {"the road ends", levelText("[[-20, 10], [-20, 0], [160, 0]]"), "there is none"},
      {"a dip", levelText("[[-20, 10], [-20, 0], [130, 0], [131, -1], [190, -1], [190, 12]]"),
       "at height -"},
      {"a bump",
       levelText("[[-20, 10], [-20, 0], [120, 0], [122, 0.5], [124, 0], [190, 0], [190, 12]]"),
       "at height 0."},
      {"a crate", levelText(kRoad, "", R"(, "crates": [{"position": [130, 0.5]}])"),
       "a crate stands 30.00 units"},
      {"a loop", levelText(kRoad, "", R"(, "loops": [{"centre": [170, 5], "radius": 5}])"),
       "a loop"},
      {"a crate before the flag is fine",
       levelText(kRoad, "", R"(, "crates": [{"position": [90, 0.5]}])"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LevelLoad load = parseLevelFile(c.text, "runout.json");
    if (!load.ok()) {
      ADD_FAILURE() << load.message();
      continue;
    }
    const std::vector<std::string> problems = levelDesignProblems(load.level, "runout.json");
    if (c.problem.empty()) {
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      if (problems.size() != 1) {
        ADD_FAILURE() << problems.size() << " problems";
        continue;
      }
      EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
      EXPECT_EQ(problems[0].rfind("runout.json: ", 0), 0u) << problems[0];
    }
  }
}

}  // namespace
}  // namespace rl
