// One chapter's level select page. At start-up it reads the completion marks
// ("level" + N), removes one lock per mark found, raises the highest level that
// may be opened and moves its panel so the furthest open level is in view. The
// level buttons call selectLevel with their own level number.
#pragma once

#include <array>
#include <vector>

#include "platform/object.h"
#include "progress/levels.h"

namespace rl {

class LevelSelectMenu : public Component {
 public:
  // Lock overlays in removal order: the first mark found hides the first entry.
  // A page needs levelsIn(its chapter) entries, one per mark its scan reads; marks
  // beyond the entries given still open levels, they just hide nothing.
  std::vector<SceneObject*> locks;
  // The scrolling panel holding the level buttons; only its local x changes.
  SceneObject* levelSelectPanel = nullptr;
  int myChapter = 0;  // 1 or 2; any other value runs no scan

  // Logs the number; loads "level" + level (logging that name too) when open.
  void selectLevel(int level);

  int highestUnlocked() const { return highestUnlockedLevel; }

  // Panel local x (canvas units) after the mark of level N is found, which
  // brings level N + 1 to the centre. Chapter 1: N = 1 .. kChapter1LastLevel;
  // chapter 2: N = kChapter1LastLevel .. kLevelCount - 1.
  static const std::array<float, levelsIn(1)>& chapter1PanelX();  // index N - 1
  static const std::array<float, levelsIn(2)>& chapter2PanelX();  // index N - kChapter1LastLevel

 protected:
  void onStart() override;

 private:
  void checkPlayerProgressChapter1();
  void checkPlayerProgressChapter2();
  // Hides locks[counter] when there is such an entry; counts it either way.
  void removeLock(int& counter);

  int highestUnlockedLevel = 0;  // 0 until a scan sets it
};

}  // namespace rl
