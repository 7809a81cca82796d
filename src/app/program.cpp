#include "app/program.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/backends/mixer_audio.h"
#include "app/backends/own_view_store.h"
#include "app/backends/traced_store.h"
#include "app/backends/url_opener.h"
#include "app/backends/web_platform.h"
#include "app/cli.h"
#include "app/input.h"
#include "app/paths.h"
#include "app/program_steps.h"
#include "app/render/renderer.h"
#include "app/ride_modes.h"
#include "app/script.h"
#include "app/store_json.h"
#include "app/world.h"
#include "platform/ads_sdk.h"
#include "platform/audio.h"
#include "platform/config.h"
#include "platform/engine.h"
#include "platform/privacy_service.h"
#include "platform/store.h"
#include "progress/store_keys.h"
#include "scenes/game_scenes.h"
#include "scenes/level_file_play.h"
#include "scenes/replay/ride_recorder.h"
#include "sound/clips.h"

namespace rl::app {
namespace {

std::unique_ptr<Store> openStoreFile(const CliOptions& o, Log& log) {
  std::filesystem::path dir =
      o.dataDir ? std::filesystem::path(*o.dataDir) : defaultDataDirectory();
  if (dir.empty()) {
    log.warning("no home directory and no --data-dir: progress is kept in memory for this run");
    return openMemoryStore(log);
  }
  return openFileStore(dir / "progress.db", log);
}

}  // namespace

Program::Program(const CliOptions& options, Clock::time_point started)
    : o_(options), started_(started) {}

Program::~Program() {
  input_.reset();
  renderer_.reset();
  text_.close();
  engine_.reset();  // the sound device closes with the engine's audio backend
  window_.close();
  if (ttf_) TTF_Quit();
  if (sdlEvents_) SDL_Quit();
}

int Program::run() {
  startLog_.setEcho(true);
  if (o_.checkLevels) return runCheckLevels();
  // The store first: --bike and --dump-store need nothing else.
  std::unique_ptr<Store> store = openStore();
  if (o_.leaveWorld) {
    const int status = leaveWorld(*store, o_, startLog_);
    return store->flush() ? status : 1;
  }
  if (o_.dumpStore) {
    std::cout << storeAsJson(*store);
    return store->flush() ? 0 : 1;
  }
  assetDir_ = programAssetDir();
  GameConfig config = loadGameConfig(assetDir_ / "config" / "game.json", startLog_);
#ifdef __EMSCRIPTEN__
  // The shipped privacy pages lie beside the page; under node there is no browser to open them.
  if (const std::string base = pageBaseAddress(); !base.empty())
    resolveShippedPages(config, assetDir_, base, startLog_);
#else
  resolveShippedPages(config, assetDir_, "", startLog_);
#endif
  setGameConfig(std::move(config));
  if (isRideMode(o_)) return runRideMode(o_, std::move(store), assetDir_, startLog_);
  const std::shared_ptr<LevelFileSource> levelFile = chooseLevelSource(store);
  std::vector<ScriptCommand> commands;
  if (!readScript(&commands)) return 1;
  // The clips for a sound device are made while the window, the fonts and the
  // level come up.
  if (!o_.headless) clipMaker_ = std::make_unique<ClipMaker>(44100);
  if (!startSdl()) return 1;
  EngineServices services;
  if (!makeServices(std::move(store), &services)) return 1;
  makeEngine(std::move(services), std::move(commands));
  if (!loadFirstScene(levelFile)) return 1;
  startWorldRides(*engine_, o_);
#ifdef __EMSCRIPTEN__
  // The browser calls the frames after run() has been left; nothing they use is on its stack.
  runBrowserFrameLoop([this] { return frame(); });
#else
  while (frame()) {
  }
#endif
  return finish();
}

// The store and its wrappers: --trace-store's report of durable writes, this run's own
// view of the selected bike; --bike stored. A replay never opens the real store, not even
// to read it: it changes no saved progress.
std::unique_ptr<Store> Program::openStore() {
  std::unique_ptr<Store> store =
      o_.replay.empty() ? openStoreFile(o_, startLog_) : openMemoryStore(startLog_);
  if (o_.traceStore) store = std::make_unique<TracedStore>(std::move(store), stdoutLines());
  if (o_.replay.empty()) tidyDataFolder(o_, startLog_);
  // The bike that rides is this run's choice, whatever another copy stores meanwhile.
  store = std::make_unique<OwnViewStore>(std::move(store),
                                         std::vector<std::string_view>{keys::kSelectedBike});
  if (o_.bike > 0) store->setInt(keys::kSelectedBike, o_.bike);
  return store;
}

// --level-file: the level in the making, with a store in memory holding the player's
// settings and no best rides (it keeps nothing). Otherwise best rides are kept beside the
// store, and there is no level file.
std::shared_ptr<LevelFileSource> Program::chooseLevelSource(std::unique_ptr<Store>& store) {
  if (o_.levelFile.empty()) {
    keepBestRidesBesideStore(o_);
    return nullptr;
  }
  std::unique_ptr<Store> scratch = openMemoryStore(startLog_);
  for (std::string_view key : {keys::kSelectedBike, keys::kSoundOnOff, keys::kGhostOnOff}) {
    if (store->hasKey(key)) scratch->setInt(key, store->getInt(key, 0));
  }
  store = std::move(scratch);
  setRideRecording({});
  return std::make_shared<LevelFileSource>(o_.levelFile);
}

bool Program::readScript(std::vector<ScriptCommand>* commands) {
  if (o_.script.empty()) return true;
  std::string error;
  auto parsed = readScriptFile(o_.script, &error);
  if (!parsed) {
    std::cerr << "ridgeline: " << error << "\n";
    return false;
  }
  *commands = std::move(*parsed);
  return true;
}

// SDL's events (they work without a window, so scripts and the key path run headless too)
// and the fonts; no fonts is a warning, and text is not drawn.
bool Program::startSdl() {
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    std::cerr << "ridgeline: cannot start SDL: " << SDL_GetError() << "\n";
    return false;
  }
  sdlEvents_ = true;
  if (TTF_Init() == 0) {
    ttf_ = true;
    std::string error;
    if (!text_.open(assetDir_ / "fonts", &error)) startLog_.warning(error + "; text is not drawn");
  } else {
    startLog_.warning(std::string("cannot start the font library: ") + TTF_GetError() +
                      "; text is not drawn");
  }
  return true;
}

// The engine's services: the store, the random seed and, with a window, the window itself,
// the sound device, the simulated ads and privacy services and the browser. Headless runs
// get the engine's silent and empty defaults.
bool Program::makeServices(std::unique_ptr<Store> store, EngineServices* services) {
  services->store = std::move(store);
  // Scripted and headless runs draw the same "random" numbers every time.
  services->seed =
      o_.headless || !o_.script.empty()
          ? 1
          : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  if (o_.headless) return true;
#ifdef __EMSCRIPTEN__
  // The canvas is sized at the player's render scale from its first frame.
  setPageRenderScale(services->store->getInt(keys::kRenderScale, 0));
#endif
  if (!window_.open(o_, assetDir_, startLog_)) return false;
  std::string why;
  if (auto device = MixerAudio::open(&why)) {
    services->audio = std::move(device);
  } else {
    startLog_.warning("no sound device: playing silently (" + why + ")");
    clipMaker_.reset();
  }
  auto ads = std::make_unique<SimulatedAdsSdk>(SimulatedAdsSettings{1.5f, 0.1f, services->seed});
  ads_ = ads.get();
  services->ads = std::move(ads);
  auto privacy = std::make_unique<SimulatedPrivacyService>(gameConfig().privacyPageUrl);
  privacy_ = privacy.get();
  services->privacy = std::move(privacy);
#ifdef __EMSCRIPTEN__
  services->browser = makePageBrowser();
#else
  services->browser = std::make_unique<UrlOpener>();
#endif
  return true;
}

// The engine on the services, the input router, the renderer (with a window) and the
// script runner.
void Program::makeEngine(EngineServices services, std::vector<ScriptCommand> commands) {
  engine_ = std::make_unique<Engine>(std::move(services));
  engine_->log().setEcho(true);
#ifdef __EMSCRIPTEN__
  applyPageSwitches(*engine_);
  startPageScreen(*engine_);
#else
  if (window_.window())
    engine_->display().toggleFullscreen = [this] { window_.toggleFullscreen(); };
#endif
  engine_->audio().setMasterVolume(engine_->store().getInt(keys::kSoundOnOff, 1) == 0 ? 0.0f
                                                                                      : 1.0f);
  input_ = std::make_unique<InputRouter>(*engine_);
  input_->setAds(ads_);
  input_->onToggleFullscreen = [this] { window_.toggleFullscreen(); };
  if (SDL_Renderer* sdl = window_.renderer()) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(sdl, &info) == 0 && info.name) stats_.rendererName = info.name;
    text_.setRenderer(sdl);
    renderer_ = std::make_unique<Renderer>(sdl, text_);
  }
  // A script with no commands (empty, or only comments) ends the run at once.
  if (!o_.script.empty()) script_ = std::make_unique<ScriptRunner>(std::move(commands), o_.script);
}

// The game's scenes registered and the first one loaded: the level file, the level of
// --level (level 1 for a benchmark) or the consent scene; then the frame loop's state.
bool Program::loadFirstScene(const std::shared_ptr<LevelFileSource>& levelFile) {
  GameContent content;
  content.assetDir = assetDir_;
  // Without a device the recording backend reads the clips' names only.
  content.clips = clipMaker_ ? clipMaker_->clips() : namedGameClips(44100);
  content.levelFile = levelFile;
  content.watchLevelFile = o_.watch;
  std::string error;
  if (!registerGameScenes(*engine_, content, &error)) {
    std::cerr << "ridgeline: " << error << "\n";
    return false;
  }
  bench_ = o_.benchFrames > 0;
  startLevel_ = o_.level > 0 ? o_.level : (bench_ ? 1 : 0);
  if (levelFile) {
    engine_->loadSceneNow(kLevelFileScene);
  } else {
    engine_->loadSceneNow(startLevel_ > 0 ? "level" + std::to_string(startLevel_) : "gdpr");
  }
  if (bench_) {
    // The bike rides for the whole run, held through the keyboard path.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_RIGHT;
    e.key.keysym.sym = SDLK_RIGHT;
    SDL_PushEvent(&e);
  }
  frameLimit_ = bench_ ? o_.benchFrames : o_.frames;
  fixedFrames_ = o_.headless || script_ != nullptr;
  last_ = Clock::now();
  deadline_ = last_;
  return true;
}

// The benchmark's summary, the last frame's screenshot, and the store flushed.
int Program::finish() {
  if (bench_)
    stats_.print(std::cout,
                 o_.levelFile.empty() ? std::to_string(startLevel_) : "file " + o_.levelFile,
                 o_.width, o_.height, o_.headless);
  if (!o_.screenshot.empty() && !saveScreenshot(o_.screenshot)) status_ = 1;
  engine_->quit();
  if (!engine_->store().flush()) status_ = 1;  // the store has said what it could not save
  return status_;
}

namespace {

// Standard output carries results (the ride line, the store, the level check);
// one that could not be written is reported and turns a success into a failure.
int checkStandardOutput(int status) {
  std::cout.flush();
  const bool failed = std::cout.fail() || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) return status;
  std::cerr << "ridgeline: cannot write to standard output; the output is incomplete\n";
  return status == 0 ? 1 : status;
}

int runChecked(const std::vector<std::string>& args);

}  // namespace

int runProgram(const std::vector<std::string>& args) {
  return checkStandardOutput(runChecked(args));
}

namespace {

int runChecked(const std::vector<std::string>& args) {
  const auto started = Clock::now();
  const CliResult parsed = parseCommandLine(args);
  if (!parsed.ok()) {
    std::cerr << "ridgeline: " << parsed.error << "\n" << usageText();
    return 2;
  }
  if (parsed.options.help) {
    std::cout << usageText();
    return 0;
  }
  if (parsed.options.version) {
    std::cout << versionText();
    return 0;
  }
#ifdef __EMSCRIPTEN__
  // The browser goes on calling the program's frames after this function has been left:
  // nothing they use may live on its stack.
  static const CliOptions options = parsed.options;
  static Program program(options, started);
#else
  Program program(parsed.options, started);
#endif
  return program.run();
}

}  // namespace

}  // namespace rl::app
