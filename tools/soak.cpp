// The soak: one process plays the whole game again and again, the way a player
// would, and watches its memory. Built with the sanitizers (scripts/soak.sh) it
// also reports any use after free, overflow, undefined behaviour or leak.
//
// One lap, starting and ending in the main menu:
//   the personal privacy-page link is pressed (its answer comes later: in one lap
//   in the main menu, in the other after the menu has gone), the settings button
//   forgets the consent answer and the consent screen is answered again (yes and
//   no in turn);
//   then for each bike 1..3 (chosen on the bike page where it is unlocked) and each
//   level 1..29 whose file is present (the first through play, chapter and level
//   buttons, later ones by the next-level button or from the menu): the level is ridden by the
//   autopilot to its end (finish, fall or the time limit), paused and resumed once through the
//   pause switch on the way; on the game-over panel some rides are replayed once, and then either
//   the next-level button or the main-menu button is pressed (by lap and level); a full-screen ad
//   from the simulated ads SDK is shown and closed for every ride.
// At the start and the end of each lap it prints the memory in use (the heap's
// bytes in use, or the sanitizer allocator's when built with AddressSanitizer) and
// the resident set size. Exit status 1 when the memory in use at the end of the
// last lap exceeds the end of the first lap by more than --tolerance-mib (the
// first lap fills the caches), or when the game gets stuck; 2 for a bad command line.
//
//   ridgeline_soak [--laps N | --seconds S] [--ride-limit SECONDS] [--tolerance-mib M]
//                  [--memory-store]
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "autopilot/autopilot.h"
#include "level/scene_controller.h"
#include "platform/ads_sdk.h"
#include "platform/audio.h"
#include "platform/browser.h"
#include "platform/config.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/privacy_service.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/store_keys.h"
#include "scenes/game_scenes.h"
#include "scenes/level_file.h"
#include "scenes/replay/ride_recorder.h"

#if defined(__SANITIZE_ADDRESS__)
#define RIDGELINE_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIDGELINE_SOAK_ASAN 1
#endif
#endif
#ifdef RIDGELINE_SOAK_ASAN
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// GCC ships the runtime but not this header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#endif

namespace rl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr float kFrame = GameTime::kPhysicsStep;  // one physics step a frame, as a ride run
constexpr double kMiB = 1024.0 * 1024.0;

struct Memory {
  double inUse = 0;  // bytes the program holds on the heap
  double rss = 0;    // bytes resident
};

Memory measure() {
  Memory m;
#ifdef RIDGELINE_SOAK_ASAN
  // Under AddressSanitizer the heap is the sanitizer's; mallinfo2 knows nothing of it.
  m.inUse = static_cast<double>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 heap = mallinfo2();
  m.inUse = static_cast<double>(heap.uordblks + heap.hblkhd);  // small blocks and mapped ones
#endif
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  if (statm >> pages >> resident)
    m.rss = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
  return m;
}

struct Options {
  int laps = 1;
  double seconds = 0;        // > 0: laps until this much wall time would be passed
  float rideLimit = 120.0f;  // game seconds before a ride ends as a timeout
  double toleranceMiB = 2.0;
  bool memoryStore = false;
};

struct Counts {
  int rides = 0, finished = 0, fell = 0, timeouts = 0;
  int replays = 0, nexts = 0, menus = 0, pauses = 0, interstitials = 0, consentResets = 0,
      privacyPages = 0;
  int bikePages = 0, levelButtons = 0;  // choices made through the menus' buttons
  int levelErrors = 0;                  // error lines on the log
};

class Soak {
 public:
  Soak(const Options& options, fs::path assetDir, fs::path dataDir)
      : o_(options), assetDir_(std::move(assetDir)), dataDir_(std::move(dataDir)) {}

  // False, with the reason printed, when the game could not be set up or got stuck.
  bool setUp();
  bool lap(int number);
  const Counts& counts() const { return counts_; }

 private:
  bool fail(const std::string& why) {
    std::fprintf(stderr, "soak: %s (scene %s)\n", why.c_str(), engine_->sceneName().c_str());
    return false;
  }
  void frame() {
    ads_->advance(kFrame);
    privacy_->advance(kFrame);
    engine_->runFrame(kFrame);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // A tap at the widget's centre, and the frame that routes it.
  bool tap(Widget* w, const char* what);
  bool tapNamed(const char* objectName);
  // The same when the button is there, shown and not covered; false otherwise.
  bool tapIfShown(const std::string& objectName);
  void chooseBike(int bike);
  // Frames until the scene is `name`, at most `limit`.
  bool waitForScene(const std::string& name, int limit = 300);
  bool toMainMenu();
  bool resetConsent(bool accept);
  // Rides the level scene now loaded to its panel. Pauses once on the way.
  bool ride(int level);
  bool interstitial();
  bool levelPresent(int level) const { return fs::exists(levelFilePath(assetDir_, level)); }

  const Options& o_;
  fs::path assetDir_, dataDir_;
  std::unique_ptr<Engine> engine_;
  SimulatedAdsSdk* ads_ = nullptr;
  SimulatedPrivacyService* privacy_ = nullptr;
  Counts counts_;
  bool shownThisRide_ = false;
  int logSink_ = 0;
};

bool Soak::setUp() {
  EngineServices services;
  Log openLog;
  services.store =
      o_.memoryStore ? openMemoryStore(openLog) : openFileStore(dataDir_ / "progress.db", openLog);
  auto ads = std::make_unique<SimulatedAdsSdk>(SimulatedAdsSettings{0.3f, 0.1f, 7});
  ads_ = ads.get();
  services.ads = std::move(ads);
  auto privacy = std::make_unique<SimulatedPrivacyService>(gameConfig().privacyPageUrl);
  privacy_ = privacy.get();
  services.privacy = std::move(privacy);
  services.seed = 11;
  engine_ = std::make_unique<Engine>(std::move(services));
  logSink_ = engine_->log().addSink([this](LogLevel level, std::string_view line) {
    if (level != LogLevel::Error) return;
    ++counts_.levelErrors;
    std::fprintf(stderr, "soak: game error: %.*s\n", static_cast<int>(line.size()), line.data());
  });

  GameContent content;
  content.assetDir = assetDir_;
  content.clips = makeGameClips(22050);
  std::string error;
  if (!registerGameScenes(*engine_, content, &error)) return fail(error);
  setRideRecording({o_.memoryStore ? fs::path() : dataDir_ / "replays", "soak"});
  // Every level scene gets the autopilot and a time limit for its ride.
  engine_->onSceneLoaded([this](const std::string& name) {
    if (name.rfind("level", 0) != 0) return;
    if (RideRecorder* recorder = engine_->findComponent<RideRecorder>()) {
      recorder->timeLimit = o_.rideLimit;
      placeAutopilot(*engine_);
    }
  });

  // First launch: the consent screen waits for an answer.
  engine_->loadSceneNow("gdpr");
  frames(2);
  if (!tapNamed("Yes")) return false;
  return waitForScene("mainmenu") || fail("the consent screen did not lead to the main menu");
}

bool Soak::tap(Widget* w, const char* what) {
  if (w == nullptr) return fail(std::string("no ") + what);
  if (!w->object().activeInHierarchy()) return fail(std::string(what) + " is hidden");
  const Vec2 p = w->canvasCentre();
  if (engine_->ui().hit(p) != w) return fail(std::string(what) + " is covered");
  engine_->pointerDown(1, p);
  engine_->pointerUp(1, p);
  frame();
  return true;
}

bool Soak::tapNamed(const char* objectName) {
  SceneObject* o = engine_->findByName(objectName);
  Widget* w = nullptr;
  if (o != nullptr) {
    if (Button* b = o->get<Button>()) w = b;
  }
  return tap(w, objectName);
}

bool Soak::tapIfShown(const std::string& objectName) {
  SceneObject* o = engine_->findByName(objectName);
  Button* b = o != nullptr ? o->get<Button>() : nullptr;
  if (b == nullptr || !b->object().activeInHierarchy() || engine_->ui().hit(b->canvasCentre()) != b)
    return false;
  return tap(b, objectName.c_str());
}

void Soak::chooseBike(int bike) {
  // A locked bike has no select button shown: then the store is set, as --bike does.
  bool chosen = false;
  if (tapIfShown("BikeSelect")) {
    frames(2);
    chosen = tapIfShown("SelectBike" + std::to_string(bike));
    frames(2);
    tapIfShown("Back");
    frames(2);
  }
  if (chosen && engine_->store().getInt(keys::kSelectedBike) == bike) {
    ++counts_.bikePages;
  } else {
    engine_->store().setInt(keys::kSelectedBike, bike);
  }
}

bool Soak::waitForScene(const std::string& name, int limit) {
  for (int i = 0; i < limit && engine_->sceneName() != name; ++i) frame();
  if (engine_->sceneName() != name) return false;
  frames(2);  // start-up steps
  return true;
}

bool Soak::toMainMenu() {
  if (engine_->sceneName() == "mainmenu") return true;
  engine_->setTimeScale(1.0f);
  engine_->loadSceneNow("mainmenu");
  frames(2);
  return true;
}

bool Soak::resetConsent(bool accept) {
  // The address is answered 0.4 s later; when the menu has gone by then, the answer
  // must find the link gone and be dropped.
  auto* browser = dynamic_cast<RecordingBrowser*>(&engine_->browser());
  const size_t opened = browser != nullptr ? browser->opened().size() : 0;
  if (!tapNamed("MyPrivacy")) return false;
  if (accept) {
    frames(40);
    if (browser != nullptr && browser->opened().size() != opened + 1)
      return fail("the privacy page did not open");
  }
  ++counts_.privacyPages;
  if (!tapNamed("Settings")) return false;
  if (!waitForScene("gdpr")) return fail("the settings button did not open the consent screen");
  if (engine_->store().hasKey(keys::kGdpr)) return fail("the consent answer was not forgotten");
  if (!tapNamed(accept ? "Yes" : "No")) return false;
  if (!waitForScene("mainmenu")) return fail("the consent answer did not lead to the main menu");
  frames(30);
  if (browser != nullptr && browser->opened().size() != opened + (accept ? 1 : 0)) {
    return fail("the privacy page opened after its link had gone");
  }
  if (engine_->store().getText(keys::kGdpr) != (accept ? "0" : "1"))
    return fail("the consent answer was not kept");
  ++counts_.consentResets;
  return true;
}

bool Soak::interstitial() {
  // One ad a ride: the panel's buttons show one (every next level, a third of the
  // replays); otherwise the manager is asked here, as those buttons ask it.
  if (!ads_->view().interstitialVisible && !shownThisRide_) {
    Ads* manager = Ads::present();
    if (manager == nullptr) return fail("no ads manager");
    for (int i = 0; i < 200 && !ads_->view().interstitialVisible; ++i) {
      manager->ShowInterstitial();
      if (!ads_->view().interstitialVisible)
        frames(5);  // still loading, or a failed load asked again
    }
  }
  if (ads_->view().interstitialVisible) {
    frames(3);
    ads_->closeInterstitial();
    frame();
    ++counts_.interstitials;
    shownThisRide_ = true;
  }
  return true;
}

bool Soak::ride(int level) {
  const std::string scene = "level" + std::to_string(level);
  if (engine_->sceneName() != scene) return fail("expected " + scene);
  Ref<RideRecorder> recorder = engine_->findComponent<RideRecorder>();
  SceneConrtoller* controller = engine_->findComponent<SceneConrtoller>();
  if (!recorder || controller == nullptr)
    return fail("the level scene has no ride recorder or level controller");
  // A ride in slow motion runs a step only every few frames; the panel comes 2 s after the end.
  const long maxFrames = static_cast<long>(o_.rideLimit / kFrame / 0.3f) + 2000;
  const int64_t pauseAt = 40 + 13 * level;  // physics steps into the ride
  bool paused = false;
  for (long f = 0; recorder && !recorder->ended() && f < maxFrames; ++f) {
    frame();
    if (!paused && recorder && !recorder->ended() && recorder->steps() >= pauseAt &&
        !controller->gameOverShown()) {
      paused = true;
      if (!tap(controller->pauseResume, "the pause switch")) return false;
      const double clock = engine_->time().clock;
      frames(20);
      if (engine_->time().timeScale != 0.0f || engine_->time().clock != clock)
        return fail("the pause did not hold the clock");
      if (!tap(controller->pauseResume, "the pause switch")) return false;
      if (engine_->time().timeScale != 1.0f)
        return fail("resuming did not set the time scale to 1");
      ++counts_.pauses;
    }
  }
  if (!recorder) return fail("the level scene was left during the ride");
  if (!recorder->ended()) return fail("the ride did not end");
  ++counts_.rides;
  switch (*recorder->result()) {
    case RideResult::Finished:
      ++counts_.finished;
      break;
    case RideResult::Fell:
      ++counts_.fell;
      break;
    case RideResult::Timeout:
      ++counts_.timeouts;
      break;
  }
  // The silent sound device records every call; a real one keeps nothing.
  if (auto* rec = dynamic_cast<RecordingAudio*>(&engine_->audio().backend())) rec->clear();
  if (!controller->gameOverShown()) {
    // A timeout ends the ride without a panel: the pause menu offers the same buttons.
    if (!tap(controller->pauseResume, "the pause switch")) return false;
  }
  return true;
}

bool Soak::lap(int number) {
  if (!toMainMenu()) return false;
  if (!resetConsent(number % 2 == 1)) return false;
  for (int bike = 1; bike <= 3; ++bike) {
    if (!toMainMenu()) return false;
    chooseBike(bike);
    // The first level through the menus: play, chapter 1, its first level button.
    if (levelPresent(1) && tapIfShown("Play")) {
      frames(2);
      if (tapIfShown("Chapter1")) {
        frames(2);
        if (tapIfShown("Level1") && waitForScene("level1")) ++counts_.levelButtons;
      }
    }
    for (int level = 1; level <= kLevelCount; ++level) {
      if (!levelPresent(level)) continue;
      const std::string scene = "level" + std::to_string(level);
      if (engine_->sceneName() != scene) {
        if (!toMainMenu()) return false;
        engine_->loadScene(scene);  // what a level button of the level select does
        if (!waitForScene(scene)) return fail("could not open " + scene);
      }
      shownThisRide_ = false;
      if (!ride(level)) return false;
      SceneConrtoller* controller = engine_->findComponent<SceneConrtoller>();
      if ((number + level + bike) % 3 == 0) {
        // Once: replay, ride again.
        if (!tap(controller->replay, "the replay button")) return false;
        if (!waitForScene(scene)) return fail("the replay did not reload " + scene);
        ++counts_.replays;
        shownThisRide_ = ads_->view().interstitialVisible;
        if (!interstitial()) return false;
        if (!ride(level)) return false;
        controller = engine_->findComponent<SceneConrtoller>();
      }
      const bool useNext = number % 2 == 1 && level < kLevelCount && levelPresent(level + 1) &&
                           controller->next != nullptr &&
                           controller->next->object().activeInHierarchy();
      if (useNext) {
        if (!tap(controller->next, "the next-level button")) return false;
        const std::string nextScene = "level" + std::to_string(level + 1);
        if (!waitForScene(nextScene))
          return fail("the next-level button did not open " + nextScene);
        ++counts_.nexts;
        shownThisRide_ = shownThisRide_ || ads_->view().interstitialVisible;
      } else {
        if (!tap(controller->mainmenu, "the main-menu button")) return false;
        if (!waitForScene("mainmenu"))
          return fail("the main-menu button did not open the main menu");
        ++counts_.menus;
      }
      if (!interstitial()) return false;
    }
  }
  return toMainMenu();
}

bool parseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    char* end = nullptr;
    if (a == "--memory-store") {
      o->memoryStore = true;
      continue;
    }
    if (v == nullptr) {
      std::fprintf(stderr, "soak: %s needs a value\n", a.c_str());
      return false;
    }
    const double x = std::strtod(v, &end);
    if (end == v || *end != '\0' || !(x > 0)) {
      std::fprintf(stderr, "soak: %s needs a positive number, got '%s'\n", a.c_str(), v);
      return false;
    }
    ++i;
    if (a == "--laps" && x == static_cast<int>(x)) {
      o->laps = static_cast<int>(x);
    } else if (a == "--seconds") {
      o->seconds = x;
    } else if (a == "--ride-limit") {
      o->rideLimit = static_cast<float>(x);
    } else if (a == "--tolerance-mib") {
      o->toleranceMiB = x;
    } else {
      std::fprintf(stderr, "soak: unknown option %s\n", a.c_str());
      return false;
    }
  }
  return true;
}

int run(int argc, char** argv) {
  Options options;
  if (!parseArgs(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: ridgeline_soak [--laps N | --seconds S] [--ride-limit SECONDS] "
                 "[--tolerance-mib M] [--memory-store]\n");
    return 2;
  }
  const char* envAssets = std::getenv("RIDGELINE_ASSETS");
  const fs::path assetDir =
      envAssets != nullptr ? fs::path(envAssets) : fs::path(RIDGELINE_ASSET_DIR);
  std::string pattern = (fs::temp_directory_path() / "ridgeline-soak-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "soak: cannot make a temporary directory: %s\n", std::strerror(errno));
    return 1;
  }
  const fs::path dataDir = pattern;
  Log configLog;
  // As the program does: the shipped privacy pages as the file addresses the browser opens.
  GameConfig config = loadGameConfig(assetDir / "config" / "game.json", configLog);
  resolveShippedPages(config, assetDir, "", configLog);
  setGameConfig(std::move(config));

  int status = 0;
  {
    Soak soak(options, assetDir, dataDir);
    const auto started = Clock::now();
    const auto elapsed = [&] {
      return std::chrono::duration<double>(Clock::now() - started).count();
    };
    std::vector<Memory> ends;
    if (!soak.setUp()) status = 1;
    double lastLap = 0;
    for (int n = 1; status == 0; ++n) {
      if (options.seconds > 0 ? (n > 1 && elapsed() + lastLap > options.seconds) : n > options.laps)
        break;
      const Memory a = measure();
      std::printf("lap %d start: in use %.2f MiB, resident %.1f MiB\n", n, a.inUse / kMiB,
                  a.rss / kMiB);
      std::fflush(stdout);
      const double lapStart = elapsed();
      if (!soak.lap(n)) {
        status = 1;
        break;
      }
      lastLap = elapsed() - lapStart;
      const Memory b = measure();
      ends.push_back(b);
      const Counts& c = soak.counts();
      std::printf(
          "lap %d end: in use %.2f MiB, resident %.1f MiB (%.0f s; so far %d rides: %d finished, "
          "%d fell, "
          "%d timed out; %d replays, %d next level, %d main menu, %d pauses, %d interstitials, "
          "%d privacy pages, %d consent resets, %d bikes and %d levels chosen by button, %d game "
          "errors)\n",
          n, b.inUse / kMiB, b.rss / kMiB, lastLap, c.rides, c.finished, c.fell, c.timeouts,
          c.replays, c.nexts, c.menus, c.pauses, c.interstitials, c.privacyPages, c.consentResets,
          c.bikePages, c.levelButtons, c.levelErrors);
      std::fflush(stdout);
    }
    if (status == 0 && !ends.empty()) {
      const double grown = (ends.back().inUse - ends.front().inUse) / kMiB;
      std::printf(
          "soak: %zu laps in %.0f s; memory in use at the last lap's end %+.2f MiB (%+.0f bytes) "
          "against "
          "the first's (tolerance %.1f MiB)\n",
          ends.size(), elapsed(), grown, ends.back().inUse - ends.front().inUse,
          options.toleranceMiB);
      if (grown > options.toleranceMiB) {
        std::printf("soak: FAILED: the memory in use grows from lap to lap\n");
        status = 1;
      }
    }
  }
  setGameConfig({});
  std::error_code ec;
  fs::remove_all(dataDir, ec);
  return status;
}

}  // namespace
}  // namespace rl

int main(int argc, char** argv) {
  return rl::run(argc, argv);
}
