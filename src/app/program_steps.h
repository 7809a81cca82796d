// The program's steps as members of one class, shared by the two files that carry them
// out: program.cpp the start-up and the end, program_frame.cpp the outer frame. Their
// order is program.h's. Only these two files include this header.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/frame_stats.h"
#include "app/render/text.h"
#include "app/window.h"
#include "platform/log.h"

namespace rl {
class ClipMaker;
class Engine;
class LevelFileSource;
class SimulatedAdsSdk;
class SimulatedPrivacyService;
class Store;
struct EngineServices;
}  // namespace rl

namespace rl::app {

class InputRouter;
class Renderer;
class ScriptRunner;
struct ScriptCommand;

using Clock = std::chrono::steady_clock;

// The steps of run() and of the outer frame are in the order program.h gives.
class Program {
 public:
  Program(const CliOptions& options, Clock::time_point started);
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

}  // namespace rl::app
