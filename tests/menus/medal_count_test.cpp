// The main menu's medal count, read from the store at start-up.
#include "menus/medal_count.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "scenes/menu_scene.h"

namespace rl {
namespace {

// Builds the real menu scene and runs one frame of zero length, enough for the start-up count. A
// missing component or label gives an empty string, so the caller's comparison fails without a
// null access.
std::string shownCount(Engine& engine) {
  engine.registerScene("mainmenu", [](Engine& e) { buildMainMenuScene(e, {}); });
  engine.loadSceneNow("mainmenu");
  engine.runFrame(0.0f);
  const MedalCount* count = engine.findComponent<MedalCount>();
  EXPECT_NE(count, nullptr);
  if (count == nullptr || count->text == nullptr) return "";
  EXPECT_TRUE(count->text->object().activeInHierarchy()) << "shown on the front page";
  return count->text->text;
}

TEST(MedalCount, CountsTheStoredMedalsByKind) {
  Engine engine;
  engine.store().setInt("medallevel1", 3);
  engine.store().setInt("medallevel19", 3);
  engine.store().setInt("medallevel2", 1);
  engine.store().setInt("medallevel29", 2);
  engine.store().setInt("medallevel30", 3);  // not a level
  // 3 is gold, 2 silver and 1 bronze. Counting level 30 would give three gold.
  EXPECT_EQ(shownCount(engine), "Medals: 2 gold, 1 silver, 1 bronze");
}

// With no medal stored, the hint replaces a row of zeros.
TEST(MedalCount, WithoutMedalsSaysHowToEarnThem) {
  Engine engine;
  EXPECT_EQ(shownCount(engine), "Beat a level's target times to earn medals");
}

}  // namespace
}  // namespace rl
