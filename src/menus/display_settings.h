// The display settings the menus offer: the render scale (kept in the store under
// "renderScale") and fullscreen. The buttons tell the program through the engine's
// display hooks; without hooks (headless, tests) they change only what they store.
#pragma once

#include <string>

#include "platform/math.h"

namespace rl {

class Button;
class Engine;
class SceneObject;
class Store;

enum class RenderScale { Auto = 0, Sharp = 1, Fast = 2 };

// The stored render scale; absent or any other value is Auto.
RenderScale storedRenderScale(const Store& store);
// Auto, Sharp, Fast, then Auto again.
RenderScale nextRenderScale(RenderScale scale);
// "Render: Auto", "Render: Sharp", "Render: Fast".
std::string renderScaleCaption(RenderScale scale);

// A button under `parent` at `position` that steps the render scale on each tap, stores it
// and tells the program. Its object is named "RenderScale".
Button& addRenderScaleButton(Engine& engine, SceneObject& parent, Vec3 position, Vec2 size);
// A button that switches fullscreen on and off (the program decides how). Its object is
// named "Fullscreen".
Button& addFullscreenButton(Engine& engine, SceneObject& parent, Vec3 position, Vec2 size);

}  // namespace rl
