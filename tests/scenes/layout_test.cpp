// Every scene the player sees, laid out on every screen shape the game is made for,
// on the desktop and in a phone's or tablet's browser: no two touch targets
// overlap, every widget lies on the screen and every one but the backdrop inside
// the safe area, no target sits under the banner, every target is at least 48 CSS
// pixels (window pixels on the desktop) both ways, a panel never covers a
// control button and no text but the panel's own is drawn over it. Each scene is built for one
// shape and then laid out again for the shape under test, as a window resize does.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bike/control_button.h"
#include "bike/controls_layout.h"
#include "level/scene_controller.h"
#include "platform/ads_sdk.h"
#include "platform/browser.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/world_link.h"
#include "progress/store_keys.h"
#include "progress/world_rides.h"
#include "progress/world_tables.h"
#include "scenes/game_scenes.h"
#include "scenes/replay/ride_recorder.h"
#include "support/silent_clips.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

struct Shape {
  const char* name;
  int cssWidth, cssHeight;  // CSS pixels (desktop: window pixels)
  float devicePixels;       // per CSS pixel
  SafeInsets cssInsets;     // CSS pixels
  bool touch;

  ScreenLayout layout() const {
    const float d = devicePixels;
    const SafeInsets px{cssInsets.left * d, cssInsets.right * d, cssInsets.top * d,
                        cssInsets.bottom * d};
    ScreenLayout l = ScreenLayout::fit(static_cast<int>(cssWidth * d),
                                       static_cast<int>(cssHeight * d), px, 1.0f / d);
    l.touch = touch;
    return l;
  }
};

const Shape kShapes[] = {
    {"Desktop1280x720", 1280, 720, 1.0f, {}, false},
    {"Desktop844x390", 844, 390, 1.0f, {}, false},
    {"Desktop1024x768", 1024, 768, 1.0f, {}, false},
    {"Desktop2560x1080", 2560, 1080, 1.0f, {}, false},
    {"Desktop1920x1200", 1920, 1200, 1.0f, {}, false},
    // A phone held sideways, with the notch on the left and the home bar below.
    {"PhoneNotched844x390", 844, 390, 3.0f, {47, 47, 0, 21}, true},
    {"Phone844x390", 844, 390, 2.0f, {}, true},
    {"Tablet1024x768", 1024, 768, 2.0f, {}, true},
    {"Browser2560x1080", 2560, 1080, 1.0f, {}, true},
    {"Browser1920x1200", 1920, 1200, 1.0f, {0, 0, 24, 0}, true},
};

std::string describe(const Widget& w) {
  const UiRect r = w.visibleRect();
  std::ostringstream out;
  out << w.object().name() << " [" << r.left << ", " << r.right << "] x [" << r.bottom << ", "
      << r.top << "]";
  return out.str();
}

bool isTarget(const Widget& w) {
  if (!w.interactive) return false;
  return dynamic_cast<const Button*>(&w) || dynamic_cast<const Toggle*>(&w) ||
         dynamic_cast<const TextField*>(&w) || w.object().get<ControlButtonScript>();
}

class Layout : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    // Built for another shape (same kind of device), laid out for this one later.
    ScreenLayout first = ScreenLayout::fit(1920, 1080);
    first.touch = GetParam().touch;
    engine.ui().setScreen(first);
    GameContent content;
    content.assetDir = std::string(RIDGELINE_SOURCE_DIR) + "/assets";
    content.clips = silentClips();
    std::string error;
    ASSERT_TRUE(registerGameScenes(engine, content, &error)) << error;
    engine.store().setText("gdpr", "0");
  }

  void load(const std::string& scene) {
    engine.loadSceneNow(scene);
    engine.ui().setScreen(GetParam().layout());
    frames(2);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.runFrame(GameTime::kPhysicsStep);
  }
  void TearDown() override { setRideRecording({}); }

  Widget& widget(const char* name) {
    SceneObject* o = engine.findByName(name);
    EXPECT_NE(o, nullptr) << name;
    return *o->get<Widget>();
  }
  void tap(const char* name) {
    Widget& w = widget(name);
    ASSERT_TRUE(w.object().activeInHierarchy()) << name << " is hidden";
    const Vec2 p = w.visibleRect().centre();
    ASSERT_EQ(engine.ui().hit(p), &w) << name << " is covered";
    engine.pointerDown(1, p);
    engine.pointerUp(1, p);
    frames(2);  // the press is routed in the first; what it shows starts in the second
  }

  // The checks of this file, on what is shown now. `page` names it in failures.
  void check(const std::string& page, bool bannerRoom = true) {
    SCOPED_TRACE(page);
    const ScreenLayout& screen = engine.ui().screen();
    const float minSide = screen.minTouchUnits();
    const UiRect banner{screen.screen.left, screen.screen.right,
                        screen.safe.top - SimulatedAdsSdk::kBannerHeight, screen.safe.top};
    std::vector<Widget*> targets;
    std::vector<Widget*> panels, controls;
    for (Widget* w : engine.ui().widgets()) {
      const UiRect r = w->visibleRect();
      if (r.width() <= 0.0f || r.height() <= 0.0f) continue;  // scrolled out of its frame
      EXPECT_TRUE(screen.screen.contains(r)) << describe(*w) << " is off the screen";
      if (w->style != "backdrop") {
        EXPECT_TRUE(screen.safe.contains(r)) << describe(*w) << " is outside the safe area";
      }
      if (w->style == "panel") panels.push_back(w);
      if (w->object().get<ControlButtonScript>()) controls.push_back(w);
      if (!isTarget(*w)) continue;
      targets.push_back(w);
      EXPECT_GE(w->size.x + 0.01f, minSide) << describe(*w) << " is too narrow for a thumb";
      EXPECT_GE(w->size.y + 0.01f, minSide) << describe(*w) << " is too low for a thumb";
      if (bannerRoom) {
        EXPECT_FALSE(banner.overlaps(r)) << describe(*w) << " is under the banner";
      }
    }
    EXPECT_FALSE(targets.empty());
    for (size_t i = 0; i < targets.size(); ++i) {
      for (size_t j = i + 1; j < targets.size(); ++j) {
        EXPECT_FALSE(targets[i]->visibleRect().overlaps(targets[j]->visibleRect()))
            << describe(*targets[i]) << " overlaps " << describe(*targets[j]);
      }
    }
    for (Widget* p : panels) {
      for (Widget* c : controls) {
        EXPECT_FALSE(p->rect().overlaps(c->rect())) << describe(*p) << " covers " << describe(*c);
        EXPECT_FALSE(c->interactive) << describe(*c) << " takes presses under a panel";
      }
      // Only the panel's own texts (its frame's) are drawn over it: a level's title or a
      // tip of the ride would cover its switches.
      const SceneObject* frame = p->object().parent();
      for (Widget* w : engine.ui().widgets()) {
        if (!dynamic_cast<const Label*>(w) || !w->rect().overlaps(p->rect())) continue;
        bool own = false;
        for (const SceneObject* o = &w->object(); o && !own; o = o->parent()) own = o == frame;
        EXPECT_TRUE(own) << describe(*w) << " is drawn over " << describe(*p);
      }
      // A panel's own widgets stand inside its frame, clear of the border it draws.
      constexpr float kFrameInset = 4.0f;  // canvas units
      const UiRect inner{p->rect().left + kFrameInset, p->rect().right - kFrameInset,
                         p->rect().bottom + kFrameInset, p->rect().top - kFrameInset};
      for (Widget* w : engine.ui().widgets()) {
        if (w == p || w->visibleRect().width() <= 0.0f) continue;
        bool child = false;
        for (const SceneObject* o = w->object().parent(); o && !child; o = o->parent()) {
          child = o == &p->object();
        }
        if (!child) continue;
        EXPECT_TRUE(inner.contains(w->rect()))
            << describe(*w) << " crosses the frame of " << describe(*p);
      }
    }
  }

  // The controls take the safe area's bottom corners and the pause switch its top
  // right corner below the banner, whatever the shape: nothing floats in a box.
  void checkCorners() {
    const UiRect& safe = engine.ui().screen().safe;
    float left = 1e9f, right = -1e9f;
    for (const char* name :
         {"LeanBackButton", "LeanForwardButton", "BrakeButton", "AccelerateButton"}) {
      const UiRect r = widget(name).rect();
      left = std::min(left, r.left);
      right = std::max(right, r.right);
      EXPECT_NEAR(r.bottom, safe.bottom + kEdgeInset, 0.5f) << name;
    }
    EXPECT_NEAR(left, safe.left + kEdgeInset, 0.5f);
    EXPECT_NEAR(right, safe.right - kEdgeInset, 0.5f);
    const UiRect pause = widget("PauseSwitch").rect();
    EXPECT_NEAR(pause.right, safe.right - kEdgeInset, 0.5f);
    EXPECT_NEAR(pause.top, safe.top - kBannerRoom, 0.5f);
  }

  // The pause menu's switches name their setting in words and share one type size.
  void checkPauseSwitches(int sizeStep) {
    const char* const sizes[] = {"Small", "Medium", "Large"};
    EXPECT_EQ(engine.findByName("ControlsSize")->get<Button>()->caption,
              std::string("Controls: ") + sizes[sizeStep]);
    std::vector<float> fontSizes;
    std::string names;
    for (const char* name :
         {"ControlsSize", "LeftHanded", "GhostSwitch", "ReducedMotion", "RenderScale"}) {
      const SceneObject* o = engine.findByName(name);
      ASSERT_NE(o, nullptr) << name;
      EXPECT_TRUE(o->activeInHierarchy()) << name;
      if (const auto* b = o->get<Button>()) fontSizes.push_back(b->fontSize);
      if (const auto* t = o->get<Toggle>()) fontSizes.push_back(t->fontSize);
      names += std::string(name) + " " + std::to_string(fontSizes.back()) + "; ";
    }
    EXPECT_EQ(std::count(fontSizes.begin(), fontSizes.end(), fontSizes.front()), 5) << names;
  }

  Engine engine;
};

TEST_P(Layout, ConsentScreen) {
  engine.store().deleteKey("gdpr");
  load("gdpr");
  check("consent", false);
}

TEST_P(Layout, MenuPages) {
  load("mainmenu");
  check("main page");
  EXPECT_EQ(engine.findByName("Quit") != nullptr, !GetParam().touch) << "Quit on the desktop only";
  tap("Play");
  check("chapter select");
  tap("Chapter1");
  check("chapter 1, nothing finished");
  for (int i = 0; i < 8; ++i) tap("Chapter1Right");
  check("chapter 1, scrolled to its end");
  tap("Back");
  tap("BikeSelect");
  check("bike page");
  tap("Back");
  tap("Play");
  tap("Chapter2");
  check("chapter 2");
}

// With a server set: the joining page, the main page's world button, and the world
// settings page with its question before leaving.
TEST_P(Layout, WorldPages) {
  SceneObject& holder = engine.createObject("WorldRides");
  engine.keepAcrossLoads(holder);
  auto link = std::make_shared<RecordingWorldLink>();
  holder.add<WorldRides>().link = link;
  engine.store().setText(keys::kWorldName, "WWWWWWWWWWWWWWWWWWWWWWWW");  // 24 wide letters
  load("mainmenu");
  check("joining page");
  tap("WorldYes");
  check("joining page, waiting for the server");
  link->answerOldest({201, R"({"id":1,"token":")" + std::string(64, 'a') + R"("})", "", 0});
  frames(2);
  check("main page with the world button");
  tap("WorldSettings");
  check("world settings, joined");
  tap("WorldChange");
  check("world settings, the question before leaving");
}

TEST_P(Layout, LevelPagesWithProgress) {
  // Every finished level has a kept ride: each finished tile shows its Watch.
  TempDir rides("layout");
  setRideRecording({rides.path(), "test"});
  for (int n = 1; n <= 23; ++n) {
    engine.store().setInt("level" + std::to_string(n), 1);
    engine.store().setInt("scorelevel" + std::to_string(n), 1200);
    std::ofstream(bestRideFile(rides.path(), n)) << "{}";
  }
  engine.store().setInt("totalScore", 9000);
  engine.store().setInt("selectedBike", 3);
  load("mainmenu");
  tap("Play");
  tap("Chapter1");
  check("chapter 1 at the scan's position");
  // Each in the strip's frame from top to bottom (a strip scrolled sideways may cut one).
  int watchesInView = 0;
  for (Widget* w : engine.ui().widgets()) {
    const std::string& name = w->object().name();
    if (name.size() <= 5 || !name.ends_with("Watch") || w->visibleRect().width() <= 0.0f) continue;
    ++watchesInView;
    EXPECT_NEAR(w->visibleRect().height(), w->rect().height(), 0.5f) << describe(*w) << " is cut";
  }
  EXPECT_GT(watchesInView, 0) << "finished tiles in view with their Watch";
  tap("Back");
  tap("Play");
  tap("Chapter2");
  check("chapter 2 at the scan's position");
  tap("Back");
  tap("BikeSelect");
  check("bike page, bike 3 chosen");
}

// With a ride server set: every open tile has its world line, a finished one its Watch
// under that, and a level's world table is a page of its own.
TEST_P(Layout, LevelPagesAndATableWithTheWorldTables) {
  TempDir rides("layout-world");
  setRideRecording({rides.path(), "test"});
  for (int n = 1; n <= 3; ++n) {
    engine.store().setInt("level" + std::to_string(n), 1);
    std::ofstream(bestRideFile(rides.path(), n)) << "{}";
  }
  engine.store().setInt("worldJoin", 1);
  SceneObject& holder = engine.createObject("World");
  engine.keepAcrossLoads(holder);
  holder.add<WorldTables>().link = std::make_shared<RecordingWorldLink>();
  load("mainmenu");
  tap("Play");
  tap("Chapter1");
  tap("Chapter1Left");
  check("chapter 1 with world lines");
  EXPECT_TRUE(widget("Level2World").object().activeInHierarchy());
  EXPECT_TRUE(widget("Level2Watch").object().activeInHierarchy());
  tap("Level2World");
  check("a level's world table");
  tap("WorldTableBack");
  EXPECT_TRUE(widget("Chapter1Frame").object().activeInHierarchy());
}

// A player who said no joins while the menu is open: the page laid out again is the
// page built with the yes, widget for widget, at every shape.
TEST_P(Layout, LevelPageLaidOutAgainAfterAYesInTheSameMenu) {
  TempDir rides("layout-rows");
  setRideRecording({rides.path(), "test"});
  for (int n = 1; n <= 3; ++n) {
    engine.store().setInt("level" + std::to_string(n), 1);
    std::ofstream(bestRideFile(rides.path(), n)) << "{}";
  }
  engine.store().setInt("worldJoin", 0);
  SceneObject& holder = engine.createObject("World");
  engine.keepAcrossLoads(holder);
  holder.add<WorldTables>().link = std::make_shared<RecordingWorldLink>();
  const char* parts[] = {"Chapter1Frame", "Chapter1Heading", "Chapter1Left", "Chapter1Right",
                         "Level2",        "Level2World",     "Level2Watch",  "NextChapterSign"};
  const auto rects = [&] {
    std::vector<UiRect> out;
    for (const char* part : parts) out.push_back(widget(part).visibleRect());
    return out;
  };
  load("mainmenu");
  tap("Play");
  tap("Chapter1");
  check("chapter 1, no world lines");
  engine.store().setInt("worldJoin", 1);
  tap("Back");
  tap("Play");
  tap("Chapter1");
  check("chapter 1 after the yes");
  EXPECT_TRUE(widget("Level2World").object().activeInHierarchy());
  const std::vector<UiRect> again = rects();
  load("mainmenu");
  tap("Play");
  tap("Chapter1");
  const std::vector<UiRect> built = rects();
  for (size_t i = 0; i < built.size(); ++i) {
    EXPECT_NEAR(again[i].left, built[i].left, 0.01f) << parts[i];
    EXPECT_NEAR(again[i].right, built[i].right, 0.01f) << parts[i];
    EXPECT_NEAR(again[i].bottom, built[i].bottom, 0.01f) << parts[i];
    EXPECT_NEAR(again[i].top, built[i].top, 0.01f) << parts[i];
  }
}

TEST_P(Layout, LevelInterfaceAtEveryControlsSetting) {
  for (int step = 0; step < 3; ++step) {
    for (int left : {0, 1}) {
      SCOPED_TRACE("controls size " + std::to_string(step) + (left ? ", left-handed" : ""));
      engine.store().setInt("controlsSize", step);
      engine.store().setInt("controlsLeftHanded", left);
      load("level1");
      check("riding");
      checkCorners();
      tap("PauseSwitch");
      ASSERT_TRUE(engine.findComponent<SceneConrtoller>()->paused());
      check("paused");
      checkPauseSwitches(step);
      EXPECT_FALSE(engine.findByName("Clock")->activeSelf())
          << "the clock shows through the pause menu";
      tap("Resume");
      EXPECT_FALSE(engine.findComponent<SceneConrtoller>()->paused());
      engine.findComponent<SceneConrtoller>()->showGameOver(left == 1);
      frames(1);
      check(left ? "game over after a fall" : "game over after a win");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Layout, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rl
