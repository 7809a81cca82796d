// Medals from finish times, and the stored medals read back.
#include "progress/medals.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/log.h"
#include "platform/store.h"

namespace rl {
namespace {

// Checks how a finish time becomes a medal, a line of text and a stored count. The medal that
// medalForTime returns is handed on to nextMedalTarget, so the two must agree on the same limits.
// The last test fills an in-memory store by hand and lets countMedals read it back.
constexpr MedalTimes kTimes{4000, 2550, 1825};  // bronze 40 s, silver 25.5 s, gold 18.25 s

struct TimeCase {
  int hundredths;
  Medal earned;
  Medal next;  // the medal the next target is for; none after gold
  int nextHundredths;
};

TEST(Medals, AFinishTimeEarnsTheBestMedalItReachesAndNamesTheNextTarget) {
  // Each limit stands next to the time one hundredth slower: 1825 is still gold, 1826 is silver. A
  // strict comparison in place of an inclusive one fails here.
  const TimeCase cases[] = {
      {1, Medal::gold, Medal::none, 0},           {1825, Medal::gold, Medal::none, 0},
      {1826, Medal::silver, Medal::gold, 1825},   {2550, Medal::silver, Medal::gold, 1825},
      {2551, Medal::bronze, Medal::silver, 2550}, {4000, Medal::bronze, Medal::silver, 2550},
      {4001, Medal::none, Medal::bronze, 4000},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.hundredths);
    const Medal earned = medalForTime(kTimes, c.hundredths);
    EXPECT_EQ(earned, c.earned);
    const auto next = nextMedalTarget(kTimes, earned);
    // Medal::none in the table means that no target may come back, which is the case after gold
    // only.
    ASSERT_EQ(next.has_value(), c.next != Medal::none);
    if (next) {
      EXPECT_EQ(next->medal, c.next);
      EXPECT_EQ(next->hundredths, c.nextHundredths);
    }
  }
}

TEST(Medals, TheWinLineNamesTheMedalAndTheTimeOfTheNext) {
  EXPECT_EQ(medalLine(kTimes, Medal::gold), "Gold medal!");
  EXPECT_EQ(medalLine(kTimes, Medal::silver), "Silver medal  \u00b7  gold at 00:18:25");
  EXPECT_EQ(medalLine(kTimes, Medal::bronze), "Bronze medal  \u00b7  silver at 00:25:50");
  EXPECT_EQ(medalLine(kTimes, Medal::none), "No medal  \u00b7  bronze at 00:40:00");
  // 6123 hundredths are 61.23 s, so the seconds must carry into the minutes: 01:01:23.
  EXPECT_EQ(medalLine(MedalTimes{9000, 7000, 6123}, Medal::silver),
            "Silver medal  \u00b7  gold at 01:01:23");
}

TEST(Medals, TheTallyCountsEachLevelsStoredMedalAndSkipsDamagedOnes) {
  Log log;
  auto store = openMemoryStore(log);
  store->setInt("medallevel1", 3);
  store->setInt("medallevel2", 3);
  store->setInt("medallevel5", 2);
  store->setInt("medallevel29", 1);
  store->setInt("medallevel30", 3);       // no such level
  store->setText("medallevel7", "gold");  // damaged
  store->setInt("medallevel8", 0);        // out of range
  // Capturing starts once the store is filled, so the lines checked below come from the count.
  LogCapture lines(log);
  // The 29 bounds the levels read: medallevel30 holds a valid gold, yet gold stays at 2 and no
  // third line is logged.
  const MedalTally tally = countMedals(*store, log, 29);
  EXPECT_EQ(tally.gold, 2);
  EXPECT_EQ(tally.silver, 1);
  EXPECT_EQ(tally.bronze, 1);
  EXPECT_EQ(tally.total(), 4);
  ASSERT_EQ(lines.lines().size(), 2u) << "each damaged entry is reported";
  EXPECT_NE(lines.lines()[0].find("medallevel7"), std::string::npos) << lines.lines()[0];
  EXPECT_EQ(store->getText("medallevel7"), "gold") << "a read never changes the store";
}

}  // namespace
}  // namespace rl
