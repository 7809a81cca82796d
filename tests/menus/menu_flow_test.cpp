// The menu scenes as built from code, driven headless through pointer presses:
// from the consent screen through the main menu to a level, the level pages'
// layout against the scan's panel positions, the bike page and the sound switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "menus/bike_select.h"
#include "menus/level_select.h"
#include "platform/ads_sdk.h"
#include "platform/audio.h"
#include "platform/browser.h"
#include "platform/config.h"
#include "platform/engine.h"
#include "platform/privacy_service.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "scenes/menu_scene.h"

namespace rl {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The build order of the game: "gdpr" 0, "level1".."level29" 1..29, "mainmenu" 30.
struct Game {
  Engine engine;
  RecordingAdsSdk& sdk = dynamic_cast<RecordingAdsSdk&>(engine.adsSdk());
  MainMenuScene menu;
  ConsentScene consent;

  Game() {
    GameConfig config;
    config.adsAppId = "app";
    config.bannerAdUnitId = "banner";
    config.interstitialAdUnitId = "interstitial";
    setGameConfig(config);
    engine.registerScene("gdpr", [this](Engine& e) { consent = buildConsentScene(e); });
    for (int n = 1; n <= 29; ++n) {
      engine.registerScene("level" + std::to_string(n),
                           [](Engine& e) { e.createObject("LevelRoot"); });
    }
    engine.registerScene("mainmenu", [this](Engine& e) { menu = buildMainMenuScene(e); });
  }
  ~Game() { setGameConfig({}); }

  // A press and release at the widget's centre, and the frame that routes them.
  void click(Widget& w) {
    ASSERT_TRUE(w.object().activeInHierarchy()) << w.object().name() << " is hidden";
    const Vec2 p = w.canvasCentre();
    ASSERT_EQ(engine.ui().hit(p), &w) << w.object().name() << " is covered";
    engine.pointerDown(1, p);
    engine.pointerUp(1, p);
    engine.runFrame(kFrame);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.runFrame(kFrame);
  }
  // A press at `from`, moved sideways by `dx` in steps of a frame each, and lifted.
  void drag(Vec2 from, float dx) {
    engine.pointerDown(1, from);
    engine.runFrame(kFrame);
    constexpr int kSteps = 5;
    for (int i = 1; i <= kSteps; ++i) {
      engine.pointerMove(1, {from.x + dx * static_cast<float>(i) / kSteps, from.y});
      engine.runFrame(kFrame);
    }
    engine.pointerUp(1, {from.x + dx, from.y});
    engine.runFrame(kFrame);
  }
  void openMenu() {
    engine.loadSceneNow("mainmenu");
    frames(1);
  }
};

TEST(MenuFlow, FromTheConsentScreenThroughTheMainMenuToALevel) {
  Game g;
  ASSERT_EQ(g.engine.sceneIndexOf("mainmenu"), 30);
  g.engine.loadSceneNow("gdpr");
  g.frames(2);
  ASSERT_EQ(g.engine.sceneName(), "gdpr") << "first launch: the screen waits for an answer";
  EXPECT_EQ(Ads::present(), nullptr);

  g.click(*g.consent.yes);
  g.frames(1);
  ASSERT_EQ(g.engine.sceneName(), "mainmenu");
  EXPECT_EQ(g.engine.store().getText("gdpr"), "0");
  ASSERT_NE(Ads::present(), nullptr);
  // The manager starts after the answer, so this very run asks for personalised ads.
  EXPECT_EQ(g.sdk.callsNamed("loadBanner").at(0).extras.at("npa"), "0");

  g.click(*g.menu.play);
  g.click(*g.menu.chapter1Button);
  g.frames(1);                         // the page's start-up scan
  g.click(*g.menu.chapter1Levels[1]);  // level 2: locked
  EXPECT_EQ(g.engine.sceneName(), "mainmenu");
  g.click(*g.menu.chapter1Levels[0]);
  EXPECT_EQ(g.engine.sceneName(), "level1");
  EXPECT_NE(Ads::present(), nullptr) << "the manager rides along";

  // The next launch skips the consent screen.
  g.engine.loadSceneNow("gdpr");
  g.frames(1);
  EXPECT_EQ(g.engine.sceneName(), "mainmenu");
  EXPECT_EQ(g.sdk.callsNamed("initialize").size(), 1u) << "one manager for the run";
}

TEST(MenuFlow, PagesStartAsTheMenuExpects) {
  Game g;
  g.openMenu();
  for (SceneObject* shown :
       {&g.menu.play->object(), &g.menu.bikeSelect->object(), &g.menu.sound->object(),
        &g.menu.title->object(), &g.menu.openSettings->object()}) {
    EXPECT_TRUE(shown->activeInHierarchy()) << shown->name();
  }
  for (SceneObject* hidden :
       {&g.menu.back->object(), &g.menu.chapter1Button->object(),
        &g.menu.chapter1Levels[0]->object(), &g.menu.chapter2Levels[0]->object(),
        &g.menu.selectBike[0]->object(), &g.menu.totalPointsText->object()}) {
    EXPECT_FALSE(hidden->activeInHierarchy()) << hidden->name();
  }
  EXPECT_EQ(g.menu.chapter1Levels.size(), 18u);
  EXPECT_EQ(g.menu.chapter2Levels.size(), 11u);
  EXPECT_EQ(g.menu.chapter1->locks.size(), 18u);
  EXPECT_EQ(g.menu.chapter2->locks.size(), 11u);
  EXPECT_TRUE(g.menu.sound->isOn());
}

struct ViewCase {
  int chapter;
  int lastMark;  // marks from the chapter's first scanned level up to this one; 0 none
};

class LevelPageView : public ::testing::TestWithParam<ViewCase> {};

// The scan's panel positions bring the furthest open level into the strip's frame,
// its lock is gone, the next one's is still there, and it opens.
TEST_P(LevelPageView, TheFurthestOpenLevelIsInViewAndOpens) {
  const ViewCase& c = GetParam();
  Game g;
  const int firstMark = c.chapter == 1 ? 1 : 18;
  for (int n = firstMark; c.lastMark && n <= c.lastMark; ++n)
    g.engine.store().setInt("level" + std::to_string(n), 1);
  g.openMenu();
  g.click(*g.menu.play);
  g.click(c.chapter == 1 ? *g.menu.chapter1Button : *g.menu.chapter2Button);
  g.frames(1);

  const int firstLevel = c.chapter == 1 ? 1 : 19;
  const int lastLevel = c.chapter == 1 ? 18 : 29;
  const int marks = c.lastMark ? c.lastMark - firstMark + 1 : 0;
  const int highest = (c.chapter == 1 ? 1 : 18) + marks;
  const int inView = std::clamp(highest, firstLevel, lastLevel);
  const auto& buttons = c.chapter == 1 ? g.menu.chapter1Levels : g.menu.chapter2Levels;
  Button& view = *buttons[static_cast<size_t>(inView - firstLevel)];
  const Widget& frame = c.chapter == 1 ? *g.menu.chapter1Frame : *g.menu.chapter2Frame;
  EXPECT_TRUE(frame.rect().contains(view.rect())) << "level " << inView << " is not wholly in view";
  for (size_t i = 0; i < buttons.size(); ++i) {
    const int level = firstLevel + static_cast<int>(i);
    const SceneObject* lock =
        buttons[i]->object().findChild("Level" + std::to_string(level) + "Lock");
    const bool locked = lock && lock->activeSelf();
    EXPECT_EQ(locked, level > highest) << "level " << level;
  }
  if (inView < lastLevel) {
    g.click(*buttons[static_cast<size_t>(inView + 1 - firstLevel)]);
    EXPECT_EQ(g.engine.sceneName(), "mainmenu") << "the next level is still closed";
  }
  g.click(view);
  EXPECT_EQ(g.engine.sceneName(),
            inView <= highest ? "level" + std::to_string(inView) : "mainmenu");
}

INSTANTIATE_TEST_SUITE_P(Progress, LevelPageView,
                         ::testing::Values(ViewCase{1, 0}, ViewCase{1, 1}, ViewCase{1, 5},
                                           ViewCase{1, 9}, ViewCase{1, 16}, ViewCase{1, 17},
                                           ViewCase{1, 18}, ViewCase{2, 0}, ViewCase{2, 18},
                                           ViewCase{2, 23}, ViewCase{2, 28}),
                         [](const auto& info) {
                           return "Chapter" + std::to_string(info.param.chapter) + "Marks" +
                                  std::to_string(info.param.lastMark);
                         });

// Every level, not only the ones the cases above reach, on the narrowest and the
// widest screens: with the panel at the scan's position for mark N, level N + 1 is
// wholly inside the frame (chapter 1 shows the level before it too).
TEST(MenuFlow, EveryScanPositionShowsTheLevelItOpens) {
  for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{2560, 1080}}) {
    Game g;
    g.engine.ui().setScreen(ScreenLayout::fit(w, h));
    g.openMenu();
    const auto& x1 = LevelSelectMenu::chapter1PanelX();
    for (int n = 1; n <= 17; ++n) {
      g.menu.chapter1Panel->setLocalPosition({x1[static_cast<size_t>(n - 1)], 0.0f, 0.0f});
      for (int level : {n, n + 1}) {
        EXPECT_TRUE(g.menu.chapter1Frame->rect().contains(
            g.menu.chapter1Levels[static_cast<size_t>(level - 1)]->rect()))
            << "level " << level << " at mark " << n << ", " << w << "x" << h;
      }
    }
    const auto& x2 = LevelSelectMenu::chapter2PanelX();
    for (int n = 18; n <= 28; ++n) {
      g.menu.chapter2Panel->setLocalPosition({x2[static_cast<size_t>(n - 18)], 0.0f, 0.0f});
      EXPECT_TRUE(g.menu.chapter2Frame->rect().contains(
          g.menu.chapter2Levels[static_cast<size_t>(n - 18)]->rect()))
          << "level " << n + 1 << ", " << w << "x" << h;
    }
  }
  // Evenly spaced, and neighbours never overlap.
  Game g;
  g.openMenu();
  for (const auto* levels : {&g.menu.chapter1Levels, &g.menu.chapter2Levels}) {
    for (size_t i = 1; i < levels->size(); ++i) {
      const float gap =
          (*levels)[i]->object().localPosition().x - (*levels)[i - 1]->object().localPosition().x;
      EXPECT_NEAR(gap, kTilePitch, 0.01f) << (*levels)[i]->object().name();
      EXPECT_GE(gap, (*levels)[i]->size.x) << (*levels)[i]->object().name();
    }
  }
}

TEST(MenuFlow, TheArrowsScrollWithinThePage) {
  Game g;
  g.openMenu();
  g.click(*g.menu.play);
  g.click(*g.menu.chapter1Button);
  g.frames(1);
  SceneObject& panel = *g.menu.chapter1Panel;
  Button* left = g.menu.chapter1Arrows[0];
  Button* right = g.menu.chapter1Arrows[1];
  const Widget& frame = *g.menu.chapter1Frame;
  const float start = panel.localPosition().x;
  EXPECT_TRUE(frame.rect().contains(g.menu.chapter1Levels[0]->rect()))
      << "level 1 in view at the start";
  EXPECT_LT(g.menu.chapter1Levels[0]->rect().left - frame.rect().left, kTilePitch)
      << "no empty slot before level 1";
  g.click(*left);
  EXPECT_FLOAT_EQ(panel.localPosition().x, start) << "already at the first level";
  g.click(*right);
  EXPECT_LT(panel.localPosition().x, start - kTilePitch) << "an arrow moves by more than a tile";
  for (int i = 0; i < 10; ++i) g.click(*right);
  EXPECT_TRUE(frame.rect().contains(g.menu.chapter1Levels[17]->rect()))
      << "stops with level 18 in view";
  const float end = panel.localPosition().x;
  g.click(*right);
  EXPECT_FLOAT_EQ(panel.localPosition().x, end);
}

// A swipe on the strip, from a tile or from the frame between tiles, moves the
// tiles with the finger and opens nothing; a press that moves less than the drag
// threshold is still a tap.
TEST(MenuFlow, ASwipeScrollsTheStripAndTapsNoTile) {
  Game g;
  g.openMenu();
  g.click(*g.menu.play);
  g.click(*g.menu.chapter1Button);
  g.frames(1);
  SceneObject& panel = *g.menu.chapter1Panel;
  Button& level1 = *g.menu.chapter1Levels[0];
  const float start = panel.localPosition().x;

  g.drag(level1.canvasCentre(), -300.0f);  // from the open level's tile
  EXPECT_EQ(g.engine.sceneName(), "mainmenu") << "the swipe opened the level it started on";
  EXPECT_NEAR(panel.localPosition().x, start - 300.0f, 0.01f);

  // Between two tiles only the frame is under the finger.
  const Vec2 gap{
      0.5f * (g.menu.chapter1Levels[3]->rect().right + g.menu.chapter1Levels[4]->rect().left),
      g.menu.chapter1Frame->canvasCentre().y};
  ASSERT_EQ(g.engine.ui().hit(gap), g.menu.chapter1Frame);
  g.drag(gap, 120.0f);
  EXPECT_NEAR(panel.localPosition().x, start - 180.0f, 0.01f);
  g.drag(gap, 500.0f);
  EXPECT_FLOAT_EQ(panel.localPosition().x, start) << "not past the first level";

  // The tap opens the level, which takes the menu's objects away: the strip is looked
  // at while the finger is still down.
  const float jitter = 0.5f * g.menu.chapter1Frame->object().get<Scroller>()->dragThreshold;
  const Vec2 at = level1.canvasCentre();
  g.engine.pointerDown(1, at);
  g.engine.runFrame(kFrame);
  for (float dx : {0.5f * jitter, jitter, jitter}) {
    g.engine.pointerMove(1, {at.x - dx, at.y});  // leftwards: the strip could go that way
    g.engine.runFrame(kFrame);
  }
  EXPECT_FLOAT_EQ(panel.localPosition().x, start) << "a shaky tap scrolled";
  g.engine.pointerUp(1, {at.x - jitter, at.y});
  g.frames(2);
  EXPECT_EQ(g.engine.sceneName(), "level1") << "a shaky tap did not open the level";
}

TEST(MenuFlow, BikePageShowsPointsAndStoresTheChoice) {
  Game g;
  g.engine.store().setInt("totalScore", 6000);
  g.engine.store().setInt("selectedBike", 2);
  g.openMenu();
  g.click(*g.menu.bikeSelect);
  g.frames(1);
  EXPECT_EQ(g.menu.totalPointsText->text, "Total Points: 6000");
  EXPECT_FLOAT_EQ(g.menu.bikePanel->localPosition().x, BikeSelectMenuScript::kBike2PanelX);
  EXPECT_TRUE(g.menu.bikes->bike2Selected->activeSelf());
  EXPECT_FALSE(g.menu.bikes->bike2lock->activeSelf());
  EXPECT_TRUE(g.menu.bikes->bike3lock->activeSelf());
  // The thresholds as the page states them (README: bikes 2 and 3 at 5000 and 8000).
  ASSERT_NE(g.menu.bikes->bike2points->get<Label>(), nullptr);
  ASSERT_NE(g.menu.bikes->bike3points->get<Label>(), nullptr);
  EXPECT_EQ(g.menu.bikes->bike2points->get<Label>()->text, "5000 points");
  EXPECT_EQ(g.menu.bikes->bike3points->get<Label>()->text, "8000 points");

  g.click(*g.menu.selectBike[2]);
  EXPECT_EQ(g.engine.store().getInt("selectedBike"), 2) << "bike 3 needs 8000";
  g.click(*g.menu.selectBike[0]);
  EXPECT_EQ(g.engine.store().getInt("selectedBike"), 1);
  EXPECT_TRUE(g.menu.bikes->bike1Selected->activeSelf());

  g.click(*g.menu.back);
  EXPECT_TRUE(g.menu.play->object().activeInHierarchy());
  EXPECT_FALSE(g.menu.selectBike[0]->object().activeInHierarchy());
}

TEST(MenuFlow, SoundSwitchClickStoresOffAndSilences) {
  Game g;
  g.openMenu();
  auto& audio = dynamic_cast<RecordingAudio&>(g.engine.audio().backend());
  for (const AudioEvent& e : audio.events())
    EXPECT_NE(e.kind, AudioEvent::Play) << "no click at launch";
  g.click(*g.menu.sound);
  EXPECT_FALSE(g.menu.sound->isOn());
  EXPECT_EQ(g.engine.store().getInt("soundOnOff", -1), 0);
  EXPECT_FLOAT_EQ(g.engine.audio().masterVolume(), 0.0f);

  g.openMenu();  // the next visit shows the stored setting
  EXPECT_FALSE(g.menu.sound->isOn());
}

TEST(MenuFlow, SettingsAndPrivacyLinksAreWired) {
  Game g;
  GameConfig config = gameConfig();
  config.privacyPolicyUrl = "https://example.org/policy";
  setGameConfig(config);
  g.engine.store().setText("gdpr", "0");
  g.engine.loadSceneNow("gdpr");
  g.frames(2);
  ASSERT_EQ(g.engine.sceneName(), "mainmenu");

  auto& browser = dynamic_cast<RecordingBrowser&>(g.engine.browser());
  auto& privacy = dynamic_cast<RecordingPrivacyService&>(g.engine.privacyService());
  g.click(*g.menu.privacyPolicyLink);
  g.click(*g.menu.privacyPageLink);
  privacy.answer("https://example.org/me");
  EXPECT_EQ(browser.opened(),
            (std::vector<std::string>{"https://example.org/policy", "https://example.org/me"}));

  g.sdk.clear();
  g.click(*g.menu.openSettings);
  g.frames(2);
  EXPECT_EQ(g.engine.sceneName(), "gdpr");
  EXPECT_EQ(g.sdk.described(), std::vector<std::string>{"hideBanner #1"});
  g.click(*g.consent.privacyPolicyLink);
  EXPECT_EQ(browser.opened().size(), 3u);
  g.click(*g.consent.no);
  g.frames(1);
  EXPECT_EQ(g.engine.sceneName(), "mainmenu");
  EXPECT_EQ(g.engine.store().getText("gdpr"), "1");
}

}  // namespace
}  // namespace rl
