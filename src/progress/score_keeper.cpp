#include "progress/score_keeper.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/engine.h"
#include "platform/store.h"
#include "progress/store_keys.h"

namespace rl {

std::optional<int32_t> ScoreKeeperScript::readInt(std::string_view key) const {
  Store& store = engine().store();
  if (!store.hasKey(key)) return std::nullopt;
  const std::optional<int32_t> value = storedInt(store, key);
  if (!value) {
    engine().log().warning("store key '" + std::string(key) +
                           "' holds a text where an integer is expected; read as absent");
  }
  return value;
}

SavedFinish ScoreKeeperScript::saveScore(int newScore) {
  return saveScore(newScore, Medal::none);
}

SavedFinish ScoreKeeperScript::saveScore(int newScore, Medal medal,
                                         std::optional<int32_t> timeHundredths) {
  const std::string& scene = engine().sceneName();
  const std::string key = keys::score(scene);
  const std::string timeKey = keys::bestTime(scene);
  Store& store = engine().store();
  SavedFinish saved;
  // Reads and writes in one batch, an immediate transaction on a file store: another
  // copy of the game on the same data folder cannot write between the read of the
  // old bests and the new ones, and a kill between the writes keeps none of them
  // (the total never goes out of step with the best scores, nor the medal with its ride).
  store.batch([&] {
    saved = {};
    const std::optional<int32_t> oldBest = readInt(key);
    saved.bestScore = !oldBest || *oldBest < newScore;  // only a strictly higher score counts
    saved.bestMedal = medal > storedMedal(store, engine().log(), scene);
    // A text or a time no ride can take (0 or less) is damage and counts as none.
    saved.bestTimeBefore = storedInt(store, timeKey);
    if (saved.bestTimeBefore && *saved.bestTimeBefore <= 0) saved.bestTimeBefore.reset();
    saved.bestTime = timeHundredths && *timeHundredths > 0 &&
                     (!saved.bestTimeBefore || *timeHundredths < *saved.bestTimeBefore);
    if (saved.bestScore) {
      store.setInt(key, newScore);
      updateTotalScore(newScore, oldBest.value_or(0));
    }
    if (saved.bestMedal) store.setInt(keys::medal(scene), static_cast<int32_t>(medal));
    if (saved.bestTime) store.setInt(timeKey, *timeHundredths);
    // A player who takes part in the world tables gets the new best into the outbox in
    // this same batch, so no kill can keep the best and lose the send (WorldRides).
    if ((saved.bestScore || saved.bestTime) && storedInt(store, keys::kWorldJoin) == 1) {
      const std::string box = keys::worldOutbox(scene);
      const int32_t before = std::max<int32_t>(0, storedInt(store, box).value_or(0));
      store.setInt(box, before % 1000000 + 1);
    }
  });
  return saved;
}

void ScoreKeeperScript::updateTotalScore(int newScore, int oldScore) {
  int64_t total = int64_t{newScore} - int64_t{oldScore};
  if (const std::optional<int32_t> stored = readInt(keys::kTotalScore)) total += *stored;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  if (total > kMax || total < kMin) {
    const int64_t bound = total > kMax ? kMax : kMin;
    engine().log().warning("total points " + std::to_string(total) +
                           " do not fit in 32 bits; stored as " + std::to_string(bound));
    total = bound;
  }
  engine().store().setInt(keys::kTotalScore, static_cast<int32_t>(total));
}

int ScoreKeeperScript::getScore() {
  return readInt(keys::score(engine().sceneName())).value_or(0);
}

int ScoreKeeperScript::getTotalScore() {
  return readInt(keys::kTotalScore).value_or(0);
}

}  // namespace rl
