#include "scenes/replay/watch_ride.h"

#include <system_error>
#include <variant>

#include "bike/control_button.h"
#include "level/game_over_panel.h"
#include "level/scene_controller.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/levels.h"
#include "progress/store_keys.h"
#include "scenes/level_hud.h"
#include "scenes/replay/ride_inputs.h"
#include "scenes/replay/ride_recorder.h"
#include "scenes/replay/ride_session.h"

namespace rl {

namespace {

constexpr Vec2 kWatchButtonSize{185, 110};  // four fit between the control buttons at 16:9
constexpr float kWatchButtonStep = 198;

// A copy of every entry of `from`, in memory: the watch reads the player's settings
// and writes nowhere that lasts.
std::unique_ptr<Store> copyInMemory(const Store& from, Log& log) {
  std::unique_ptr<Store> copy = openMemoryStore(log);
  for (const StoreEntry& e : from.entries()) {
    if (const auto* i = std::get_if<int32_t>(&e.value)) {
      copy->setInt(e.key, *i);
    } else {
      copy->setText(e.key, std::get<std::string>(e.value));
    }
  }
  return copy;
}

}  // namespace

// The engine's store while a ride is watched: reads and writes go to the copy in
// memory; a setting is written to the real store as well, so it lasts as in a ride.
class WatchStore : public Store {
 public:
  WatchStore(std::unique_ptr<Store> real, std::unique_ptr<Store> copy)
      : real_(std::move(real)), copy_(std::move(copy)) {}
  bool hasKey(std::string_view key) const override { return copy_->hasKey(key); }
  int32_t getInt(std::string_view key, int32_t fallback) const override {
    return copy_->getInt(key, fallback);
  }
  std::string getText(std::string_view key, std::string_view fallback) const override {
    return copy_->getText(key, fallback);
  }
  void setInt(std::string_view key, int32_t value) override {
    copy_->setInt(key, value);
    if (real_ && keys::isSetting(key)) real_->setInt(key, value);
  }
  void setText(std::string_view key, std::string_view value) override {
    copy_->setText(key, value);
    if (real_ && keys::isSetting(key)) real_->setText(key, value);
  }
  void deleteKey(std::string_view key) override {
    copy_->deleteKey(key);
    if (real_ && keys::isSetting(key)) real_->deleteKey(key);
  }
  void batch(const std::function<void()>& fn) override { copy_->batch(fn); }
  std::vector<StoreEntry> entries() const override { return copy_->entries(); }
  // The player's file is what can fail to take a setting.
  bool writable() const override { return real_ ? real_->writable() : copy_->writable(); }
  bool flush() override { return real_ ? real_->flush() : true; }

  std::unique_ptr<Store> takeReal() { return std::move(real_); }

 private:
  std::unique_ptr<Store> real_;
  std::unique_ptr<Store> copy_;
};

std::filesystem::path keptRideOf(int level) {
  const std::filesystem::path& folder = rideRecording().replayFolder;
  if (folder.empty()) return {};
  std::filesystem::path file = bestRideFile(folder, level);
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec) ? file : std::filesystem::path();
}

WatchedRide* watchedRide(const Engine& engine) {
  SceneObject* o = engine.findByName("WatchedRide");
  return o != nullptr ? o->get<WatchedRide>() : nullptr;
}

bool startWatching(Engine& engine, int level, std::string backTo, int backToChapter) {
  if (WatchedRide* w = watchedRide(engine)) {
    if (w->replay.level == level) {
      w->restart();
      return true;
    }
    return false;  // one watch at a time
  }
  const std::filesystem::path file = keptRideOf(level);
  if (file.empty()) return false;
  ReplayLoad load = loadReplayFile(file);
  if (!load.ok()) {
    engine.log().warning("the kept ride cannot be watched: " + load.error);
    return false;
  }
  if (load.replay.level != level) {
    engine.log().warning("the kept ride " + file.string() + " is of level " +
                         std::to_string(load.replay.level) + ", not " + std::to_string(level));
    return false;
  }
  SceneObject& o = engine.createObject("WatchedRide");
  engine.keepAcrossLoads(o);
  auto& w = o.add<WatchedRide>();
  w.replay = std::move(load.replay);
  w.backTo = std::move(backTo);
  w.backToChapter = backToChapter;
  w.realReplayFolder = rideRecording().replayFolder;
  w.realMaxStepsPerFrame = engine.time().maxStepsPerFrame;

  std::unique_ptr<Store> copy = copyInMemory(engine.store(), engine.log());
  if (w.replay.bike >= 1 && w.replay.bike <= 3) copy->setInt(keys::kSelectedBike, w.replay.bike);
  // The engine hands over the real store and takes the copy wrapped with it.
  std::unique_ptr<Store> real = engine.replaceStore(nullptr);
  auto watchStore = std::make_unique<WatchStore>(std::move(real), std::move(copy));
  w.store = watchStore.get();
  engine.replaceStore(std::move(watchStore));
  RideRecording none = rideRecording();
  none.replayFolder.clear();
  none.afterKeeping = nullptr;
  setRideRecording(std::move(none));
  // The replay player presses each step's inputs in the frame before it: one step a
  // frame keeps the ride exact.
  engine.setMaxStepsPerFrame(1);
  engine.setTimeScale(1.0f);
  engine.loadScene("level" + std::to_string(level));
  return true;
}

WatchEnd endWatchUnless(Engine& engine, const std::string& sceneName) {
  WatchedRide* w = watchedRide(engine);
  // Back to the watched level itself (from its win panel's Watch) is a ride of one's own.
  if (w == nullptr || (!w->leftByBack() && sceneName == "level" + std::to_string(w->replay.level)))
    return {};
  if (w->store != nullptr && &engine.store() == w->store) {
    std::unique_ptr<Store> real = w->store->takeReal();
    if (real) engine.replaceStore(std::move(real));  // the watch's store is dropped here
  }
  w->store = nullptr;
  WatchEnd end;
  if (w->leftByBack() && sceneName == w->backTo && w->backToChapter != 0)
    end = {w->backToChapter, w->replay.level};
  RideRecording back = rideRecording();
  back.replayFolder = w->realReplayFolder;
  setRideRecording(std::move(back));
  engine.setMaxStepsPerFrame(w->realMaxStepsPerFrame);
  engine.setTimeScale(1.0f);
  engine.destroy(w->object());
  return end;
}

void placeWatch(Engine& engine, int level) {
  WatchedRide* w = watchedRide(engine);
  if (w == nullptr || w->replay.level != level) return;
  engine.createObject("ReplayPlayer").add<ReplayPlayer>(w->replay);
  // The replay's fingers alone press the control buttons: a touch or a click on one
  // would push the ride off its recorded course.
  for (SceneObject* o : engine.objects()) {
    if (auto* button = o->get<ControlButtonScript>())
      button->onlyPointer = ButtonFingers::kFirstPointer + static_cast<int>(button->action);
  }
  // No ghost: it would ride the same ride on top of the watched bike.
  for (const char* name : {"GhostRide", "GhostMarkerBack", "GhostMarker", "GhostLabelBack",
                           "GhostLabel", "GhostSwitch"}) {
    if (SceneObject* o = engine.findByName(name)) {
      o->setActive(false);
      engine.destroy(*o);
    }
  }
  if (SceneObject* motion = engine.findByName("ReducedMotion"))
    motion->setLocalPosition(kPauseLoneLowerPosition);
  // The replay's own length ends it, as in RideSession.
  if (auto* recorder = engine.findComponent<RideRecorder>()) {
    const double recorded = static_cast<double>(w->replay.steps) * GameTime::kPhysicsStepSeconds;
    recorder->timeLimit =
        static_cast<float>(w->replay.result == RideResult::Timeout ? recorded : recorded + 50.0);
    recorder->keepsBestRide = false;
  }
  SceneObject* canvas = engine.findByName("LevelCanvas");
  if (canvas == nullptr) return;
  SceneObject& row = addWidgetObject(*canvas, "WatchControls");
  anchorTo(row, {0, -1}, {0, kWatchButtonSize.y * 0.5f + 20});
  w->controls = &row;
  w->controller = engine.findComponent<SceneConrtoller>();
  const Ref<WatchedRide> watch(w);
  auto button = [&](const char* name, int slot, const char* caption) -> Button& {
    Button& b =
        addWidget<Button>(row, name, {(static_cast<float>(slot) - 1.5f) * kWatchButtonStep, 0, 0},
                          caption, kWatchButtonSize);
    b.fontSize = 36;
    return b;
  };
  w->playPause = &button("WatchPlayPause", 0, "Pause");
  w->speed = &button("WatchSpeed", 1, "2x");
  Button& restart = button("WatchRestart", 2, "Restart");
  Button& back = button("WatchBack", 3, "Back");
  w->playPause->onClick = [watch] {
    if (watch) watch->setPaused(!watch->paused());
  };
  w->speed->onClick = [watch] {
    if (watch) watch->setTwiceSpeed(!watch->twiceSpeed());
  };
  restart.onClick = [watch] {
    if (watch) watch->restart();
  };
  back.onClick = [watch] {
    if (watch) watch->back();
  };
  w->setPaused(false);
}

int levelOfScene(const std::string& sceneName) {
  constexpr std::string_view kPrefix = "level";
  if (sceneName.size() <= kPrefix.size() || sceneName.compare(0, kPrefix.size(), kPrefix) != 0)
    return 0;
  int n = 0;
  for (size_t i = kPrefix.size(); i < sceneName.size(); ++i) {
    const char c = sceneName[i];
    if (c < '0' || c > '9' || n > kLevelCount) return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= kLevelCount ? n : 0;
}

WatchOffer::WatchOffer(SceneConrtoller* controller, GameOverPanel* panel, Button* button)
    : controller_(controller), panel_(panel), button_(button) {}
WatchOffer::~WatchOffer() = default;

void WatchOffer::onFrame() {
  if (shown_ || button_ == nullptr || !controller_ || !panel_) return;
  if (!controller_->gameOverShown() || !panel_->won() || watchedRide(engine()) != nullptr) return;
  const int level = levelOfScene(engine().sceneName());
  if (level == 0 || keptRideOf(level).empty()) return;
  shown_ = true;
  button_->object().setActive(true);
}

int watchFramesPerFrame(const Engine& engine) {
  const WatchedRide* w = watchedRide(engine);
  return w != nullptr && w->twiceSpeed() && !w->paused() ? 2 : 1;
}

void WatchedRide::setPaused(bool paused) {
  if (paused && !paused_) {
    scaleBeforePause_ = engine().time().timeScale;  // a slow-motion zone's, say
    engine().setTimeScale(0.0f);
  } else if (!paused && paused_) {
    engine().setTimeScale(scaleBeforePause_ > 0.0f ? scaleBeforePause_ : 1.0f);
  }
  paused_ = paused;
  showCaptions();
}

void WatchedRide::setTwiceSpeed(bool twice) {
  twice_ = twice;
  showCaptions();
}

void WatchedRide::restart() {
  paused_ = false;
  engine().setTimeScale(1.0f);
  engine().loadScene("level" + std::to_string(replay.level));
}

void WatchedRide::back() {
  leftByBack_ = true;
  engine().setTimeScale(1.0f);
  engine().loadScene(backTo);
}

void WatchedRide::onFrame() {
  // Held at 0 while paused: nothing else (a slow-motion zone) restarts the clock.
  if (paused_) engine().setTimeScale(0.0f);
  if (controls && controller) {
    const bool shown = !controller->paused();
    if (controls->activeSelf() != shown) controls->setActive(shown);
  }
}

void WatchedRide::showCaptions() {
  if (playPause) playPause->caption = paused_ ? "Play" : "Pause";
  if (speed) speed->caption = twice_ ? "1x" : "2x";
}

}  // namespace rl
