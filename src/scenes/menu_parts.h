// What the menu scene's files share: the widget helpers every page is built with, the
// places and colours more than one page uses, and the level pages' builder
// (menu_level_pages.cpp). Canvas units throughout.
#pragma once

#include <functional>
#include <string>

#include "platform/color.h"
#include "platform/math.h"
#include "platform/ui.h"

namespace rl {

class Button;
class Engine;
class Image;
class Label;
class MainMenuScript;
class SceneObject;
struct MainMenuScene;

inline constexpr Color kPanelColor{40, 52, 74, 230};
inline constexpr Color kLockColor{10, 10, 14, 190};

// Below the banner: the row of BACK on the left (and Quit on the right of the main page).
inline constexpr float kTopRowDown = -(kBannerRoom + kTouchSide * 0.5f);
inline constexpr Vec2 kBackSize{260.0f, kTouchSide};

// The corner or edge points of the safe area, for anchorTo.
inline constexpr Vec2 kBottomLeft{-1, -1}, kBottom{0, -1}, kBottomRight{1, -1};
inline constexpr Vec2 kTopLeft{-1, 1}, kTopRight{1, 1};

Label& addLabel(const std::string& name, SceneObject& parent, Vec3 position,
                const std::string& text, float fontSize, const char* style,
                Vec2 size = {1200.0f, 80.0f});

Button& addButton(const std::string& name, SceneObject& parent, Vec3 position,
                  const std::string& caption, Vec2 size, const char* style,
                  std::function<void()> onClick);

// A picture that takes no presses, so a press on a lock reaches the button below.
Image& addOverlay(const std::string& name, SceneObject& parent, Vec3 position, Vec2 size,
                  Color color, const char* style);

// A plain object that groups a page's widgets; hiding it hides the page.
SceneObject& addPage(const std::string& name, SceneObject& parent, bool shown);

// Both chapters' level pages and, with the world tables in use, the level's world table.
void buildLevelPages(Engine& engine, MainMenuScene& s, MainMenuScript& menu, SceneObject& canvas);

}  // namespace rl
