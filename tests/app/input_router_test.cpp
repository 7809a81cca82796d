// Keys through the input router into the game's own scenes, built headless: a key
// held while the pause panel or a full-screen ad covers the ride lets go of the
// bike and is read afresh when the ride goes on; Escape in the menus goes back a
// page and quits only from the desktop's main page.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/input.h"
#include "bike/bike_controller.h"
#include "level/scene_controller.h"
#include "menus/main_menu.h"
#include "platform/ads_sdk.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "scenes/game_scenes.h"
#include "support/silent_clips.h"

namespace rl::app {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

SDL_Event keyEvent(SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  return e;
}

SDL_Event textEvent(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  return e;
}

// The program's frame without a window: events, then syncHeld, then the engine.
class RoutedGame : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineServices services;
    auto ads = std::make_unique<SimulatedAdsSdk>();
    ads_ = ads.get();
    services.ads = std::move(ads);
    engine_ = std::make_unique<Engine>(std::move(services));
    GameContent content;
    content.assetDir = std::filesystem::path(RIDGELINE_SOURCE_DIR) / "assets";
    content.clips = silentClips();
    std::string error;
    ASSERT_TRUE(registerGameScenes(*engine_, content, &error)) << error;
    router_ = std::make_unique<InputRouter>(*engine_);
    router_->setAds(ads_);
  }

  void frame(const std::vector<SDL_Event>& events = {}) {
    for (const SDL_Event& e : events) router_->handle(e);
    router_->syncHeld();
    ads_->advance(kFrame);
    engine_->runFrame(kFrame);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // A key tapped: down in one frame, up in the next.
  void key(SDL_Scancode code) {
    frame({keyEvent(code, true)});
    frame({keyEvent(code, false)});
  }
  void startLevel(int n) {
    engine_->loadSceneNow("level" + std::to_string(n));
    frames(2);
    ASSERT_TRUE(router_->riding()) << "level " << n << " does not start riding";
  }
  bool accelerating() const {
    SceneObject* body = engine_->findWithTag("bikebody");
    const BikeController* bike = body ? body->get<BikeController>() : nullptr;
    EXPECT_NE(bike, nullptr) << "no bike in " << engine_->sceneName();
    return bike && bike->accelerating();
  }
  void showAd() {
    ads_->initialize("app");  // an SDK without an app id loads nothing
    const int ad = ads_->createInterstitial("interstitial");
    ads_->loadInterstitial(ad, {});
    ads_->advance(2.0f);  // longer than a load takes
    ads_->showInterstitial(ad);
    ASSERT_TRUE(ads_->view().interstitialVisible);
  }

  SimulatedAdsSdk* ads_ = nullptr;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<InputRouter> router_;
};

enum class Cover { PausePanel, FullScreenAd };

// What the player's key does around the cover: held from before it and kept down,
// held from before and let go under it, or first pressed under it.
struct KeyStory {
  const char* name;
  bool downBefore;
  bool downAfter;
};

const KeyStory kStories[] = {
    {"HeldThrough", true, true}, {"LetGoUnder", true, false}, {"PressedUnder", false, true}};

class HeldUnderCover : public RoutedGame,
                       public ::testing::WithParamInterface<std::tuple<Cover, KeyStory>> {};

TEST_P(HeldUnderCover, TheBikeLetsGoAndReadsTheKeyAfreshWhenTheRideGoesOn) {
  const auto [cover, story] = GetParam();
  startLevel(1);
  if (story.downBefore) {
    frame({keyEvent(SDL_SCANCODE_RIGHT, true)});
    frames(2);
    ASSERT_TRUE(accelerating()) << "the held key drives before the cover";
  }

  if (cover == Cover::PausePanel) {
    key(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(engine_->findComponent<SceneConrtoller>()->paused()) << "Escape did not pause";
  } else {
    showAd();
  }
  frames(2);
  EXPECT_FALSE(accelerating()) << "the bike still drives under the cover";

  if (story.downBefore != story.downAfter) frame({keyEvent(SDL_SCANCODE_RIGHT, story.downAfter)});
  frames(2);
  EXPECT_FALSE(accelerating()) << "a key under the cover reached the bike";

  key(SDL_SCANCODE_ESCAPE);  // resumes the ride, or closes the ad
  frames(2);
  ASSERT_TRUE(router_->riding());
  ASSERT_FALSE(ads_->view().interstitialVisible);
  EXPECT_EQ(accelerating(), story.downAfter);
}

INSTANTIATE_TEST_SUITE_P(Keys, HeldUnderCover,
                         ::testing::Combine(::testing::Values(Cover::PausePanel,
                                                              Cover::FullScreenAd),
                                            ::testing::ValuesIn(kStories)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Cover::PausePanel ? "Pause"
                                                                                           : "Ad") +
                                  std::get<1>(info.param).name;
                         });

TEST_F(RoutedGame, AKeyHeldIntoTheNextLevelDrivesItsBike) {
  startLevel(1);
  frame({keyEvent(SDL_SCANCODE_D, true)});
  frames(2);
  ASSERT_TRUE(accelerating());
  startLevel(2);
  EXPECT_TRUE(accelerating()) << "the new level's bike is not driven by the held key";
  frame({keyEvent(SDL_SCANCODE_D, false)});
  frames(2);
  EXPECT_FALSE(accelerating());
}

// A text field with the keyboard takes what is typed: letters that are also ride keys
// (D accelerates, A brakes, W and S lean) press nothing, and Escape and Enter mean the
// field's letting go and submitting, not pause and next.
TEST_F(RoutedGame, TypedTextGoesIntoTheFocusedFieldAndPressesNothing) {
  startLevel(1);
  SceneConrtoller* level = engine_->findComponent<SceneConrtoller>();
  TextField& field = engine_->createObject("Name").add<TextField>();
  int submitted = 0;
  field.onSubmit = [&] { ++submitted; };
  engine_->ui().focusText(&field);
  frame();
  EXPECT_TRUE(SDL_IsTextInputActive()) << "text input is off with a field focused";

  std::vector<SDL_Event> typing;  // each key held down as its text comes
  for (const auto& [code, text] : {std::pair{SDL_SCANCODE_D, "D"},
                                   {SDL_SCANCODE_A, "a"},
                                   {SDL_SCANCODE_W, "w"},
                                   {SDL_SCANCODE_S, "s"}}) {
    typing.push_back(keyEvent(code, true));
    typing.push_back(textEvent(text));
  }
  frame(typing);
  frames(2);
  EXPECT_EQ(field.text, "Daws");
  EXPECT_FALSE(accelerating()) << "a typed D drives the bike";
  const BikeController* bike = engine_->findWithTag("bikebody")->get<BikeController>();
  EXPECT_FALSE(bike->brakeHeld()) << "a typed A brakes";
  EXPECT_FALSE(bike->leaningBack() || bike->leaningForward()) << "a typed W or S leans";
  for (SDL_Scancode code : {SDL_SCANCODE_D, SDL_SCANCODE_A, SDL_SCANCODE_W, SDL_SCANCODE_S})
    frame({keyEvent(code, false)});

  key(SDL_SCANCODE_BACKSPACE);
  key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(field.text, "Daw");
  EXPECT_EQ(submitted, 1);
  key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(level->paused()) << "Escape paused the ride instead of leaving the field";
  EXPECT_EQ(engine_->ui().textFocus(), nullptr);
  frame();
  EXPECT_FALSE(SDL_IsTextInputActive()) << "text input stays on with no field focused";

  // Without the focus, typing goes nowhere and the keys ride again.
  frame({keyEvent(SDL_SCANCODE_D, true), textEvent("d")});
  frames(2);
  EXPECT_EQ(field.text, "Daw");
  EXPECT_TRUE(accelerating());
}

// What a field keeps of typed text: whole characters, at most its cap of them.
TEST_F(RoutedGame, AFieldKeepsWholeCharactersUpToItsCap) {
  engine_->loadSceneNow("mainmenu");
  frames(2);
  const struct {
    const char* name;
    std::vector<const char*> typed;
    int backspaces;
    std::string text;
    const char* selected = nullptr;  // a selected text the field holds first
  } cases[] = {
      {"a selected text is typed over", {"Dave"}, 0, "Dave", "Rider0042"},
      {"a selected text goes with one backspace", {}, 1, "", "Rider0042"},
      {"accents and a 4-byte character",
       {"Zo\xc3\xab", "\xf0\x9f\x8f\x8d"},
       0,
       "Zo\xc3\xab\xf0\x9f\x8f\x8d"},
      {"backspace takes a whole character", {"Zo\xc3\xab", "\xf0\x9f\x8f\x8d"}, 2, "Zo"},
      {"backspace on nothing", {"a"}, 3, ""},
      {"cut at 24 characters",
       {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
        "0123456789abcdefghij"},
       0,
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       "0123456789abcd"},
      {"bytes that are not UTF-8 and control characters",
       {"a\xff\xc3", "b\tc\x7f",
        "\xc0\xaf"
        "d"},
       0,
       "abcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextField& field = engine_->createObject(c.name).add<TextField>();
    if (c.selected) {
      field.text = c.selected;
      field.selected = true;
    }
    engine_->ui().focusText(&field);
    std::vector<SDL_Event> events;
    for (const char* t : c.typed) events.push_back(textEvent(t));
    for (int i = 0; i < c.backspaces; ++i) events.push_back(keyEvent(SDL_SCANCODE_BACKSPACE, true));
    frame(events);
    EXPECT_EQ(field.text, c.text);
    EXPECT_EQ(codePoints(field.text), codePoints(c.text));
  }
}

// Escape in the menus: a page back, and from the main page Quit, except on a touch
// screen (the browser), whose page cannot be quit.
TEST_F(RoutedGame, EscapeInTheMenusGoesBackThenQuitsOnTheDesktop) {
  for (const bool touch : {true, false}) {  // a quit is for good: the desktop last
    SCOPED_TRACE(touch ? "touch screen" : "desktop");
    ScreenLayout screen = ScreenLayout::fit(1920, 1080);
    screen.touch = touch;
    engine_->ui().setScreen(screen);
    engine_->loadSceneNow("mainmenu");
    frames(2);
    MainMenuScript* menu = engine_->findComponent<MainMenuScript>();
    ASSERT_NE(menu, nullptr);
    menu->playAction();
    frames(1);
    ASSERT_TRUE(menu->chapterSelect->activeInHierarchy());

    key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(menu->chapterSelect->activeInHierarchy()) << "Escape did not go back a page";
    EXPECT_FALSE(engine_->quitting()) << "quit from a page other than the main one";

    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(engine_->quitting(), !touch);
    EXPECT_EQ(engine_->sceneName(), "mainmenu");
  }
}

}  // namespace
}  // namespace rl::app
