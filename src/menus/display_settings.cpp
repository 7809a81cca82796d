/*
 * Keeps the current render scale in the store alone and derives the caption and the next step from
 * it. A press reads the store, writes the next scale, updates the caption and then calls the
 * display hook, so the hook runs with the new value already stored. The fullscreen button stores
 * nothing and just calls its hook.
 */
#include "menus/display_settings.h"

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/store_keys.h"

namespace rl {

RenderScale storedRenderScale(const Store& store) {
  const int value = static_cast<int>(store.getInt(keys::kRenderScale, 0));
  return value == 1 ? RenderScale::Sharp : value == 2 ? RenderScale::Fast : RenderScale::Auto;
}

RenderScale nextRenderScale(RenderScale scale) {
  switch (scale) {
    case RenderScale::Auto:
      return RenderScale::Sharp;
    case RenderScale::Sharp:
      return RenderScale::Fast;
    case RenderScale::Fast:
      break;
  }
  // Fast leaves the switch and lands here, which closes the cycle.
  return RenderScale::Auto;
}

std::string renderScaleCaption(RenderScale scale) {
  switch (scale) {
    case RenderScale::Sharp:
      return "Render: Sharp";
    case RenderScale::Fast:
      return "Render: Fast";
    case RenderScale::Auto:
      break;
  }
  return "Render: Auto";
}

Button& addRenderScaleButton(Engine& engine, SceneObject& parent, Vec3 position, Vec2 size) {
  SceneObject& object = engine.createObject("RenderScale", "Untagged", &parent);
  object.setLocalPosition(position);
  Button& button = object.add<Button>(renderScaleCaption(storedRenderScale(engine.store())), size);
  // The handler runs long after this function has returned, so the engine must still exist
  // whenever the button is pressed.
  Engine* e = &engine;
  Button* self = &button;
  button.onClick = [e, self] {
    const RenderScale next = nextRenderScale(storedRenderScale(e->store()));
    e->store().setInt(keys::kRenderScale, static_cast<int>(next));
    self->caption = renderScaleCaption(next);
    // The hook receives the same number that was stored, for example 2 after a step from Sharp to
    // Fast.
    if (e->display().renderScaleChanged) e->display().renderScaleChanged(static_cast<int>(next));
  };
  return button;
}

Button& addFullscreenButton(Engine& engine, SceneObject& parent, Vec3 position, Vec2 size) {
  SceneObject& object = engine.createObject("Fullscreen", "Untagged", &parent);
  object.setLocalPosition(position);
  Button& button = object.add<Button>("Fullscreen", size);
  Engine* e = &engine;
  button.onClick = [e] {
    if (e->display().toggleFullscreen) e->display().toggleFullscreen();
  };
  return button;
}

}  // namespace rl
