// The level count and the chapter boundary against the numbers the documents give
// (README: 29 levels in two chapters; docs/levels.md: chapter 1 is levels 1 .. 18,
// chapter 2 levels 19 .. 29), written here as literals on purpose.
#include "progress/levels.h"

#include <gtest/gtest.h>

namespace rl {
namespace {

TEST(Levels, CountAndChaptersAreTheDocumentedOnes) {
  EXPECT_EQ(kLevelCount, 29);
  EXPECT_EQ(kChapterCount, 2);
  EXPECT_EQ(firstLevelOf(1), 1);
  EXPECT_EQ(lastLevelOf(1), 18);
  EXPECT_EQ(firstLevelOf(2), 19);
  EXPECT_EQ(lastLevelOf(2), 29);
  EXPECT_EQ(levelsIn(1), 18);
  EXPECT_EQ(levelsIn(2), 11);
}

TEST(Levels, EveryLevelFallsInTheChapterThatHoldsIt) {
  EXPECT_EQ(chapterOf(1), 1);
  EXPECT_EQ(chapterOf(18), 1);
  EXPECT_EQ(chapterOf(19), 2);
  EXPECT_EQ(chapterOf(29), 2);
  for (int n = 1; n <= kLevelCount; ++n) {
    const int c = chapterOf(n);
    EXPECT_GE(n, firstLevelOf(c)) << "level " << n;
    EXPECT_LE(n, lastLevelOf(c)) << "level " << n;
  }
}

}  // namespace
}  // namespace rl
