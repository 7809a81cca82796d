#include "props/background_parallax.h"

#include "platform/camera.h"
#include "platform/engine.h"

namespace rl {

void BackgroundParallax::onCreate() {
  Camera* camera = engine().mainCamera();
  mainCamera = camera != nullptr ? &camera->object() : nullptr;
}

void BackgroundParallax::onStart() {
  if (SceneObject* camera = mainCamera.get()) previousCameraPosition = camera->position();
}

void BackgroundParallax::onPhysicsStep() {
  SceneObject* camera = mainCamera.get();
  if (camera == nullptr) return;
  const Vec3 cameraNow = camera->position();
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
  previousCameraPosition = below ? camera->position() : cameraNow;
}

}  // namespace rl
