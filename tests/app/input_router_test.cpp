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
#include "platform/engine.h"
#include "platform/services.h"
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
