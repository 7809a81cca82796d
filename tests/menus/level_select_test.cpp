// The level select pages: the start-up scans of the completion marks, and which
// levels selectLevel opens.
#include "menus/level_select.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/store.h"

namespace rl {
namespace {

// The scene position of the panel before the scan. No case expects 123 as a moved x, so an unmoved
// panel stands out, and the non-zero y and z reveal a move that resets either of them.
constexpr Vec3 kPanelStart{123.0f, -20.0f, 5.0f};

// A page with its panel and `lockCount` locks, and the 29 level scenes registered.
struct Page {
  Engine engine;
  // These pointers are set by the "mainmenu" builder, so after a reload they refer to the newly
  // built page.
  LevelSelectMenu* menu = nullptr;
  SceneObject* panel = nullptr;
  std::vector<SceneObject*> locks;

  Page(int chapter, const std::vector<int>& marks, int lockCount) {
    for (int n = 1; n <= 29; ++n) {
      engine.registerScene("level" + std::to_string(n),
                           [](Engine& e) { e.createObject("LevelRoot"); });
    }
    // The builder runs on each load of the scene, possibly long after the constructor has
    // returned. It therefore copies chapter and lockCount but captures this, which means a Page
    // must stay where it was constructed. Clearing locks first drops the pointers of the page
    // before.
    engine.registerScene("mainmenu", [this, chapter, lockCount](Engine& e) {
      locks.clear();
      SceneObject& page = e.createObject("Page");
      panel = &e.createObject("Panel", "Untagged", &page);
      panel->setLocalPosition(kPanelStart);
      for (int i = 0; i < lockCount; ++i)
        locks.push_back(&e.createObject("Lock" + std::to_string(i), "Untagged", panel));
      menu = &page.add<LevelSelectMenu>();
      // The fields are filled after add and before the first frame, which is when the scan reads
      // them.
      menu->myChapter = chapter;
      menu->levelSelectPanel = panel;
      menu->locks = locks;
    });
    // The marks must be in the store before the frame below, because the scan reads them only at
    // start-up.
    for (int n : marks) engine.store().setInt("level" + std::to_string(n), 1);
    engine.loadSceneNow("mainmenu");
    engine.runFrame(1.0f / 60.0f);  // start-up: the scan
  }
  int hiddenLocks() const {
    int hidden = 0;
    for (SceneObject* lock : locks) hidden += lock->activeSelf() ? 0 : 1;
    return hidden;
  }
  // The first `n` locks hidden and the rest shown.
  bool firstLocksHidden(int n) const {
    for (int i = 0; i < static_cast<int>(locks.size()); ++i) {
      // A lock fails when its shown state equals "is one of the first n". With n = 2 and three
      // locks, only hidden, hidden, shown passes.
      if (locks[static_cast<size_t>(i)]->activeSelf() == (i < n)) return false;
    }
    return true;
  }
};

// Both ends are included, so range(1, 5) gives five marks; from above to gives an empty list.
std::vector<int> range(int from, int to) {
  std::vector<int> out;
  for (int n = from; n <= to; ++n) out.push_back(n);
  return out;
}

struct ScanCase {
  const char* name;
  int chapter;
  std::vector<int> marks;
  int highest;
  int locksHidden;
  std::optional<float> panelX;  // none: the panel keeps its scene position
};

class LevelSelectScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(LevelSelectScan, UnlocksHidesLocksAndMovesThePanel) {
  const ScanCase& c = GetParam();
  // One lock per level of the chapter: 11 for levels 19 to 29, 18 for levels 1 to 18. The unknown
  // chapter 3 also gets 18, all of which must stay shown.
  Page page(c.chapter, c.marks, c.chapter == 2 ? 11 : 18);
  EXPECT_EQ(page.menu->highestUnlocked(), c.highest);
  EXPECT_EQ(page.hiddenLocks(), c.locksHidden);
  EXPECT_TRUE(page.firstLocksHidden(c.locksHidden)) << "locks go in removal order";
  const Vec3 p = page.panel->localPosition();
  EXPECT_FLOAT_EQ(p.x, c.panelX.value_or(kPanelStart.x));
  EXPECT_FLOAT_EQ(p.y, kPanelStart.y) << "only x changes";
  EXPECT_FLOAT_EQ(p.z, kPanelStart.z) << "only x changes";
}

// The highest level is a count, not the last mark's number: it starts at 1 in chapter 1 and at 18
// in chapter 2 and grows by one per mark, so marks 1 and 3 give 3. The panel follows the last mark
// instead. From mark 18 to 28 it goes from 1379.146 to -1608.613, about 299 per mark, and marks 18
// and 20 put it two such steps along, at 783.2119.
INSTANTIATE_TEST_SUITE_P(
    Marks, LevelSelectScan,
    ::testing::Values(ScanCase{"EmptyStoreChapter1", 1, {}, 1, 0, std::nullopt},
                      ScanCase{"EmptyStoreChapter2", 2, {}, 18, 0, std::nullopt},
                      ScanCase{"Marks1To5", 1, range(1, 5), 6, 5, 963.5608f},
                      ScanCase{"GapMarks1And3", 1, {1, 3}, 3, 2, 1555.818f},
                      ScanCase{"AllChapter1Marks", 1, range(1, 18), 19, 18, -2642.581f},
                      ScanCase{"Mark17SharesTheEndPosition", 1, range(1, 17), 18, 17, -2642.581f},
                      ScanCase{"Chapter2OnlyMark18", 2, {18}, 19, 1, 1379.146f},
                      // The mark of level 29 is present but never tested.
                      ScanCase{"AllChapter2Marks", 2, range(18, 29), 29, 11, -1608.613f},
                      ScanCase{"Chapter2GapMarks18And20", 2, {18, 20}, 20, 2, 783.2119f},
                      ScanCase{"Chapter1IgnoresChapter2Marks", 1, range(19, 29), 1, 0,
                               std::nullopt},
                      ScanCase{"Chapter2IgnoresMarksBelow18", 2, range(1, 17), 18, 0, std::nullopt},
                      ScanCase{"UnknownChapterRunsNoScan", 3, range(1, 29), 0, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Five marks meet two locks: the scan has to stop hiding at the end of the list, yet still count
// to 1 + 5 = 6 and move the panel as it does with all 18 locks.
TEST(LevelSelectScan, MoreMarksThanLocksStillOpenLevels) {
  Page page(1, range(1, 5), 2);
  EXPECT_EQ(page.menu->highestUnlocked(), 6);
  EXPECT_EQ(page.hiddenLocks(), 2);
  EXPECT_FLOAT_EQ(page.panel->localPosition().x, 963.5608f);
}

TEST(LevelSelectScan, OnlyThePresenceOfAMarkCounts) {
  Page page(1, {}, 18);
  // Written after the scan: a page does not refresh.
  page.engine.store().setInt("level1", 1);
  // The extra frame gives the running page a chance to notice the new mark; the result must stay
  // 1.
  page.engine.runFrame(1.0f / 60.0f);
  EXPECT_EQ(page.menu->highestUnlocked(), 1);

  Engine& e = page.engine;
  e.store().setInt("level2", 0);      // value 0: still a mark
  e.store().setText("level3", "no");  // a text: still a mark
  e.loadSceneNow("mainmenu");
  e.runFrame(1.0f / 60.0f);
  // The reloaded page counts the mark of level 1 written earlier as well: 1 + 3 = 4.
  EXPECT_EQ(page.menu->highestUnlocked(), 4);
}

struct SelectCase {
  const char* name;
  int chapter;
  std::vector<int> marks;
  int level;
  bool opens;
};

class LevelSelectChoice : public ::testing::TestWithParam<SelectCase> {};

TEST_P(LevelSelectChoice, LogsTheNumberAndLoadsOnlyOpenLevels) {
  const SelectCase& c = GetParam();
  Page page(c.chapter, c.marks, c.chapter == 2 ? 11 : 18);
  // The capture starts after the page is built, so its lines come from selectLevel alone.
  LogCapture log(page.engine.log());
  page.menu->selectLevel(c.level);
  const std::string number = std::to_string(c.level);
  const std::string scene = "level" + number;
  if (c.opens) {
    // The number is logged for open and refused levels alike; the scene name follows only when the
    // level opens.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{number, scene}));
  } else {
    EXPECT_EQ(log.lines(), (std::vector<std::string>{number}));
  }
  // The scene name is read after a frame, so that a load requested by selectLevel has taken place.
  page.engine.runFrame(1.0f / 60.0f);
  EXPECT_EQ(page.engine.sceneName(), c.opens ? scene : std::string("mainmenu"));
}

// A level opens when it is not above the page's highest one. Marks 1 to 5 give 6, so 6 opens and 7
// does not. An empty chapter 2 page starts at 18, which is why it opens level 3, and chapter 3
// stays at 0 and refuses even level 1.
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelSelectChoice,
    ::testing::Values(SelectCase{"EmptyStoreLevel1Opens", 1, {}, 1, true},
                      SelectCase{"EmptyStoreLevel2Refused", 1, {}, 2, false},
                      SelectCase{"HighestOpenLevelAccepted", 1, range(1, 5), 6, true},
                      SelectCase{"OneAboveHighestRefused", 1, range(1, 5), 7, false},
                      SelectCase{"Chapter2EmptyRefuses19", 2, {}, 19, false},
                      SelectCase{"Chapter2Mark18Opens19", 2, {18}, 19, true},
                      SelectCase{"Chapter2AllMarksOpens29", 2, range(18, 28), 29, true},
                      SelectCase{"NotTiedToThePagesChapter", 2, {}, 3, true},
                      SelectCase{"UnknownChapterRefusesLevel1", 3, range(1, 29), 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rl
