#include "level/game_over_panel.h"

#include <cstdio>
#include <limits>

#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/store_keys.h"
#include "progress/world_rides.h"
#include "progress/world_tables.h"

namespace rl {

namespace {

constexpr Color kWinColor{255, 214, 90, 255};    // the panel's warm caption colour
constexpr Color kLossColor{255, 132, 104, 255};  // a crash reads warmer, towards red
constexpr Color kNewBestColor{140, 232, 120, 255};
constexpr Color kPlainLineColor{214, 222, 236, 255};

void write(Label* label, const std::string& text, Color color) {
  if (!label) return;
  label->text = text;
  label->color = color;
}

}  // namespace

std::optional<int32_t> clockTextHundredths(const std::string& text) {
  int minutes = 0, seconds = 0, hundredths = 0, used = 0;
  if (std::sscanf(text.c_str(), "%9d:%2d:%2d%n", &minutes, &seconds, &hundredths, &used) != 3)
    return std::nullopt;
  if (used != static_cast<int>(text.size()) || minutes < 0 || seconds < 0 || seconds > 59 ||
      hundredths < 0)
    return std::nullopt;
  const int64_t total = (static_cast<int64_t>(minutes) * 60 + seconds) * 100 + hundredths;
  if (total > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(total);
}

void writeClockText(std::string& out, int minutes, int seconds, int hundredths) {
  const auto twoDigits = [](int v) { return v >= 0 && v <= 99; };
  if (twoDigits(minutes) && twoDigits(seconds) && twoDigits(hundredths)) {
    const auto digit = [](int v) { return static_cast<char>('0' + v); };
    const char text[8] = {digit(minutes / 10),    digit(minutes % 10),   ':',
                          digit(seconds / 10),    digit(seconds % 10),   ':',
                          digit(hundredths / 10), digit(hundredths % 10)};
    out.assign(text, sizeof text);
    return;
  }
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", minutes, seconds, hundredths);
  out = buffer;
}

std::string hundredthsClockText(int32_t hundredths) {
  if (hundredths < 0) hundredths = 0;
  std::string text;
  writeClockText(text, hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
  return text;
}

void GameOverPanel::onStart() {
  const Store& store = engine().store();
  const std::string scene = engine().sceneName();
  bestTimeAtStart_ = storedInt(store, keys::bestTime(scene));
  if (bestTimeAtStart_ && *bestTimeAtStart_ <= 0)
    bestTimeAtStart_.reset();  // not a time a ride can take
}

void GameOverPanel::showResult(bool fell, const SavedFinish& saved) {
  const bool firstWin = !won_ && !fell;  // only the first report of a win writes its lines
  writeResult(fell, saved);
  arrangeButtons();
  if (firstWin) {
    world_ = engine().findComponent<WorldRides>();
    tables_ = engine().findComponent<WorldTables>();
    statusText_.reset();
    resultText_ = resultLine ? resultLine->text : "";
    worldText_.clear();
  }
}

void GameOverPanel::onFrame() {
  if (!won_ || !world_ || resultLine == nullptr) return;
  const std::string& scene = engine().sceneName();
  const std::string status = world_->statusLineOfScene(scene);
  const int level = WorldRides::levelOfScene(scene);
  const int storedBike = engine().store().getInt(keys::kSelectedBike, 1);
  const int bike = storedBike >= 1 && storedBike <= 3 ? storedBike : 1;
  // At the win, and again when the ride is ranked (its record may be the new one).
  if (tables_ && status != statusText_) tables_->want(level, bike);
  statusText_ = status;
  std::string now = status;
  if (const std::optional<WorldRecord> record =
          tables_ ? tables_->record(level, bike) : std::nullopt) {
    now += (now.empty() ? "" : "   ") + std::string("Record ") +
           hundredthsClockText(record->hundredths);
  }
  if (now == worldText_) return;
  worldText_ = now;
  if (worldLineWidth > 0.0f && !now.empty()) {
    const Vec3 at = resultLine->object().localPosition();
    resultLine->object().setLocalPosition({worldLineX, at.y, at.z});
    resultLine->size.x = worldLineWidth;
  }
  resultLine->text =
      resultText_.empty() || now.empty() ? resultText_ + now : resultText_ + "   " + now;
}

void GameOverPanel::arrangeButtons() {
  std::array<Widget*, 4> shown{};
  size_t count = 0;
  for (Widget* w : buttonRow) {
    if (w && w->object().activeSelf()) shown[count++] = w;
  }
  // Resume shows with the pause menu only; then it keeps the row's last slot.
  if (resume && resume->object().activeInHierarchy()) shown[count++] = resume;
  for (size_t i = 0; i < count; ++i) {
    SceneObject& o = shown[i]->object();
    const Vec3 at = o.localPosition();
    const float slot = static_cast<float>(i) - 0.5f * static_cast<float>(count - 1);
    o.setLocalPosition({slot * buttonStep, at.y, at.z});
  }
}

void GameOverPanel::writeResult(bool fell, const SavedFinish& saved) {
  const Store& store = engine().store();
  const bool wonBefore = won_;
  if (!fell) won_ = true;

  if (!won_) {
    write(caption, "Crashed", kLossColor);
    // As stored now: another copy of the game may have set a better time meanwhile.
    std::optional<int32_t> best = storedInt(store, keys::bestTime(engine().sceneName()));
    if (best && *best <= 0) best.reset();  // not a time a ride can take
    if (best) {
      write(resultLine, "Best time to beat  " + hundredthsClockText(*best), kPlainLineColor);
    } else {
      write(resultLine, "Reach the flag to set a time", kPlainLineColor);
    }
    return;
  }
  // A fall behind the flag keeps the win's view, and so does a second report of the
  // win (the flag calls for each "player" part that reaches it): the first finish's
  // save decided the lines; a later save of the same ride only finds it stored.
  if (fell || wonBefore) return;

  write(caption, "Finished!", kWinColor);
  // The score keeper has stored the finish, each best decided against what was
  // stored at that moment.
  newBest_ = saved.bestScore;
  if (newBest_) {
    write(resultLine, "New best!", kNewBestColor);
  } else if (saved.bestTime) {
    write(resultLine, "New best time!", kNewBestColor);
  } else if (saved.bestTimeBefore) {
    write(resultLine, "Best time  " + hundredthsClockText(*saved.bestTimeBefore), kPlainLineColor);
  } else {
    write(resultLine, "", kPlainLineColor);
  }
}

}  // namespace rl
