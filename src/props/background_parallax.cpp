#include "props/background_parallax.h"

#include "platform/camera.h"
#include "platform/engine.h"

namespace rl {

namespace {

// Where the view is drawn from: the camera object and the view's look-ahead.
Vec3 viewPosition(const SceneObject& camera) {
  Vec3 p = camera.position();
  if (const Camera* c = camera.get<Camera>()) p = p + Vec3{c->sightOffset.x, c->sightOffset.y, 0};
  return p;
}

}  // namespace

void BackgroundParallax::onCreate() {
  Camera* camera = engine().mainCamera();
  mainCamera = camera != nullptr ? &camera->object() : nullptr;
}

void BackgroundParallax::onStart() {
  if (SceneObject* camera = mainCamera.get()) previousCameraPosition = viewPosition(*camera);
}

void BackgroundParallax::onPhysicsStep() {
  SceneObject* camera = mainCamera.get();
  if (camera == nullptr) return;
  const Vec3 cameraNow = viewPosition(*camera);
  const float share = parallaxReductionFactor + 1.0f;
  const float shiftX = ((cameraNow.x - previousCameraPosition.x) * parallaxScale) * share;
  const float shiftY = ((cameraNow.y - previousCameraPosition.y) * parallaxScale) * share;

  // Built afresh from the layer's current position: what this step does not
  // apply of its shift is dropped.
  const Vec3 layer = object().position();
  const float t = smoothing * engine().time().frameTime;
  object().setPosition(
      {lerp(layer.x, layer.x + shiftX, t), lerp(layer.y, layer.y + shiftY, t), layer.z});
  // The layer's move carries the camera along only when the camera is the layer or
  // hangs below it.
  bool below = false;
  for (const SceneObject* o = camera; o != nullptr && !below; o = o->parent())
    below = o == &object();
  previousCameraPosition = below ? viewPosition(*camera) : cameraNow;
}

}  // namespace rl
