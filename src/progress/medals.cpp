#include "progress/medals.h"

#include <limits>
#include <string>

#include "platform/log.h"
#include "platform/store.h"
#include "progress/store_keys.h"

namespace rl {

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

Medal storedMedal(const Store& store, Log& log, std::string_view sceneName) {
  const std::string key = keys::medal(sceneName);
  if (!store.hasKey(key)) return Medal::none;
  // A stored integer cannot equal both fallbacks, so this tells an integer from a text.
  const int32_t low = store.getInt(key, std::numeric_limits<int32_t>::min());
  const int32_t high = store.getInt(key, std::numeric_limits<int32_t>::max());
  if (low != high || low < 1 || low > 3) {
    log.warning("store key '" + key + "' holds " +
                (low != high ? std::string("a text") : std::to_string(low)) +
                " where a medal 1 .. 3 is expected; read as no medal");
    return Medal::none;
  }
  return static_cast<Medal>(low);
}

MedalTally countMedals(const Store& store, Log& log, int levelCount) {
  MedalTally tally;
  for (int n = 1; n <= levelCount; ++n) {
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
