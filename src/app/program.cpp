#include "app/program.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <sys/resource.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "app/backends/mixer_audio.h"
#include "app/backends/own_view_store.h"
#include "app/backends/traced_store.h"
#include "app/backends/url_opener.h"
#include "app/backends/web_platform.h"
#include "app/cli.h"
#include "app/frame_pacing.h"
#include "app/input.h"
#include "app/paths.h"
#include "app/render/png.h"
#include "app/render/renderer.h"
#include "app/ride_modes.h"
#include "app/script.h"
#include "app/store_json.h"
#include "app/store_notice.h"
#include "app/window_icon.h"
#include "platform/audio.h"
#include "platform/config.h"
#include "platform/engine.h"
#include "platform/services.h"
#include "platform/store.h"
#include "progress/store_keys.h"
#include "scenes/game_scenes.h"
#include "scenes/level_file_play.h"
#include "scenes/replay/ride_recorder.h"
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

double peakMemoryMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

std::unique_ptr<Store> openStore(const CliOptions& o, Log& log) {
  std::filesystem::path dir =
      o.dataDir ? std::filesystem::path(*o.dataDir) : defaultDataDirectory();
  if (dir.empty()) {
    log.warning("no home directory and no --data-dir: progress is kept in memory for this run");
    return openMemoryStore(log);
  }
  return openFileStore(dir / "progress.db", log);
}

struct FrameStats {
  std::vector<double> frameSeconds;
  std::vector<int> triangles;       // handed to the GPU per frame by the renderer
  double firstDrawnSeconds = -1.0;  // from the program's start to the first present

  std::string rendererName;

  void print(std::ostream& out, const std::string& level, int width, int height,
             bool headless) const {
    if (frameSeconds.empty()) return;
    std::vector<double> sorted = frameSeconds;
    std::sort(sorted.begin(), sorted.end());
    double total = 0.0;
    for (double s : sorted) total += s;
    const auto at = [&](double q) {
      return sorted[std::min(sorted.size() - 1,
                             static_cast<size_t>(q * static_cast<double>(sorted.size())))];
    };
    char line[256];
    out << "bench: level " << level << ", "
        << (headless ? "headless" : std::to_string(width) + "x" + std::to_string(height))
        << (rendererName.empty() ? "" : ", " + rendererName + " renderer") << ", " << sorted.size()
        << " frames, uncapped\n";
    std::snprintf(line, sizeof line, "frames per second: %.1f\n",
                  static_cast<double>(sorted.size()) / total);
    out << line;
    std::snprintf(line, sizeof line,
                  "frame time: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n",
                  at(0.5) * 1000.0, at(0.99) * 1000.0, sorted.back() * 1000.0);
    out << line;
    if (!triangles.empty()) {
      std::vector<int> t = triangles;
      std::sort(t.begin(), t.end());
      std::snprintf(line, sizeof line, "triangles per frame: median %d, most %d\n", t[t.size() / 2],
                    t.back());
      out << line;
    }
    if (firstDrawnSeconds >= 0.0) {
      std::snprintf(line, sizeof line, "first frame drawn after: %.1f ms\n",
                    firstDrawnSeconds * 1000.0);
      out << line;
    }
    std::snprintf(line, sizeof line, "peak memory: %.1f MiB\n", peakMemoryMiB());
    out << line;
  }
};

class Program {
 public:
  Program(const CliOptions& options, Clock::time_point started) : o_(options), started_(started) {}
  ~Program();
  int run();

 private:
  bool openWindow(const std::filesystem::path& assetDir);
  bool openHeadlessCanvas();
  void drawFrame(bool present);
  bool saveScreenshot(const std::string& path);
  void toggleFullscreen();
  void startControllers();
  void updateView();

  const CliOptions& o_;
  Clock::time_point started_;
  Log startLog_;
  std::unique_ptr<ClipMaker> clipMaker_;  // the sound device's clips, made meanwhile
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<InputRouter> input_;
  std::unique_ptr<ScriptRunner> script_;
  TextCache text_;
  std::unique_ptr<Renderer> renderer_;
  SimulatedAdsSdk* ads_ = nullptr;
  SimulatedPrivacyService* privacy_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  SDL_Surface* canvas_ = nullptr;  // headless drawing target (screenshots)
  bool ttf_ = false;
  bool sdlEvents_ = false;
  FrameStats stats_;
  int status_ = 0;                 // the exit status
  bool storeNoticeShown_ = false;  // the player was told progress cannot be saved
};

Program::~Program() {
  input_.reset();
  renderer_.reset();
  text_.close();
  engine_.reset();  // the sound device closes with the engine's audio backend
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (canvas_) SDL_FreeSurface(canvas_);
  if (window_) SDL_DestroyWindow(window_);
  if (ttf_) TTF_Quit();
  if (sdlEvents_) SDL_Quit();
}

// Starts SDL's video. The game reads no typed text, so the keyboard's compose table
// (thousands of lines the X library parses at start, a tenth of the time to the first
// frame) is left empty, unless the user names one; programs started later (the
// browser) do not inherit the setting.
bool initVideo() {
#ifndef __EMSCRIPTEN__
  const bool ownCompose = std::getenv("XCOMPOSEFILE") == nullptr;
  if (ownCompose) setenv("XCOMPOSEFILE", "/dev/null", 1);
  const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (ownCompose) unsetenv("XCOMPOSEFILE");
  return ok;
#else
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
#endif
}

// A software rasteriser takes its per-frame working memory in 64 KiB blocks and
// frees them after each frame. By default the C library hands the top of the heap
// back to the system once more than 128 KiB lies free there, so every frame then
// faults half a megabyte of fresh pages in again (a tenth of a frame on one core).
// Freed memory up to this much stays with the process instead.
void keepFreedMemory() {
#ifdef __GLIBC__
  constexpr int kKeptBytes = 64 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeptBytes);
#endif
}

bool Program::openWindow(const std::filesystem::path& assetDir) {
  keepFreedMemory();
  // Paced by the display, presents wait for its refresh; otherwise only the frame cap
  // limits the rate.
  const bool vsync = pacedByDisplay(o_);
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, vsync ? "1" : "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (!initVideo()) {
    std::cerr << "ridgeline: cannot open a window: " << SDL_GetError() << " (try --headless)\n";
    return false;
  }
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  window_ = SDL_CreateWindow("Ridgeline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o_.width,
                             o_.height, flags);
  if (!window_) {
    std::cerr << "ridgeline: cannot open a window: " << SDL_GetError() << " (try --headless)\n";
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 480, 270);
#ifndef __EMSCRIPTEN__  // a page's icon is the manifest's
  std::string iconError;
  if (!setWindowIconFrom(window_, windowIconFile(assetDir), &iconError))
    startLog_.warning("no window icon: " + iconError);
#else
  (void)assetDir;
#endif
  sdl_ = SDL_CreateRenderer(window_, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (!sdl_) {
    std::cerr << "ridgeline: cannot draw in the window: " << SDL_GetError() << "\n";
    return false;
  }
  // Fullscreen after the renderer exists, the same way F11 switches: a window made
  // fullscreen at creation can keep a drawing surface of its first size.
  if (o_.fullscreen) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  return true;
}

bool Program::openHeadlessCanvas() {
  canvas_ = SDL_CreateRGBSurfaceWithFormat(0, o_.width, o_.height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!canvas_) return false;
  sdl_ = SDL_CreateSoftwareRenderer(canvas_);
  return sdl_ != nullptr;
}

void Program::updateView() {
  int outW = o_.width, outH = o_.height, winW = o_.width, winH = o_.height;
  if (sdl_) SDL_GetRendererOutputSize(sdl_, &outW, &outH);
  if (window_) SDL_GetWindowSize(window_, &winW, &winH);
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
  // A changed shape places every anchored widget again before this frame runs.
  engine_->ui().setScreen(box.layout);
  if (ads_) {
    const auto asRect = [](const UiRect& r) {
      return CanvasRect{r.centre(), {r.width(), r.height()}};
    };
    ads_->setScreen(asRect(box.layout.safe), asRect(box.layout.screen));
  }
  input_->setView(box, pointScaleX, pointScaleY);
}

// After the first frame, which no controller can have touched yet: the controllers
// present then are announced as added, as those plugged in later are.
void Program::startControllers() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    startLog_.warning(std::string("no game controllers: ") + SDL_GetError());
}

void Program::toggleFullscreen() {
  if (!window_) return;
  const bool on = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Program::drawFrame(bool present) {
  if (!renderer_) return;
  AdsView view;
  if (ads_) view = ads_->view();
  renderer_->draw(*engine_, ads_ ? &view : nullptr);
  if (present && window_) SDL_RenderPresent(sdl_);
}

bool Program::saveScreenshot(const std::string& path) {
  if (!renderer_ && !openHeadlessCanvas()) {
    std::cerr << "ridgeline: cannot draw the screenshot: " << SDL_GetError() << "\n";
    return false;
  }
  if (!renderer_) {
    text_.setRenderer(sdl_);
    renderer_ = std::make_unique<Renderer>(sdl_, text_);
  }
  // The last frame drawn again, and read before it is presented: what a present
  // leaves in the back buffer is undefined.
  drawFrame(false);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl_, &w, &h);
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) != 0) {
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

int Program::run() {
  startLog_.setEcho(true);
  if (o_.checkLevels) return runCheckLevels();

  // The store first: --bike and --dump-store need nothing else. A replay never
  // opens the real store, not even to read it: it changes no saved progress.
  std::unique_ptr<Store> store =
      o_.replay.empty() ? openStore(o_, startLog_) : openMemoryStore(startLog_);
  if (o_.traceStore) store = std::make_unique<TracedStore>(std::move(store), stdoutLines());
  if (o_.replay.empty()) tidyDataFolder(o_, startLog_);
  // The bike that rides is this run's choice, whatever another copy stores meanwhile.
  store = std::make_unique<OwnViewStore>(std::move(store),
                                         std::vector<std::string_view>{keys::kSelectedBike});
  if (o_.bike > 0) store->setInt(keys::kSelectedBike, o_.bike);
  if (o_.dumpStore) {
    std::cout << storeAsJson(*store);
    return store->flush() ? 0 : 1;
  }

  const std::filesystem::path assetDir = programAssetDir();
  setGameConfig(loadGameConfig(assetDir / "config" / "game.json", startLog_));
  if (isRideMode(o_)) return runRideMode(o_, std::move(store), assetDir, startLog_);
  std::shared_ptr<LevelFileSource> levelFile;
  if (!o_.levelFile.empty()) {
    // A level in the making keeps nothing: a store in memory with the player's
    // settings, and no best rides.
    std::unique_ptr<Store> scratch = openMemoryStore(startLog_);
    for (std::string_view key : {keys::kSelectedBike, keys::kSoundOnOff, keys::kGhostOnOff}) {
      if (store->hasKey(key)) scratch->setInt(key, store->getInt(key, 0));
    }
    store = std::move(scratch);
    levelFile = std::make_shared<LevelFileSource>(o_.levelFile);
    setRideRecording({});
  } else {
    keepBestRidesBesideStore(o_);
  }

  std::vector<ScriptCommand> commands;
  if (!o_.script.empty()) {
    std::string error;
    auto parsed = readScriptFile(o_.script, &error);
    if (!parsed) {
      std::cerr << "ridgeline: " << error << "\n";
      return 1;
    }
    commands = std::move(*parsed);
  }

  // The clips for a sound device are made while the window, the fonts and the
  // level come up.
  if (!o_.headless) clipMaker_ = std::make_unique<ClipMaker>(44100);

  // Events work without a window, so scripts and the key path run headless too.
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    std::cerr << "ridgeline: cannot start SDL: " << SDL_GetError() << "\n";
    return 1;
  }
  sdlEvents_ = true;
  if (TTF_Init() == 0) {
    ttf_ = true;
    std::string error;
    if (!text_.open(assetDir / "fonts", &error)) startLog_.warning(error + "; text is not drawn");
  } else {
    startLog_.warning(std::string("cannot start the font library: ") + TTF_GetError() +
                      "; text is not drawn");
  }

  EngineServices services;
  services.store = std::move(store);
  // Scripted and headless runs draw the same "random" numbers every time.
  services.seed =
      o_.headless || !o_.script.empty()
          ? 1
          : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  if (!o_.headless) {
    if (!openWindow(assetDir)) return 1;
    std::string why;
    if (auto device = MixerAudio::open(&why)) {
      services.audio = std::move(device);
    } else {
      startLog_.warning("no sound device: playing silently (" + why + ")");
      clipMaker_.reset();
    }
    auto ads = std::make_unique<SimulatedAdsSdk>(SimulatedAdsSettings{1.5f, 0.1f, services.seed});
    ads_ = ads.get();
    services.ads = std::move(ads);
    auto privacy = std::make_unique<SimulatedPrivacyService>(gameConfig().privacyPageUrl);
    privacy_ = privacy.get();
    services.privacy = std::move(privacy);
#ifdef __EMSCRIPTEN__
    services.browser = makePageBrowser();
#else
    services.browser = std::make_unique<UrlOpener>();
#endif
  }
  engine_ = std::make_unique<Engine>(std::move(services));
  engine_->log().setEcho(true);
#ifdef __EMSCRIPTEN__
  applyPageSwitches(*engine_);
#endif
  engine_->audio().setMasterVolume(engine_->store().getInt(keys::kSoundOnOff, 1) == 0 ? 0.0f
                                                                                      : 1.0f);

  input_ = std::make_unique<InputRouter>(*engine_);
  input_->setAds(ads_);
  input_->onToggleFullscreen = [this] { toggleFullscreen(); };
  if (sdl_) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(sdl_, &info) == 0 && info.name) stats_.rendererName = info.name;
    text_.setRenderer(sdl_);
    renderer_ = std::make_unique<Renderer>(sdl_, text_);
  }
  // A script with no commands (empty, or only comments) ends the run at once.
  if (!o_.script.empty()) script_ = std::make_unique<ScriptRunner>(std::move(commands), o_.script);

  GameContent content;
  content.assetDir = assetDir;
  // Without a device the recording backend reads the clips' names only.
  content.clips = clipMaker_ ? clipMaker_->clips() : namedGameClips(44100);
  content.levelFile = levelFile;
  content.watchLevelFile = o_.watch;
  std::string error;
  if (!registerGameScenes(*engine_, content, &error)) {
    std::cerr << "ridgeline: " << error << "\n";
    return 1;
  }
  const bool bench = o_.benchFrames > 0;
  const int startLevel = o_.level > 0 ? o_.level : (bench ? 1 : 0);
  if (levelFile) {
    engine_->loadSceneNow(kLevelFileScene);
  } else {
    engine_->loadSceneNow(startLevel > 0 ? "level" + std::to_string(startLevel) : "gdpr");
  }
  if (bench) {
    // The bike rides for the whole run, held through the keyboard path.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_RIGHT;
    e.key.keysym.sym = SDLK_RIGHT;
    SDL_PushEvent(&e);
  }

  const long frameLimit = bench ? o_.benchFrames : o_.frames;
  // Headless and scripted runs take 1/60 s per frame, back to back, so they play
  // the same on any machine.
  const bool fixedFrames = o_.headless || script_ != nullptr;
  bool running = true;
  long frames = 0;
  auto last = Clock::now();
  auto deadline = last;  // the frame cap's schedule
#ifdef __EMSCRIPTEN__
  bool wasUpright = false;  // the page asked for the phone to be turned
#endif
  // One frame; false once the program should stop. In a browser page, the browser calls it
  // once per display frame instead of the loop below, after this function has been left:
  // so it keeps its own copies of the loop's state and reaches the rest through `this`.
  auto frame = [=, this]() mutable -> bool {
    const auto frameStart = Clock::now();
    float dt = kHeadlessFrameSeconds;
    if (!fixedFrames)
      dt = static_cast<float>(std::min<double>(
          kLongestFrameSeconds, std::chrono::duration<double>(frameStart - last).count()));
    last = frameStart;

    updateView();
    if (script_) script_->beforeFrame(*engine_, *input_);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT)
        running = false;
      else
        input_->handle(e);
    }
#ifdef __EMSCRIPTEN__
    // Turned upright, the phone shows the page's prompt over the game: a ride pauses, as
    // when the window loses its focus.
    const bool upright = pageAsksToTurn();
    if (upright && !wasUpright) input_->focusLost();
    wasUpright = upright;
#endif
    input_->syncHeld();
    if (ads_) ads_->advance(dt);
    if (privacy_) privacy_->advance(dt);
    engine_->runFrame(dt);
    if (!storeNoticeShown_ && !engine_->store().writable()) {
      showStoreNotice(*engine_);
      storeNoticeShown_ = true;
    }
    if (window_) {
      drawFrame(true);
      if (stats_.firstDrawnSeconds < 0.0) {
        stats_.firstDrawnSeconds = secondsSince(started_);
        startControllers();
      }
    }
#ifdef __EMSCRIPTEN__
    // The page has no thread to make the clips on: one clip after each drawn frame,
    // so the first frame does not wait for them (a voice asked for sooner starts once its
    // clip is made).
    if (clipMaker_ && frames > 0) clipMaker_->makeNext();
#endif
    if (script_ && !script_->screenshotRequest().empty()) {
      if (!saveScreenshot(script_->screenshotRequest())) status_ = 1;
      script_->screenshotRequest().clear();
    }
    ++frames;
    if (bench) stats_.frameSeconds.push_back(secondsSince(frameStart));
    if (bench && renderer_ && window_) stats_.triangles.push_back(renderer_->trianglesLastFrame());

    if (script_ && script_->failed()) {
      std::cerr << "ridgeline: " << script_->error() << "\n";
      status_ = 1;
      running = false;
    }
    if (script_ && script_->finished()) running = false;
    if (engine_->quitting()) running = false;  // the main menu's Quit
    if (frameLimit > 0 && frames >= frameLimit) running = false;
#ifndef __EMSCRIPTEN__
    if (!fixedFrames && !bench) {
      SDL_DisplayMode mode{};
      const int refreshHz =
          window_ && SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0;
      const double period =
          shortestFrameSeconds(engine_->time().targetFrameRate, refreshHz, pacedByDisplay(o_));
      deadline = nextFrameDeadline(
          deadline, Clock::now(),
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period)));
      sleepUntil(deadline);
    }
#endif
    return running;
  };
#ifdef __EMSCRIPTEN__
  runBrowserFrameLoop(frame);
#else
  while (frame()) {
  }
#endif

  if (bench)
    stats_.print(std::cout, levelFile ? "file " + o_.levelFile : std::to_string(startLevel),
                 o_.width, o_.height, o_.headless);
  if (!o_.screenshot.empty() && !saveScreenshot(o_.screenshot)) status_ = 1;
  engine_->quit();
  if (!engine_->store().flush()) status_ = 1;  // the store has said what it could not save
  return status_;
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
