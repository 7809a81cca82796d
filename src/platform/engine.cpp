#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "platform/ads_sdk.h"
#include "platform/audio.h"
#include "platform/browser.h"
#include "platform/camera.h"
#include "platform/physics/physics.h"
#include "platform/privacy_service.h"
#include "platform/store.h"
#include "platform/ui.h"

namespace rl {

namespace {
// Delayed calls compare against the game clock with this slack, so that a call
// due at 2.0 s fires in the step that brings the clock to 2.0 despite rounding.
constexpr double kClockSlack = 1e-6;
// A frame never runs more delayed calls than this (a guard against a repeating
// call that keeps itself due).
constexpr int kMaxCallsPerFrame = 100000;
}  // namespace

// Out of line: the services' types are complete only here.
EngineServices::EngineServices() = default;
EngineServices::~EngineServices() = default;
EngineServices::EngineServices(EngineServices&&) noexcept = default;
EngineServices& EngineServices::operator=(EngineServices&&) noexcept = default;

Engine::Engine(EngineServices services) : random_(services.seed) {
  store_ = services.store ? std::move(services.store) : openMemoryStore(log_);
  audio_ = std::make_unique<Audio>(services.audio ? std::move(services.audio)
                                                  : std::make_unique<RecordingAudio>());
  ads_ = services.ads ? std::move(services.ads) : makeRecordingAdsSdk();
  privacy_ = services.privacy ? std::move(services.privacy) : makeRecordingPrivacyService();
  browser_ = services.browser ? std::move(services.browser) : makeRecordingBrowser();
  physics_ = std::make_unique<Physics>(*this);
  ui_ = std::make_unique<Ui>(*this);
}

std::unique_ptr<Store> Engine::replaceStore(std::unique_ptr<Store> store) {
  std::swap(store, store_);
  return store;
}

Engine::~Engine() {
  // Every object goes before the world and the services it uses.
  inFrame_ = true;  // mark everything first, free once
  for (SceneObject* object : objects()) {
    if (!object->parent_) destroy(*object);
  }
  inFrame_ = false;
  flushDestruction();
  calls_.clear();
}

// ---- the frame ----

void Engine::runFrame(float realSeconds) {
  inFrame_ = true;
  ++time_.frameCount;
  time_.realFrameTime = realSeconds;
  audio_->backend().update();

  runPendingCreation();
  runStartUps();
  routeInput();

  // Physics steps: real time × time scale, in fixed steps, capped per frame. The
  // slack absorbs float frame times (0.06f is a hair under 0.06). A scene's first
  // frame runs only its start-ups, however long it is: what they make (the level's
  // bike swapped for the selected one) starts next frame, before the world's first
  // step, so the first step meets the same world at any frame rate.
  if (sceneFirstFrame_) {
    sceneFirstFrame_ = false;
    time_.accumulator = 0.0;
  } else {
    time_.accumulator += static_cast<double>(realSeconds) * time_.timeScale;
  }
  const double step = GameTime::kPhysicsStepSeconds;
  int steps = 0;
  while (time_.accumulator + 1e-6 >= step && steps < time_.maxStepsPerFrame) {
    time_.accumulator -= step;
    ++steps;
    runPhysicsStep();
  }
  if (steps == time_.maxStepsPerFrame && time_.accumulator > step) {
    time_.accumulator = 0.0;  // a stalled frame does not spiral
  }
  if (time_.accumulator < 0.0) time_.accumulator = 0.0;

  time_.frameTime = realSeconds * time_.timeScale;
  runFrameSteps();
  if (time_.timeScale > 0.0f) runDelayedCalls();

  flushDestruction();
  if (pendingScene_ >= 0) {
    const int index = pendingScene_;
    pendingScene_ = -1;
    performSceneLoad(index);
  }
  inFrame_ = false;
}

void Engine::runFor(float gameSeconds, float realFrameSeconds) {
  const double end = time_.clock + gameSeconds - kClockSlack;
  // Bounded: a time scale of 0 would otherwise never reach the end.
  for (int i = 0; i < 10'000'000 && time_.clock < end; ++i) {
    if (time_.timeScale <= 0.0f) return;
    runFrame(realFrameSeconds);
  }
}

void Engine::runPendingCreation() {
  // Creation steps may add components; those run in the same flush. Components
  // on inactive objects wait until their object is shown. An object destroyed
  // by a creation step is freed after the flush, not under our feet.
  // Nothing added and nothing shown since a pass found every waiting component
  // still hidden: this pass would find the same.
  if (pendingCreate_.empty() || creationPassAt_ == sceneChanges_) return;
  ++creationDepth_;
  struct Leave {
    Engine& e;
    ~Leave() {
      if (--e.creationDepth_ == 0 && !e.inFrame_) e.flushDestruction();
    }
  } leave{*this};
  for (;;) {
    const uint64_t before = sceneChanges_;
    std::vector<Component*> pending;
    pending.swap(pendingCreate_);
    std::vector<Component*> waiting;
    for (Component* c : pending) {
      if (!c->life_->alive || c->created_) continue;
      if (c->object_->activeInHierarchy()) {
        c->created_ = true;
        ++creations_;
        c->onCreate();
      } else {
        waiting.push_back(c);
      }
    }
    const bool madeNew = !pendingCreate_.empty();
    pendingCreate_.insert(pendingCreate_.begin(), waiting.begin(), waiting.end());
    if (!madeNew) {
      if (sceneChanges_ == before) creationPassAt_ = before;
      return;
    }
  }
}

void Engine::runStartUps() {
  // Those left wait for their objects to be shown (or their creation): while no
  // scene change and no creation has happened since a pass that started none,
  // this pass would start none either.
  if (unstarted_.empty() || (startPassAt_ == sceneChanges_ && startPassCreations_ == creations_)) {
    return;
  }
  const uint64_t changesBefore = sceneChanges_;
  const uint64_t creationsBefore = creations_;
  bool startedAny = false;
  // Snapshot: a component made during a start-up step starts next frame.
  std::vector<Component*> snapshot;
  snapshot.swap(scratch_);
  snapshot.assign(unstarted_.begin(), unstarted_.end());
  for (Component* c : snapshot) {
    if (!c->life_->alive || c->started_ || !c->created_ || !c->activeAndEnabled()) continue;
    c->started_ = true;
    startedAny = true;
    // Only started components reach the hooks: they join the hook lists now, in
    // creation order.
    for (auto* list : {&framers_, &steppers_}) {
      list->insert(std::upper_bound(list->begin(), list->end(), c->order_,
                                    [](uint64_t order, const Component* other) {
                                      return order < other->order_;
                                    }),
                   c);
    }
    c->onStart();
  }
  std::erase_if(unstarted_, [](const Component* c) { return c->started_; });
  snapshot.swap(scratch_);
  if (!startedAny && sceneChanges_ == changesBefore && creations_ == creationsBefore) {
    startPassAt_ = changesBefore;
    startPassCreations_ = creationsBefore;
  }
}

void Engine::routeInput() {
  // Most frames have nothing posted and no pointer input: no queue is made for them.
  bool anyPosted = false;
  {
    std::lock_guard lock(postedMutex_);
    anyPosted = !posted_.empty();
  }
  if (anyPosted) {
    std::deque<std::function<void()>> posted;
    {
      std::lock_guard lock(postedMutex_);
      posted.swap(posted_);
    }
    for (auto& fn : posted) fn();
  }

  if (input_.empty()) return;
  std::vector<PointerInput> input;
  input.swap(input_);
  for (const PointerInput& p : input) {
    switch (p.kind) {
      case PointerInput::Down:
        ui_->pointerDown(p.id, p.position);
        break;
      case PointerInput::Move:
        ui_->pointerMove(p.id, p.position);
        break;
      case PointerInput::Up:
        ui_->pointerUp(p.id, p.position);
        break;
    }
  }
}

void Engine::runPhysicsStep() {
  ++time_.stepCount;
  // The clock is derived from the step count so that it never drifts.
  time_.clock = static_cast<double>(time_.stepCount) * GameTime::kPhysicsStepSeconds;
  time_.frameTime = GameTime::kPhysicsStep;
  time_.inPhysicsStep = true;
  runHook(steppers_, Component::kSkipPhysicsStep, &Component::onPhysicsStep);
  physics_->step(GameTime::kPhysicsStep);
  time_.inPhysicsStep = false;
}

void Engine::runFrameSteps() {
  runHook(framers_, Component::kSkipFrame, &Component::onFrame);
}

void Engine::runHook(std::vector<Component*>& list, uint8_t skip, void (Component::*hook)()) {
  // A copy, as components may be added meanwhile; a reused buffer, as this runs
  // every step (a nested call finds it taken and makes its own).
  std::vector<Component*> snapshot;
  snapshot.swap(scratch_);
  snapshot.assign(list.begin(), list.end());
  bool skipped = false;
  for (Component* c : snapshot) {
    if (c->life_->alive && c->started_ && c->activeAndEnabled()) {
      (c->*hook)();
      skipped = skipped || (c->skips_ & skip) != 0;
    }
  }
  if (skipped) std::erase_if(list, [skip](const Component* c) { return (c->skips_ & skip) != 0; });
  snapshot.swap(scratch_);
}

void Engine::runDelayedCalls() {
  const double now = time_.clock + kClockSlack;
  for (int ran = 0; ran < kMaxCallsPerFrame; ++ran) {
    std::erase_if(calls_, [](const DelayedCall& call) { return !call.target.alive(); });
    // The earliest due call; ties go by the order in which they were made.
    auto best = calls_.end();
    for (auto it = calls_.begin(); it != calls_.end(); ++it) {
      if (it->due > now) continue;
      if (best == calls_.end() || it->due < best->due ||
          (it->due == best->due && it->order < best->order)) {
        best = it;
      }
    }
    if (best == calls_.end()) return;
    Ref<Component> target = best->target;
    const std::string method = best->method;
    if (best->interval > 0.0f) {
      best->due += best->interval;
      best->order = nextOrder_++;
    } else {
      calls_.erase(best);
    }
    if (Component* c = target.get()) c->callMethod(method);
  }
  log_.error("too many delayed calls in one frame; the rest wait for the next frame");
}

void Engine::scheduleCall(Component& component, std::string method, double due, float interval) {
  calls_.push_back({Ref<Component>(&component), std::move(method), due, interval, nextOrder_++});
}

void Engine::cancelCalls(const Component& component) {
  std::erase_if(calls_,
                [&](const DelayedCall& call) { return call.target.rawPointer() == &component; });
}

std::vector<Component*> Engine::componentsSnapshot() const {
  return components_;
}

void Engine::registerComponent(Component& component) {
  ++sceneChanges_;
  component.order_ = nextOrder_++;
  components_.push_back(&component);
  unstarted_.push_back(&component);  // the hook lists take it at its start-up
  pendingCreate_.push_back(&component);
}

// ---- objects ----

SceneObject& Engine::createObject(std::string name, std::string tag, SceneObject* parent,
                                  Vec3 position, float rotationDegrees) {
  auto object = std::make_unique<SceneObject>(*this, std::move(name), std::move(tag));
  SceneObject& ref = *object;
  ref.id_ = nextObjectId_++;
  objects_.push_back(std::move(object));
  if (parent) {
    ref.parent_ = parent;
    parent->children_.push_back(&ref);
  }
  // With a parent the pose is relative to it, as a builder lays out a rig.
  ref.setLocalPosition(position);
  ref.setLocalRotation(rotationDegrees);
  return ref;
}

SceneObject* Engine::findWithTag(std::string_view tag) const {
  for (const auto& o : objects_) {
    if (o->tag_ == tag && o->activeInHierarchy()) return o.get();
  }
  return nullptr;
}

std::vector<SceneObject*> Engine::findAllWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  for (const auto& o : objects_) {
    if (o->tag_ == tag && o->activeInHierarchy()) out.push_back(o.get());
  }
  return out;
}

SceneObject* Engine::findByName(std::string_view name) const {
  for (const auto& o : objects_) {
    if (!o->destroyed_ && o->name_ == name) return o.get();
  }
  return nullptr;
}

std::vector<SceneObject*> Engine::objects() const {
  std::vector<SceneObject*> out;
  out.reserve(objects_.size());
  for (const auto& o : objects_) {
    if (!o->destroyed_) out.push_back(o.get());
  }
  return out;
}

SceneObject& Engine::instantiate(const Template& tmpl, Vec3 position, float rotationDegrees) {
  SceneObject& top = tmpl.build(*this, position, rotationDegrees);
  runPendingCreation();
  return top;
}

void Engine::destroy(SceneObject& object) {
  if (object.destroyed_) return;
  // Gone at once for the game (not found, no callbacks, out of the simulation);
  // freed at the end of the frame, so pointers held in this frame stay valid.
  std::vector<SceneObject*> subtree{&object};
  for (size_t i = 0; i < subtree.size(); ++i) {
    for (SceneObject* child : subtree[i]->children_) subtree.push_back(child);
  }
  for (SceneObject* o : subtree) {
    o->destroyed_ = true;
    o->life_->alive = false;
  }
  object.notifyActivity();
  for (SceneObject* o : subtree) {
    for (auto& c : o->components_) c->life_->alive = false;
  }
  pendingDestroy_.push_back(&object);
  if (!inFrame_ && creationDepth_ == 0) flushDestruction();
}

void Engine::keepAcrossLoads(SceneObject& object) {
  if (object.parent_) object.setParent(nullptr);  // only top objects survive loads
  object.keepAcrossLoads_ = true;
}

void Engine::flushDestruction() {
  if (pendingDestroy_.empty()) return;
  ++sceneChanges_;
  std::vector<SceneObject*> roots;
  roots.swap(pendingDestroy_);
  std::unordered_set<const SceneObject*> dying;
  std::unordered_set<const Component*> dyingComponents;
  // Children before parents, components in reverse order of adding: joints go
  // before the bodies they join.
  std::vector<SceneObject*> order;
  std::function<void(SceneObject*)> visit = [&](SceneObject* o) {
    if (!dying.insert(o).second) return;
    const auto children = o->children_;
    for (SceneObject* child : children) visit(child);
    order.push_back(o);
  };
  for (SceneObject* root : roots) visit(root);
  for (SceneObject* o : order) {
    for (auto it = o->components_.rbegin(); it != o->components_.rend(); ++it) {
      dyingComponents.insert(it->get());
      (*it)->onDestroy();
    }
    ui_->forget(*o);
  }
  for (SceneObject* o : order) {
    if (o->parent_ && !dying.count(o->parent_)) std::erase(o->parent_->children_, o);
  }
  const auto isDying = [&](Component* c) { return dyingComponents.count(c) > 0; };
  for (auto* list : {&components_, &unstarted_, &framers_, &steppers_})
    std::erase_if(*list, isDying);
  std::erase_if(pendingCreate_, [&](Component* c) { return dyingComponents.count(c) > 0; });
  std::erase_if(calls_, [&](const DelayedCall& call) { return !call.target.alive(); });
  // Free components before objects, in the same order, so no destructor sees a
  // freed neighbour.
  for (SceneObject* o : order) {
    while (!o->components_.empty()) o->components_.pop_back();
  }
  std::erase_if(objects_,
                [&](const std::unique_ptr<SceneObject>& o) { return dying.count(o.get()) > 0; });
}

// ---- scenes ----

void Engine::registerScene(std::string name, SceneBuilder build) {
  scenes_.push_back({std::move(name), std::move(build)});
}

int Engine::sceneIndexOf(std::string_view name) const {
  for (int i = 0; i < static_cast<int>(scenes_.size()); ++i) {
    if (scenes_[i].name == name) return i;
  }
  return -1;
}

void Engine::loadScene(std::string_view name) {
  const int index = sceneIndexOf(name);
  if (index < 0) {
    log_.error("no scene named '" + std::string(name) + "' in the build order");
    return;
  }
  pendingScene_ = index;
}

void Engine::loadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= sceneCount()) {
    log_.error("no scene with build index " + std::to_string(buildIndex));
    return;
  }
  pendingScene_ = buildIndex;
}

void Engine::loadSceneNow(std::string_view name) {
  const int index = sceneIndexOf(name);
  if (index < 0) {
    log_.error("no scene named '" + std::string(name) + "' in the build order");
    return;
  }
  performSceneLoad(index);
}

void Engine::onSceneLoaded(std::function<void(const std::string&)> hook) {
  sceneHooks_.push_back(std::move(hook));
}

void Engine::performSceneLoad(int index) {
  std::vector<SceneObject*> roots;
  for (auto& o : objects_) {
    if (!o->parent_ && !o->keepAcrossLoads_ && !o->destroyed_) roots.push_back(o.get());
  }
  const bool wasInFrame = inFrame_;
  inFrame_ = true;  // mark everything first, free once
  for (SceneObject* o : roots) destroy(*o);
  inFrame_ = false;
  flushDestruction();
  sceneName_ = scenes_[index].name;
  sceneIndex_ = index;
  scenes_[index].build(*this);
  runPendingCreation();
  sceneFirstFrame_ = true;
  inFrame_ = wasInFrame;
  const auto hooks = sceneHooks_;
  for (const auto& hook : hooks) hook(sceneName_);
}

// ---- input ----

void Engine::pointerDown(int pointerId, Vec2 p) {
  input_.push_back({PointerInput::Down, pointerId, p});
}
void Engine::pointerMove(int pointerId, Vec2 p) {
  input_.push_back({PointerInput::Move, pointerId, p});
}
void Engine::pointerUp(int pointerId, Vec2 p) {
  input_.push_back({PointerInput::Up, pointerId, p});
}

void Engine::postToMainThread(std::function<void()> fn) {
  std::lock_guard lock(postedMutex_);
  posted_.push_back(std::move(fn));
}

// Asked by the renderer, every parallax layer and every particle system each
// frame: the scene is searched only when it has changed or the camera found last
// no longer qualifies.
Camera* Engine::mainCamera() const {
  if (auto* cached = static_cast<Camera*>(mainCamera_.get());
      cached != nullptr && mainCameraAt_ == sceneChanges_ && cached->isMain && cached->enabled() &&
      cached->object().activeInHierarchy()) {
    return cached;
  }
  mainCamera_ = nullptr;
  for (const auto& o : objects_) {
    if (!o->activeInHierarchy()) continue;
    for (Camera* camera : o->getAll<Camera>()) {
      if (camera->isMain && camera->enabled()) {
        mainCamera_ = camera;
        mainCameraAt_ = sceneChanges_;
        return camera;
      }
    }
  }
  return nullptr;
}

void Engine::quit() {
  if (quitting_) return;
  quitting_ = true;
  for (Component* c : componentsSnapshot()) {
    if (c->life_->alive && c->created_ && c->activeAndEnabled()) c->onQuit();
  }
}

}  // namespace rl
