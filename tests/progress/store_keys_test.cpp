// The store's key names are a public interface: each is checked here as the literal
// name the README's key table gives, not through the catalogue's own constants, and
// the table is read to see that it names every key of the catalogue and no other.
#include "progress/store_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace rl {
namespace {

// What the game writes, next to the name the documents give it. Per-level keys are
// shown for level 3 here and as "...levelN" in the README.
const struct {
  std::string code;
  const char* documented;
  const char* readmeName;
} kKeys[] = {
    {keys::score("level3"), "scorelevel3", "scorelevelN"},
    {std::string(keys::kTotalScore), "totalScore", "totalScore"},
    {keys::completionMark("level3"), "level3", "levelN"},
    {std::string(keys::kSelectedBike), "selectedBike", "selectedBike"},
    {std::string(keys::kSoundOnOff), "soundOnOff", "soundOnOff"},
    {std::string(keys::kGdpr), "gdpr", "gdpr"},
    {keys::medal("level3"), "medallevel3", "medallevelN"},
    {std::string(keys::kGhostOnOff), "ghostOnOff", "ghostOnOff"},
    {std::string(keys::kGhostWorld), "ghostWorld", "ghostWorld"},
    {std::string(keys::kControlsSize), "controlsSize", "controlsSize"},
    {std::string(keys::kControlsLeftHanded), "controlsLeftHanded", "controlsLeftHanded"},
    {keys::bestTime("level3"), "bestTimelevel3", "bestTimelevelN"},
    {std::string(keys::kReducedMotion), "reducedMotion", "reducedMotion"},
    {std::string(keys::kRenderScale), "renderScale", "renderScale"},
    {std::string(keys::kWorldServer), "worldServer", "worldServer"},
    {std::string(keys::kWorldJoin), "worldJoin", "worldJoin"},
    {std::string(keys::kWorldName), "worldName", "worldName"},
    {std::string(keys::kWorldToken), "worldToken", "worldToken"},
    {std::string(keys::kWorldPlayer), "worldPlayer", "worldPlayer"},
    {keys::worldOutbox("level3"), "worldOutboxlevel3", "worldOutboxlevelN"},
    {keys::worldRank("level3"), "worldRanklevel3", "worldRanklevelN"},
    {keys::worldTable("level3"), "worldTablelevel3", "worldTablelevelN"},
};

TEST(StoreKeys, EachKeyIsTheNameTheDocumentsGive) {
  for (const auto& k : kKeys) EXPECT_EQ(k.code, k.documented);
}

std::string readText(const char* file) {
  std::ifstream in(std::filesystem::path(RIDGELINE_SOURCE_DIR) / file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(StoreKeys, TheReadmeTableNamesEveryKeyAndNoOther) {
  const std::string readme = readText("README.md");
  const size_t from = readme.find("The store's keys");
  ASSERT_NE(from, std::string::npos) << "README.md has no key table";
  // The table's rows, up to the first line that is not one.
  std::set<std::string> documented;
  std::istringstream lines(readme.substr(from));
  std::string line;
  const std::regex row(R"(^\| `([A-Za-z]+)` \|)");
  bool inTable = false;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_search(line, m, row)) {
      documented.insert(m[1]);
      inTable = true;
    } else if (inTable && line.rfind('|', 0) != 0) {
      break;
    }
  }
  std::set<std::string> expected;
  for (const auto& k : kKeys) expected.insert(k.readmeName);
  EXPECT_EQ(documented, expected);

  // The catalogue's own entries: each fixed key (kName = "name") and each per-level
  // prefix (std::string("score").append), and the completion mark "levelN".
  const std::string header = readText("src/progress/store_keys.h");
  std::set<std::string> catalogue{"levelN"};
  const std::regex fixed(R"re(string_view\s+k\w+\s*=\s*"([^"]+)")re");
  for (std::sregex_iterator it(header.begin(), header.end(), fixed), end; it != end; ++it)
    catalogue.insert((*it)[1]);
  const std::regex prefix(R"re(std::string\("([^"]+)"\)\.append)re");
  for (std::sregex_iterator it(header.begin(), header.end(), prefix), end; it != end; ++it)
    catalogue.insert(std::string((*it)[1]) + "levelN");
  EXPECT_EQ(catalogue, expected) << "a key in src/progress/store_keys.h is not in this table";
}

}  // namespace
}  // namespace rl
