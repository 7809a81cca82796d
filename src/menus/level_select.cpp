/*
 * Scans the completion marks of one chapter at start-up and turns their count into the highest
 * level that may be opened, the locks removed and the panel's position. selectLevel later checks a
 * pressed level against that result, so it depends on the scan having run.
 */
#include "menus/level_select.h"

#include <string>

#include "platform/engine.h"
#include "platform/store.h"

namespace rl {

// The last two values are equal: the marks of levels 17 and 18 leave the panel in the same place,
// since no further level of this chapter follows.
const std::array<float, levelsIn(1)>& LevelSelectMenu::chapter1PanelX() {
  static const std::array<float, levelsIn(1)> x = {
      2165.743f,  1862.36f,   1555.818f,  1258.138f,  963.5608f,  659.6774f,
      361.3545f,  63.99921f,  -240.9938f, -547.3761f, -838.8557f, -1137.261f,
      -1431.942f, -1731.989f, -2031.441f, -2337.2f,   -2642.581f, -2642.581f};
  return x;
}

const std::array<float, levelsIn(2)>& LevelSelectMenu::chapter2PanelX() {
  static const std::array<float, levelsIn(2)> x = {1379.146f,  1102.98f,   783.2119f,  479.6494f,
                                                   179.237f,   -122.4254f, -440.7989f, -733.9576f,
                                                   -1043.103f, -1339.368f, -1608.613f};
  return x;
}

void LevelSelectMenu::onStart() {
  if (myChapter == 1) checkPlayerProgressChapter1();
  if (myChapter == 2) checkPlayerProgressChapter2();
}

void LevelSelectMenu::removeLock(int& counter) {
  if (counter < static_cast<int>(locks.size()) && locks[counter]) locks[counter]->setActive(false);
  ++counter;
}

// The limit counts marks, while the panel follows the highest one. With marks for levels 1 and 3
// but not 2, the limit is 3, two locks go and the panel ends at entry 2, 1555.818.
void LevelSelectMenu::checkPlayerProgressChapter1() {
  const Vec3 start = levelSelectPanel ? levelSelectPanel->localPosition() : Vec3{};
  highestUnlockedLevel = 1;
  int lock = 0;
  const Store& store = engine().store();
  for (int n = firstLevelOf(1); n <= lastLevelOf(1); ++n) {
    if (!store.hasKey("level" + std::to_string(n))) continue;  // a gap does not end the scan
    ++highestUnlockedLevel;
    removeLock(lock);
    if (levelSelectPanel)
      levelSelectPanel->setLocalPosition({chapter1PanelX()[n - 1], start.y, start.z});
  }
}

void LevelSelectMenu::checkPlayerProgressChapter2() {
  const Vec3 start = levelSelectPanel ? levelSelectPanel->localPosition() : Vec3{};
  // Chapter 2 begins with the level that chapter 1's last mark opens.
  highestUnlockedLevel = lastLevelOf(1);
  int lock = 0;
  const Store& store = engine().store();
  for (int opens = firstLevelOf(2); opens <= lastLevelOf(2); ++opens) {
    if (!store.hasKey("level" + std::to_string(opens - 1))) continue;
    // The mark of level 18 raises the limit from 18 to 19; without any mark it stays at 18 and the
    // whole page is refused.
    ++highestUnlockedLevel;
    removeLock(lock);
    if (levelSelectPanel) {
      levelSelectPanel->setLocalPosition(
          {chapter2PanelX()[opens - firstLevelOf(2)], start.y, start.z});
    }
  }
}

void LevelSelectMenu::selectLevel(int level) {
  engine().log().info(std::to_string(level));
  if (highestUnlockedLevel < level) return;  // not open yet: refused without a word
  const std::string scene = "level" + std::to_string(level);
  engine().log().info(scene);
  engine().loadScene(scene);
}

}  // namespace rl
