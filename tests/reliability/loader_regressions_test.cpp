// Inputs the fuzz targets found to crash a loader, kept as regressions: each must
// now be one clear error that names the file, with nothing thrown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bike/rig.h"
#include "platform/config.h"
#include "platform/log.h"
#include "scenes/level_file.h"

namespace rl {
namespace {

struct BadText {
  const char* name;
  std::string text;
};

std::string nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// A number beyond double range is reported by the JSON library as out of range,
// not as a syntax error; a deep nesting overflowed the stack (or memory) when a
// message printed the value.
const std::vector<BadText>& badTexts() {
  static const std::vector<BadText> cases = {
      {"NumberTooLargeForADouble", R"({"myBikeNumber": 1, "version": 1, "adsAppId": 1e400})"},
      {"NegativeNumberTooLarge", R"({"volume": -1e999, "chapter": -1e999})"},
      {"DeepNesting", nested(200000)},
      {"DeepNestingInsideAField", R"({"name": )" + nested(200000) + "}"},
      {"DeepNestingOfObjects", std::string(100000, '{').insert(1, "\"a\":")},
  };
  return cases;
}

class LoaderRegression : public ::testing::TestWithParam<BadText> {};

TEST_P(LoaderRegression, RigLoaderReportsInsteadOfCrashing) {
  const RigLoad load = parseRig(GetParam().text, "bike9.json");
  ASSERT_FALSE(load.ok());
  EXPECT_EQ(load.error.rfind("bike9.json: ", 0), 0u) << load.error;
}

TEST_P(LoaderRegression, LevelLoaderReportsInsteadOfCrashing) {
  const LevelLoad load = parseLevelFile(GetParam().text, "level9.json");
  ASSERT_FALSE(load.ok());
  for (const std::string& e : load.errors) EXPECT_EQ(e.rfind("level9.json: ", 0), 0u) << e;
}

TEST_P(LoaderRegression, ConfigLoaderReportsInsteadOfCrashing) {
  Log log;
  LogCapture capture(log);
  const GameConfig config = parseGameConfig(GetParam().text, "game9.json", log);
  EXPECT_TRUE(config.adsAppId.empty());
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_NE(capture.lines()[0].find("game9.json"), std::string::npos) << capture.lines()[0];
}

INSTANTIATE_TEST_SUITE_P(Inputs, LoaderRegression, ::testing::ValuesIn(badTexts()),
                         [](const auto& test) { return std::string(test.param.name); });

// The guard against deep nesting must not refuse what real files hold: brackets
// inside texts do not count, and a plain nesting a few levels deep is read.
TEST(LoaderRegression, BracketsInsideTextsAreNotNesting) {
  const std::string brackets = "\\\"" + std::string(100, '[') + "\\\\";
  const LevelLoad level = parseLevelFile(R"({"name": ")" + brackets + R"("})", "level9.json");
  for (const std::string& e : level.errors) EXPECT_EQ(e.find("nested"), std::string::npos) << e;
  const RigLoad rig =
      parseRig(R"({"main": ")" + brackets + R"(", "parts": [[[[1]]]]})", "bike9.json");
  EXPECT_EQ(rig.error.find("nested"), std::string::npos) << rig.error;
}

}  // namespace
}  // namespace rl
