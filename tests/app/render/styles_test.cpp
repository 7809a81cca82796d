// Every style the scenes set (their builders, the level files and the bike rigs) is one of
// platform/styles.h's, and the renderer draws every scene without an error; a name outside
// the set is an error on the log, once.
#include "platform/styles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/render/offscreen.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "progress/levels.h"
#include "scenes/game_scenes.h"
#include "support/game_engine.h"

namespace rl::app {
namespace {

// Every style named in the scene as it stands, shown or not.
std::set<std::string> stylesIn(const Engine& engine) {
  std::set<std::string> styles;
  for (const SceneObject* o : engine.objects()) {
    for (const Widget* w : o->getAll<Widget>()) styles.insert(w->style);
    for (const Visual* v : o->getAll<Visual>()) styles.insert(v->style);
  }
  return styles;
}

TEST(Styles, EveryStyleTheScenesSetIsKnownAndEachSceneDrawsWithoutAnError) {
  std::vector<std::string> scenes = {"gdpr", "mainmenu"};
  for (int level = 1; level <= kLevelCount; ++level)
    scenes.push_back("level" + std::to_string(level));
  std::set<std::string> seen;
  for (const std::string& scene : scenes) {
    SCOPED_TRACE(scene);
    auto engine = gameEngine();
    LogCapture log(engine->log());
    engine->loadSceneNow(scene);
    engine->runFrame(1.0f / 60.0f);
    for (const std::string& style : stylesIn(*engine)) {
      EXPECT_TRUE(styleNamed(style).has_value())
          << "\"" << style << "\" is not in platform/styles.h";
      seen.insert(style);
    }
    // A renderer per engine: it keeps what it found of each object by the object's id.
    OffscreenRenderer out(640, 360);
    ASSERT_TRUE(out.ok()) << out.error();
    out.draw(*engine);
    for (const std::string& line : log.lines())
      EXPECT_EQ(line.find("style"), std::string::npos) << line;
  }
  // The scenes show a good part of the set: the menus' widgets, the HUD, props and the rider.
  for (const char* style : {"panel", "level", "medal-gold", "control-brake", "pause-switch",
                            "ground", "crate", "rider-head", "wheel", "hills"}) {
    EXPECT_TRUE(seen.count(style)) << style;
  }
}

TEST(Styles, ANameOutsideTheSetIsAnErrorOnTheLogOnceAndDrawnPlainly) {
  OffscreenRenderer out(640, 360);
  ASSERT_TRUE(out.ok()) << out.error();
  Engine engine;
  LogCapture log(engine.log());
  SceneObject& canvas = engine.createObject("Canvas");
  addWidget<Image>(canvas, "Odd", {}, Vec2{200, 200}).style = "no-such-style";
  addWidget<Image>(canvas, "Odd2", {300, 0, 0}, Vec2{200, 200}).style = "no-such-style";
  engine.runFrame(1.0f / 60.0f);
  const std::vector<uint8_t> first = out.draw(engine);
  out.draw(engine);
  EXPECT_EQ(
      log.count("renderer: unknown style \"no-such-style\" (see platform/styles.h); drawn plainly"),
      1);
  // Drawn plainly: the image's white box is there.
  const size_t centre = (180 * 640 + 320) * 4;
  EXPECT_GT(first[centre], 200);
}

}  // namespace
}  // namespace rl::app
