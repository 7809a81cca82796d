// A prompt in the world: read from the level file, shown until the level's first
// finish, in the keyboard's words on the desktop and the buttons' on a touch screen.
#include "level/world_prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "progress/store_keys.h"
#include "scenes/level_file.h"

namespace rl {
namespace {

// Wraps the given JSON array in an otherwise complete level. The accepted cases show that the
// surrounding text parses, so a refusal in the other cases comes from the prompts.
std::string levelWith(const std::string& prompts) {
  return std::string(R"({"version": 1, "name": "Prompts", "chapter": 1,
    "start": {"position": [0, 0.6]}, "finish": {"position": [100, 0]},
    "gravity": [0, -9.81], "maximumScore": 1200,
    "tuning": {"maxMotorSpeed": 1500, "maxBackTireTorque": -1500, "maxPiderSpeed": 400,
               "speedStepPlus": 300, "BackTireTorqueStep": -50, "speedStepMinus": 100,
               "piderSpeedStepPlus": 800, "brakeStep": 10, "torqgueForce": 700},
    "props": {"ground": [{"points": [[-20, 10], [-20, 0], [190, 0], [190, 12]]}]},
    "prompts": )") +
         prompts + "}";
}

// Good files are checked by the prompt they produce, bad ones by the path their message names,
// such as prompts[0].keys, which leads the level's author to the entry at fault.
TEST(WorldPrompt, ReadFromTheLevelFile) {
  struct Case {
    const char* name;
    std::string prompts;
    std::string error;  // empty: good
  };
  // The touch words may be left out and then take over the keys' words. The keys' words are
  // required, and 49 letters is one over the limit of 48. An unknown member is refused by name, so
  // a misspelt "touch" cannot silently fall back to the keys.
  const Case cases[] = {
      {"both words", R"([{"position": [3, 0], "keys": "Hold Right", "touch": "Hold Throttle"}])",
       ""},
      {"keys alone", R"([{"position": [3, 0], "keys": "Hold Right"}])", ""},
      {"no words", R"([{"position": [3, 0]}])", "prompts[0].keys"},
      {"too long", R"([{"position": [3, 0], "keys": ")" + std::string(49, 'a') + R"("}])",
       "prompts[0].keys: must be 1 to 48 characters"},
      {"misspelt", R"([{"position": [3, 0], "keys": "Go", "tuoch": "Go"}])", "prompts[0].tuoch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LevelLoad load = parseLevelFile(levelWith(c.prompts), "p.json");
    if (c.error.empty()) {
      ASSERT_TRUE(load.ok()) << load.message();
      ASSERT_EQ(load.level.prompts.size(), 1u);
      EXPECT_EQ(load.level.prompts[0].keys, "Hold Right");
      EXPECT_EQ(load.level.prompts[0].touch,
                std::string(c.name) == "keys alone" ? "Hold Right" : "Hold Throttle");
      EXPECT_EQ(load.level.prompts[0].position, (Vec2{3, 0}));
    } else {
      EXPECT_FALSE(load.ok());
      // A part of the message is enough, so the wording around the path and reason may change
      // without breaking the test.
      EXPECT_NE(load.message().find(c.error), std::string::npos) << load.message();
    }
  }
}

// Runs all four combinations, each on a fresh engine. The finish mark decides whether the prompt
// is shown, and the touch flag decides which words it holds; neither affects the other.
TEST(WorldPrompt, ShownUntilTheFirstFinishInTheWordsOfTheScreen) {
  for (const bool finished : {false, true}) {
    for (const bool touch : {false, true}) {
      SCOPED_TRACE(std::string(finished ? "finished" : "never finished") +
                   (touch ? ", touch" : ", desktop"));
      Engine engine;
      // The mark is stored before the scene loads, as it would be from an earlier ride.
      if (finished) engine.store().setInt(keys::completionMark("level4"), 1);
      // Changes a copy of the current layout and sets it back, so that its other values stay as
      // the engine had them.
      ScreenLayout screen = engine.ui().screen();
      screen.touch = touch;
      engine.ui().setScreen(screen);
      engine.registerScene("level4", [](Engine& e) {
        WorldPrompt& p = e.createObject("Prompt").add<WorldPrompt>();
        p.keysText = "Left: brake before the drop";
        p.touchText = "Brake before the drop";
      });
      engine.loadSceneNow("level4");
      engine.runFrame(GameTime::kPhysicsStep);
      const WorldPrompt* p = engine.findComponent<WorldPrompt>();
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->shown(), !finished);
      // The words are chosen even for a finished level; hiding does not clear text().
      EXPECT_EQ(p->text(), touch ? "Brake before the drop" : "Left: brake before the drop");
      // What the renderer draws: the sign's words, none once the level is finished.
      const WorldSign* sign = p->object().get<WorldSign>();
      // The scene adds just the prompt, so the sign found on the same object comes with it.
      ASSERT_NE(sign, nullptr);
      EXPECT_EQ(sign->words, finished ? "" : p->text());
    }
  }
}

}  // namespace
}  // namespace rl
