// The engine: scene objects, the frame loop, game time, delayed calls, scenes and
// the services the game reaches through it. One Engine per run (or per test);
// everything runs on the thread that calls runFrame. See object.h for the contract.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/random.h"

namespace rl {

class Store;
class Audio;
class AudioBackend;
class Physics;
class Ui;
class Camera;
class AdsSdk;
class PrivacyService;
class Browser;

// Game time. The physics step is fixed; the time scale stretches everything.
struct GameTime {
  static constexpr float kPhysicsStep = 0.02f;         // seconds of game time per physics step
  static constexpr double kPhysicsStepSeconds = 0.02;  // the same, for the clock
  float timeScale = 1.0f;                              // engine-wide; survives scene loads
  double clock = 0.0;          // game clock, seconds; advances with the physics steps
  float frameTime = 0.0f;      // 0.02 inside a physics step, real × scale otherwise
  float realFrameTime = 0.0f;  // the real seconds given to the current frame
  int targetFrameRate = 60;    // frames per second the program aims for
  int maxStepsPerFrame = 8;    // a stalled frame runs at most this many steps
  // Wall-clock seconds the last frame had left before the next one was due, set by a
  // program that paces its frames (0 when frames run back to back: headless, scripted,
  // benchmarks). Work that can wait (the ghost's check) may use part of it.
  double spareSeconds = 0.0;
  uint64_t frameCount = 0;
  uint64_t stepCount = 0;
  bool inPhysicsStep = false;
  double accumulator = 0.0;  // scaled seconds not yet stepped
};

// A template is data in, objects out: its builder makes a fresh copy at a pose and
// returns the copy's top object. Creation steps run when the builder returns.
struct Template {
  std::string name;
  std::function<SceneObject&(Engine&, Vec3 position, float rotationDegrees)> build;
};
using TemplateRef = std::shared_ptr<const Template>;

using SceneBuilder = std::function<void(Engine&)>;

// Outside services. Any left empty gets the headless implementation. Whoever fills a
// field includes that service's header; the engine needs only the names here.
struct EngineServices {
  EngineServices();
  ~EngineServices();
  EngineServices(EngineServices&&) noexcept;
  EngineServices& operator=(EngineServices&&) noexcept;

  std::unique_ptr<Store> store;             // default: in memory
  std::unique_ptr<AudioBackend> audio;      // default: recording, silent
  std::unique_ptr<AdsSdk> ads;              // default: recording
  std::unique_ptr<PrivacyService> privacy;  // default: recording
  std::unique_ptr<Browser> browser;         // default: recording
  uint64_t seed = 1;                        // random source
};

// What the program does to its window or page on the player's word: the menus'
// fullscreen and render-scale buttons call these. Unset in headless runs and tests, where
// the buttons change only what they store.
struct DisplayHooks {
  std::function<void()> toggleFullscreen;
  // The render scale the player chose, as stored (0 auto, 1 sharp, 2 fast).
  std::function<void(int renderScale)> renderScaleChanged;
};

class Engine {
 public:
  explicit Engine(EngineServices services = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // ---- the frame ----
  // Runs one frame of `realSeconds` real time (see object.h for the order).
  void runFrame(float realSeconds);
  // Frames until `gameSeconds` of game clock have passed (tests and tools).
  void runFor(float gameSeconds, float realFrameSeconds = 1.0f / 60.0f);
  // The clock, read-only. What may change it does so through the setters below; the
  // rest (frame and step counts, the clock itself, the unstepped time) is the frame's.
  const GameTime& time() const { return time_; }
  void setTimeScale(float scale) { time_.timeScale = scale; }
  void setTargetFrameRate(int framesPerSecond) { time_.targetFrameRate = framesPerSecond; }
  void setMaxStepsPerFrame(int steps) { time_.maxStepsPerFrame = steps; }
  // The program's word on the wall-clock seconds the last frame had left (GameTime).
  void setSpareSeconds(double seconds) { time_.spareSeconds = seconds; }
  // Tests that need a step at an exact time: the step count moved to `stepCount`, and the
  // clock made to read `clock` until the next step sets it from the count again.
  void moveClock(uint64_t stepCount, double clock) {
    time_.stepCount = stepCount;
    time_.clock = clock;
  }
  // Tests that count steps: the scaled seconds not yet stepped are forgotten, so the next
  // frame steps from a whole step.
  void dropUnsteppedTime() { time_.accumulator = 0.0; }

  // ---- objects ----
  // With a parent, position and rotation are relative to the parent.
  SceneObject& createObject(std::string name, std::string tag = "Untagged",
                            SceneObject* parent = nullptr, Vec3 position = {},
                            float rotationDegrees = 0.0f);
  // First active object carrying exactly this tag, in creation order.
  SceneObject* findWithTag(std::string_view tag) const;
  std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
  SceneObject* findByName(std::string_view name) const;  // active or not
  template <typename T>
  T* findComponent() const {
    for (SceneObject* o : objects()) {
      if (!o->activeInHierarchy()) continue;
      if (T* t = o->get<T>()) return t;
    }
    return nullptr;
  }
  // Every live object, in creation order.
  std::vector<SceneObject*> objects() const;
  SceneObject& instantiate(const Template& tmpl, Vec3 position, float rotationDegrees = 0.0f);
  // Takes effect at the end of the frame (at once outside a frame).
  void destroy(SceneObject& object);
  void keepAcrossLoads(SceneObject& object);
  // Runs the creation steps of objects made outside a builder (tests and tools); a
  // scene's or a template's objects get them when its builder returns.
  void runPendingCreation();

  // ---- scenes ----
  // The build index is the order of registration, from 0.
  void registerScene(std::string name, SceneBuilder build);
  int sceneCount() const { return static_cast<int>(scenes_.size()); }
  int sceneIndexOf(std::string_view name) const;  // -1 if none
  // Requests a load at the end of the frame. An unknown name or index is logged.
  void loadScene(std::string_view name);
  void loadScene(int buildIndex);
  // Loads at once; for the program's start and for tests, never inside a frame.
  void loadSceneNow(std::string_view name);
  const std::string& sceneName() const { return sceneName_; }
  int sceneIndex() const { return sceneIndex_; }
  // Called after each scene load with the new scene's name (the program's hooks).
  void onSceneLoaded(std::function<void(const std::string&)> hook);

  // ---- input, queued and routed in the next frame's input phase ----
  void pointerDown(int pointerId, Vec2 canvasPosition);
  void pointerMove(int pointerId, Vec2 canvasPosition);
  void pointerUp(int pointerId, Vec2 canvasPosition);

  // ---- services ----
  Store& store() { return *store_; }
  // Puts `store` in the engine's hands and returns the one it held (a watched ride's
  // copy in memory). Between frames, before a scene load.
  std::unique_ptr<Store> replaceStore(std::unique_ptr<Store> store);
  Audio& audio() { return *audio_; }
  Physics& physics() { return *physics_; }
  Ui& ui() { return *ui_; }
  const Ui& ui() const { return *ui_; }
  Log& log() const { return log_; }  // writing a line changes nothing of the game
  Random& random() { return random_; }
  AdsSdk& adsSdk() { return *ads_; }
  PrivacyService& privacyService() { return *privacy_; }
  Browser& browser() { return *browser_; }
  DisplayHooks& display() { return display_; }
  // The first active camera marked main; none while the scene has none.
  Camera* mainCamera() const;

  // Thread-safe: runs fn on the main thread in the next frame's input phase.
  void postToMainThread(std::function<void()> fn);

  // The application quits: every component's onQuit, once.
  void quit();
  bool quitting() const { return quitting_; }

  // ---- scene changes, counted ----
  // Bumped whenever an object is shown or hidden, a component switched on or off or
  // added (a rigid body among them), an object freed or a tag set: a cached lookup made
  // at the same count still holds.
  uint64_t sceneChanges() const { return sceneChanges_; }
  // Bumped whenever an object moved, turned or was re-parented, or a body came or went:
  // the physics step passes over static colliders when none of them can have moved.
  uint64_t transformChanges() const { return transformChanges_; }

 private:
  // The platform's own systems (objects and components, rigid bodies) reach the engine's
  // internals; nothing above platform/ does.
  friend class SceneObject;
  friend class Component;
  friend class RigidBody;

  void registerComponent(Component& component);
  // An object shown or hidden, a component switched on or off: cached lookups
  // (the main camera) look again.
  void noteSceneChange() { ++sceneChanges_; }
  void noteTransformChange() { ++transformChanges_; }
  void scheduleCall(Component& component, std::string method, double due, float interval);
  void cancelCalls(const Component& component);
  // Components in creation order (a snapshot).
  std::vector<Component*> componentsSnapshot() const;

  struct DelayedCall {
    Ref<Component> target;
    std::string method;
    double due;
    float interval;  // < 0: once
    uint64_t order;
  };
  struct PointerInput {
    enum Kind { Down, Move, Up } kind;
    int id;
    Vec2 position;
  };
  struct SceneEntry {
    std::string name;
    SceneBuilder build;
  };

  void runStartUps();
  void routeInput();
  void runPhysicsStep();
  void runFrameSteps();
  // Calls `hook` on every component of `list` live, started and active, in
  // creation order; the list is read as it stood on entry. Components whose
  // base no-op has set `skip` leave the list.
  void runHook(std::vector<Component*>& list, uint8_t skip, void (Component::*hook)());
  void runDelayedCalls();
  void flushDestruction();
  void performSceneLoad(int index);
  void destroyNow(SceneObject& object);
  void collectGarbage();

  GameTime time_;
  mutable Log log_;
  Random random_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Audio> audio_;
  std::unique_ptr<Physics> physics_;
  std::unique_ptr<Ui> ui_;
  std::unique_ptr<AdsSdk> ads_;
  std::unique_ptr<PrivacyService> privacy_;
  std::unique_ptr<Browser> browser_;
  DisplayHooks display_;

  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<Component*> components_;  // live ones, creation order
  // Subsets of components_, in the same order: those not yet started, and the
  // started ones whose frame and physics step hooks have not turned out to be no-ops.
  std::vector<Component*> unstarted_;
  std::vector<Component*> framers_;
  std::vector<Component*> steppers_;
  std::vector<Component*> scratch_;  // reused for snapshots of the lists above
  std::vector<Component*> pendingCreate_;
  std::vector<SceneObject*> pendingDestroy_;
  std::vector<DelayedCall> calls_;
  uint64_t nextOrder_ = 1;
  uint64_t nextObjectId_ = 1;
  // The main camera found last, and the count of scene changes (components added,
  // objects destroyed, shown or hidden, components switched) when it was found:
  // while that count stands and the camera still qualifies, it is the answer again.
  mutable Ref<Component> mainCamera_;
  mutable uint64_t mainCameraAt_ = 0;
  uint64_t sceneChanges_ = 1;
  uint64_t creationPassAt_ = 0;  // sceneChanges_ at the last creation pass that changed nothing
  uint64_t creations_ = 0;       // components created (onCreate run) so far
  // sceneChanges_ and creations_ at the last start-up pass that started nothing.
  uint64_t startPassAt_ = 0;
  uint64_t startPassCreations_ = 0;
  uint64_t transformChanges_ = 0;
  bool inFrame_ = false;
  int creationDepth_ = 0;  // inside runPendingCreation: destruction waits for the flush

  std::vector<SceneEntry> scenes_;
  std::string sceneName_;
  int sceneIndex_ = -1;
  int pendingScene_ = -1;
  // A scene was loaded and its first frame has not run yet: that frame steps nothing.
  bool sceneFirstFrame_ = false;
  std::vector<std::function<void(const std::string&)>> sceneHooks_;

  std::vector<PointerInput> input_;
  std::mutex postedMutex_;
  std::deque<std::function<void()>> posted_;
  bool quitting_ = false;
};

}  // namespace rl
