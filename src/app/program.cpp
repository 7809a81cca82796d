#include "app/program.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "app/backends/mixer_audio.h"
#include "app/backends/own_view_store.h"
#include "app/backends/traced_store.h"
#include "app/backends/url_opener.h"
#include "app/backends/web_platform.h"
#include "app/cli.h"
#include "app/frame_pacing.h"
#include "app/frame_stats.h"
#include "app/input.h"
#include "app/paths.h"
#include "app/render/png.h"
#include "app/render/renderer.h"
#include "app/ride_modes.h"
#include "app/script.h"
#include "app/store_json.h"
#include "app/store_notice.h"
#include "app/window.h"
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
#include "scenes/replay/watch_ride.h"
#include "sound/clips.h"

namespace rl::app {
namespace {

using Clock = std::chrono::steady_clock;

constexpr float kHeadlessFrameSeconds = 1.0f / 60.0f;
constexpr float kLongestFrameSeconds = 0.1f;  // a stalled frame counts as this much

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

#ifndef __EMSCRIPTEN__  // in a page the browser paces the frames
// Sleeps until `deadline`: coarse sleeps first, short ones near the end, so the
// frame cap is kept to a fraction of a millisecond without spinning a core.
void sleepUntil(Clock::time_point deadline) {
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return;
    const auto left = deadline - now;
    if (left > std::chrono::milliseconds(2))
      std::this_thread::sleep_for(left - std::chrono::milliseconds(1));
    else
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}
#endif

std::unique_ptr<Store> openStoreFile(const CliOptions& o, Log& log) {
  std::filesystem::path dir =
      o.dataDir ? std::filesystem::path(*o.dataDir) : defaultDataDirectory();
  if (dir.empty()) {
    log.warning("no home directory and no --data-dir: progress is kept in memory for this run");
    return openMemoryStore(log);
  }
  return openFileStore(dir / "progress.db", log);
}

// The steps of run() and of the outer frame are in the order program.h gives.
class Program {
 public:
  Program(const CliOptions& options, Clock::time_point started) : o_(options), started_(started) {}
  ~Program();
  int run();

 private:
  std::unique_ptr<Store> openStore();
  std::shared_ptr<LevelFileSource> chooseLevelSource(std::unique_ptr<Store>& store);
  bool readScript(std::vector<ScriptCommand>* commands);
  bool startSdl();
  bool makeServices(std::unique_ptr<Store> store, EngineServices* services);
  void makeEngine(EngineServices services, std::vector<ScriptCommand> commands);
  bool loadFirstScene(const std::shared_ptr<LevelFileSource>& levelFile);
  bool frame();
  int finish();

  float frameSeconds(Clock::time_point frameStart);
  void updateView();
  bool pollEvents();
  void showStoreNoticeOnce();
  void drawAndPresent();
  void takeRequestedScreenshot();
  bool goOn();
  void waitForNextFrame();
  void drawFrame(bool present);
  bool saveScreenshot(const std::string& path);
  void startControllers();

  const CliOptions& o_;
  Clock::time_point started_;
  Log startLog_;
  std::filesystem::path assetDir_;
  std::unique_ptr<ClipMaker> clipMaker_;  // the sound device's clips, made meanwhile
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<InputRouter> input_;
  std::unique_ptr<ScriptRunner> script_;
  TextCache text_;
  std::unique_ptr<Renderer> renderer_;
  SimulatedAdsSdk* ads_ = nullptr;
  SimulatedPrivacyService* privacy_ = nullptr;
  Window window_;  // also the headless drawing target (screenshots)
  bool ttf_ = false;
  bool sdlEvents_ = false;
  FrameStats stats_;
  int status_ = 0;                 // the exit status
  bool storeNoticeShown_ = false;  // the player was told progress cannot be saved

  // The frame loop's state, kept between calls of frame() (a page's browser calls it).
  bool bench_ = false;        // --bench-frames
  int startLevel_ = 0;        // the level the run starts in; 0: the menus
  long frameLimit_ = 0;       // frames to run; 0: no limit
  bool fixedFrames_ = false;  // headless and scripted: 1/60 s per frame, back to back
  long frames_ = 0;
  Clock::time_point last_;                       // the last frame's start
  [[maybe_unused]] Clock::time_point deadline_;  // the frame cap's schedule (not in a page)
#ifdef __EMSCRIPTEN__
  bool wasUpright_ = false;  // the page asked for the phone to be turned
#endif
};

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

// One outer frame, in program.h's order; false once the program should stop.
bool Program::frame() {
  const auto frameStart = Clock::now();
  const float dt = frameSeconds(frameStart);
  updateView();
  if (script_) script_->beforeFrame(*engine_, *input_);
  const bool quitAsked = !pollEvents();
#ifdef __EMSCRIPTEN__
  // Turned upright, the phone shows the page's prompt over the game: a ride pauses, as
  // when the window loses its focus.
  const bool upright = pageAsksToTurn();
  if (upright && !wasUpright_) input_->focusLost();
  wasUpright_ = upright;
#endif
  input_->syncHeld();
#ifdef __EMSCRIPTEN__
  // The screen stays awake while a ride runs, and may sleep once it is paused or over.
  if (window_.window()) holdScreenAwake(input_->riding());
#endif
  if (ads_) ads_->advance(dt);
  if (privacy_) privacy_->advance(dt);
  // A watched ride at twice the speed runs two engine frames, each of one step at most.
  for (int i = watchFramesPerFrame(*engine_); i > 0; --i) engine_->runFrame(dt);
  showStoreNoticeOnce();
  if (window_.window()) drawAndPresent();
#ifdef __EMSCRIPTEN__
  // The page has no thread to make the clips on: one clip after each drawn frame,
  // so the first frame does not wait for them (a voice asked for sooner starts once its
  // clip is made).
  if (clipMaker_ && frames_ > 0) clipMaker_->makeNext();
#endif
  takeRequestedScreenshot();
  ++frames_;
  if (bench_) stats_.frameSeconds.push_back(secondsSince(frameStart));
  if (bench_ && renderer_ && window_.window())
    stats_.triangles.push_back(renderer_->trianglesLastFrame());
  const bool running = goOn() && !quitAsked;
  waitForNextFrame();
  return running;
}

// The frame's time: real seconds since the last frame's start, at most
// kLongestFrameSeconds; 1/60 s in headless and scripted runs.
float Program::frameSeconds(Clock::time_point frameStart) {
  float dt = kHeadlessFrameSeconds;
  if (!fixedFrames_)
    dt = static_cast<float>(std::min<double>(
        kLongestFrameSeconds, std::chrono::duration<double>(frameStart - last_).count()));
  last_ = frameStart;
  return dt;
}

// The drawing surface's size and the page's safe area to the canvas layout (a changed
// shape places every anchored widget again before this frame runs), the ads and the input.
void Program::updateView() {
  int outW = o_.width, outH = o_.height, winW = o_.width, winH = o_.height;
  if (window_.renderer()) SDL_GetRendererOutputSize(window_.renderer(), &outW, &outH);
  if (window_.window()) SDL_GetWindowSize(window_.window(), &winW, &winH);
  const float pointScaleX = static_cast<float>(outW) / std::max(1, winW);
  const float pointScaleY = static_cast<float>(outH) / std::max(1, winH);
  SafeInsets insets;
  bool touch = false;
#ifdef __EMSCRIPTEN__
  // The page's safe area comes in CSS pixels; the drawing surface has more pixels.
  insets = pageSafeInsets();
  insets = {insets.left * pointScaleX, insets.right * pointScaleX, insets.top * pointScaleY,
            insets.bottom * pointScaleY};
  touch = true;
#endif
  Letterbox box = Letterbox::fit(outW, outH, insets, 1.0f / pointScaleX);
  box.layout.touch = touch;
  engine_->ui().setScreen(box.layout);
  if (ads_) {
    const auto asRect = [](const UiRect& r) {
      return CanvasRect{r.centre(), {r.width(), r.height()}};
    };
    ads_->setScreen(asRect(box.layout.safe), asRect(box.layout.screen));
  }
  input_->setView(box, pointScaleX, pointScaleY);
}

// SDL's events to the input router; false when the window was closed.
bool Program::pollEvents() {
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT)
      open = false;
    else
      input_->handle(e);
  }
  return open;
}

void Program::showStoreNoticeOnce() {
  if (storeNoticeShown_ || engine_->store().writable()) return;
  showStoreNotice(*engine_);
  storeNoticeShown_ = true;
}

// After the first frame drawn, which no controller can have touched yet, the
// controllers present then are announced as added, as those plugged in later are.
void Program::drawAndPresent() {
  drawFrame(true);
  if (stats_.firstDrawnSeconds >= 0.0) return;
  stats_.firstDrawnSeconds = secondsSince(started_);
  startControllers();
}

void Program::takeRequestedScreenshot() {
  if (!script_ || script_->screenshotRequest().empty()) return;
  if (!saveScreenshot(script_->screenshotRequest())) status_ = 1;
  script_->screenshotRequest().clear();
}

// Whether the loop goes on: not after a failed or finished script, the main menu's Quit,
// or the frame limit.
bool Program::goOn() {
  bool running = true;
  if (script_ && script_->failed()) {
    std::cerr << "ridgeline: " << script_->error() << "\n";
    status_ = 1;
    running = false;
  }
  if (script_ && script_->finished()) running = false;
  if (engine_->quitting()) running = false;
  if (frameLimit_ > 0 && frames_ >= frameLimit_) running = false;
  return running;
}

// The frame cap (windowed runs but benchmarks): the rest of the frame's shortest time is
// slept away. In a page the browser paces the frames.
void Program::waitForNextFrame() {
#ifndef __EMSCRIPTEN__
  if (fixedFrames_ || bench_) return;
  const double period = shortestFrameSeconds(engine_->time().targetFrameRate, window_.refreshHz(),
                                             pacedByDisplay(o_));
  const auto now = Clock::now();
  deadline_ = nextFrameDeadline(
      deadline_, now,
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period)));
  // Work that can wait (the ghost's check) may use some of it in the next frame.
  engine_->setSpareSeconds(std::max(0.0, std::chrono::duration<double>(deadline_ - now).count()));
  sleepUntil(deadline_);
#endif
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

void Program::startControllers() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    startLog_.warning(std::string("no game controllers: ") + SDL_GetError());
}

void Program::drawFrame(bool present) {
  if (!renderer_) return;
  AdsView view;
  if (ads_) view = ads_->view();
  renderer_->draw(*engine_, ads_ ? &view : nullptr);
  if (present) window_.present();
}

bool Program::saveScreenshot(const std::string& path) {
  if (!renderer_ && !window_.openCanvas(o_.width, o_.height)) {
    std::cerr << "ridgeline: cannot draw the screenshot: " << SDL_GetError() << "\n";
    return false;
  }
  SDL_Renderer* sdl = window_.renderer();
  if (!renderer_) {
    text_.setRenderer(sdl);
    renderer_ = std::make_unique<Renderer>(sdl, text_);
  }
  // The last frame drawn again, and read before it is presented: what a present
  // leaves in the back buffer is undefined.
  drawFrame(false);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl, &w, &h);
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) != 0) {
    std::cerr << "ridgeline: cannot read the frame for the screenshot: " << SDL_GetError() << "\n";
    return false;
  }
  std::string error;
  if (!writePngFile(path, w, h, pixels.data(), w * 4, &error)) {
    std::cerr << "ridgeline: " << error << "\n";
    return false;
  }
  return true;
}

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
