/*
 * Grades a ride's time against its level's targets, words the result for display, and reads stored
 * medals back singly or as a tally. The numeric values of Medal matter throughout: they index the
 * text table and are the integers kept in the store.
 */
#include "progress/medals.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/log.h"
#include "platform/store.h"
#include "progress/store_keys.h"

namespace rl {

// Testing the tightest target first relies on gold < silver < bronze. Targets are inclusive: with
// gold at 1825, a time of 1825 earns gold and 1826 at best silver.
Medal medalForTime(const MedalTimes& times, int hundredths) {
  if (hundredths <= times.gold) return Medal::gold;
  if (hundredths <= times.silver) return Medal::silver;
  if (hundredths <= times.bronze) return Medal::bronze;
  return Medal::none;
}

std::optional<MedalTarget> nextMedalTarget(const MedalTimes& times, Medal earned) {
  switch (earned) {
    case Medal::none:
      return MedalTarget{Medal::bronze, times.bronze};
    case Medal::bronze:
      return MedalTarget{Medal::silver, times.silver};
    case Medal::silver:
      return MedalTarget{Medal::gold, times.gold};
    case Medal::gold:
      break;
  }
  return std::nullopt;
}

std::string_view medalName(Medal medal) {
  switch (medal) {
    case Medal::gold:
      return "gold";
    case Medal::silver:
      return "silver";
    case Medal::bronze:
      return "bronze";
    case Medal::none:
      break;
  }
  return "";
}

std::string medalLine(const MedalTimes& times, Medal earned) {
  static constexpr const char* kEarned[] = {"No medal", "Bronze medal", "Silver medal",
                                            "Gold medal!"};
  std::string line = kEarned[static_cast<int>(earned)];
  const std::optional<MedalTarget> next = nextMedalTarget(times, earned);
  if (!next) return line;
  // The clamp keeps minus signs out of the clock fields. For 1825: 1825 / 6000 = 0 minutes, 18 %
  // 60 = 18 seconds, 25 hundredths, giving "00:18:25".
  const int h = std::max(0, next->hundredths);
  char clock[48];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", h / 6000, h / 100 % 60, h % 100);
  return line + "  \u00b7  " + std::string(medalName(next->medal)) + " at " + clock;
}

Medal storedMedal(const Store& store, Log& log, std::string_view sceneName) {
  const std::string key = keys::medal(sceneName);
  if (!store.hasKey(key)) return Medal::none;
  const std::optional<int32_t> value = storedInt(store, key);
  // The key exists here, so an empty value means a text. The range check must precede the cast,
  // since medalLine indexes its table by the enum's value.
  if (!value || *value < 1 || *value > 3) {
    log.warning("store key '" + key + "' holds " +
                (!value ? std::string("a text") : std::to_string(*value)) +
                " where a medal 1 .. 3 is expected; read as no medal");
    return Medal::none;
  }
  return static_cast<Medal>(*value);
}

MedalTally countMedals(const Store& store, Log& log, int levelCount) {
  MedalTally tally;
  for (int n = 1; n <= levelCount; ++n) {
    // A damaged entry comes back as none, so it adds a warning but no medal, and counting
    // continues.
    switch (storedMedal(store, log, "level" + std::to_string(n))) {
      case Medal::gold:
        ++tally.gold;
        break;
      case Medal::silver:
        ++tally.silver;
        break;
      case Medal::bronze:
        ++tally.bronze;
        break;
      case Medal::none:
        break;
    }
  }
  return tally;
}

}  // namespace rl
