// The levels and their chapters, in one place: levels 1 .. kLevelCount, chapter 1
// holding 1 .. kChapter1LastLevel and chapter 2 the rest. A level's scene is
// "level" + N, its build index N; the completion mark of level kChapter1LastLevel
// opens chapter 2.
#pragma once

namespace rl {

inline constexpr int kLevelCount = 29;
inline constexpr int kChapter1LastLevel = 18;
inline constexpr int kChapterCount = 2;

// The chapter of level `levelNumber`: 1 up to kChapter1LastLevel, 2 after it.
constexpr int chapterOf(int levelNumber) {
  return levelNumber <= kChapter1LastLevel ? 1 : 2;
}
// The first and last level of `chapter` (1 or 2), and how many it holds.
constexpr int firstLevelOf(int chapter) {
  return chapter == 1 ? 1 : kChapter1LastLevel + 1;
}
constexpr int lastLevelOf(int chapter) {
  return chapter == 1 ? kChapter1LastLevel : kLevelCount;
}
constexpr int levelsIn(int chapter) {
  return lastLevelOf(chapter) - firstLevelOf(chapter) + 1;
}

static_assert(kChapter1LastLevel > 0 && kChapter1LastLevel < kLevelCount);
static_assert(levelsIn(1) + levelsIn(2) == kLevelCount);

}  // namespace rl
