#include "scenes/menu_scene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ads/ads.h"
#include "ads/consent.h"
#include "menus/bike_select.h"
#include "menus/display_settings.h"
#include "menus/level_select.h"
#include "menus/level_tiles.h"
#include "menus/main_menu.h"
#include "menus/medal_count.h"
#include "menus/world_pages.h"
#include "menus/world_table_page.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/levels.h"
#include "progress/score_keeper.h"
#include "progress/store_keys.h"
#include "progress/world_rides.h"
#include "progress/world_tables.h"
#include "scenes/menu_parts.h"

namespace rl {
namespace {
constexpr Color kBackdrop{24, 30, 44, 255};
constexpr Color kMarkerColor{255, 196, 40, 255};

// The main page's middle column, canvas units from the centre.
constexpr float kTitleY = 300.0f;
constexpr float kPlayY = 90.0f;
constexpr float kBikesY = -90.0f;
constexpr Vec2 kMainButtonSize{460.0f, kTouchSide};

// Along the bottom edge: the sound switch, the links and the consent button.
constexpr float kBottomRowUp = kEdgeInset + kTouchSide * 0.5f;  // row centre above the safe bottom
constexpr Vec2 kQuitSize{220.0f, kTouchSide};
constexpr Vec2 kDisplaySize{340.0f, kTouchSide};  // fullscreen and render-scale buttons

// The bike page: bikes 500 apart on a panel that starts at x 0 (bike 1 in view).
constexpr float kBikeSpacing = 500.0f;
constexpr float kBikeRowY = 110.0f;
constexpr Vec2 kBikeSize{380.0f, 220.0f};
constexpr float kPointsY = -145.0f;  // the points label, panel local
constexpr float kSelectY = -260.0f;  // the SELECT buttons, panel local
constexpr Vec2 kSelectSize{300.0f, kTouchSide};

SceneObject& addCanvas(Engine& engine, const char* name) {
  // The root stays at the origin, so its children's local positions are canvas
  // positions; the backdrop below it covers the whole screen.
  SceneObject& canvas = engine.createObject(name);
  SceneObject& backdropObject =
      engine.createObject(std::string(name) + "Backdrop", "Untagged", &canvas);
  Image& backdrop = backdropObject.add<Image>(Vec2{kCanvasWidth, kCanvasHeight}, kBackdrop);
  backdrop.interactive = false;
  backdrop.style = "backdrop";
  Anchor& fill = anchorTo(backdropObject, {}, {});
  fill.fillScreen = true;
  fill.apply(engine.ui().screen());
  return canvas;
}

// The main page: play, the title on it, bikes, the sound switch, back and (on a desktop) quit.
void buildMainPage(Engine& engine, MainMenuScene& s, MainMenuScript& menu, SceneObject& canvas) {
  s.play = &addButton("Play", canvas, {0.0f, kPlayY, 0.0f}, "PLAY", kMainButtonSize, "button",
                      [m = &menu] { m->playAction(); });
  // The title rides on the play button, so it is shown exactly when the main page
  // is and never covers a sub-page's heading.
  s.title = &addLabel("Title", s.play->object(), {0.0f, kTitleY - kPlayY, 0.0f}, "RIDGELINE", 150,
                      "title", {1200.0f, 170.0f});
  s.bikeSelect = &addButton("BikeSelect", canvas, {0.0f, kBikesY, 0.0f}, "BIKES", kMainButtonSize,
                            "button", [m = &menu] { m->bikeSelectAction(); });
  placeMedalCount(engine, s.bikeSelect->object());
  Toggle& sound = addWidget<Toggle>(canvas, "SoundOnOff", {}, "SOUND", Vec2{360.0f, kTouchSide});
  sound.style = "toggle";
  sound.fontSize = 44;
  sound.onChange = [m = &menu](bool) { m->soundOnOffAction(); };
  anchorTo(sound.object(), kBottomLeft, {kEdgeInset + sound.size.x * 0.5f, kBottomRowUp});
  s.sound = &sound;

  s.back = &addButton("Back", canvas, {}, "BACK", kBackSize, "button",
                      [m = &menu] { m->goToMainMenu(); });
  anchorTo(s.back->object(), kTopLeft, {kEdgeInset + kBackSize.x * 0.5f, kTopRowDown});
  s.back->object().setActive(false);

  // A desktop window can be closed from the menu; a phone's page cannot quit.
  if (!engine.ui().screen().touch) {
    Engine* e = &engine;
    s.quit =
        &addButton("Quit", s.play->object(), {}, "QUIT", kQuitSize, "button", [e] { e->quit(); });
    s.quit->color = Color{150, 70, 70, 255};
    anchorTo(s.quit->object(), kTopRight, {-(kEdgeInset + kQuitSize.x * 0.5f), kTopRowDown});
  }

  // Fullscreen and the render scale, down the main page's top-left corner (where BACK stands
  // on the other pages); children of PLAY, so they show exactly with the main page.
  s.fullscreen = &addFullscreenButton(engine, s.play->object(), {}, kDisplaySize);
  s.fullscreen->style = "button";
  s.fullscreen->fontSize = 42;
  anchorTo(s.fullscreen->object(), kTopLeft, {kEdgeInset + kDisplaySize.x * 0.5f, kTopRowDown});
  s.renderScale = &addRenderScaleButton(engine, s.play->object(), {}, kDisplaySize);
  s.renderScale->style = "button";
  s.renderScale->fontSize = 40;
  anchorTo(s.renderScale->object(), kTopLeft,
           {kEdgeInset + kDisplaySize.x * 0.5f, kTopRowDown - kDisplaySize.y - 20.0f});
  menu.soundOnOff = &sound.object();
  menu.soundOnOffToggle = &sound;
  menu.play = &s.play->object();
  menu.bikeSelect = &s.bikeSelect->object();
  menu.back = &s.back->object();
}

// Settings and privacy links stay on every page, along the bottom edge.
void buildMenuLinks(MainMenuScene& s, SceneObject& canvas) {
  SceneObject& links = addWidgetObject(canvas, "PrivacyLinks");
  s.privacy = &links.add<Privacy>();
  s.privacyPolicyLink = &addButton("PrivacyPolicy", links, {}, "PRIVACY POLICY",
                                   {400.0f, kTouchSide}, "link", [p = s.privacy] { p->open(); });
  anchorTo(s.privacyPolicyLink->object(), kBottom, {-290.0f, kBottomRowUp});
  s.privacyPageLink = &addButton("MyPrivacy", links, {}, "MY PRIVACY DATA", {440.0f, kTouchSide},
                                 "link", [p = s.privacy] { p->ServicePrivacy(); });
  anchorTo(s.privacyPageLink->object(), kBottom, {170.0f, kBottomRowUp});
  SceneObject& settingsObject = addWidgetObject(canvas, "Settings");
  s.settingsButton = &settingsObject.add<settings>();
  s.openSettings = &settingsObject.add<Button>("ADS CONSENT", Vec2{380.0f, kTouchSide});
  s.openSettings->style = "link";
  s.openSettings->onClick = [st = s.settingsButton] { st->OpenSettings(); };
  anchorTo(settingsObject, kBottomRight, {-(kEdgeInset + 190.0f), kBottomRowUp});
  for (Button* b : {s.privacyPolicyLink, s.privacyPageLink, s.openSettings}) b->fontSize = 36;
}

void buildChapterSelect(Engine& engine, MainMenuScene& s, MainMenuScript& menu,
                        SceneObject& canvas) {
  SceneObject& chapterSelect = addPage("ChapterSelect", canvas, false);
  addLabel("ChapterHeading", chapterSelect, {0.0f, 250.0f, 0.0f}, "CHOOSE A CHAPTER", 72, "heading",
           {900.0f, 100.0f});
  s.chapter1Button =
      &addButton("Chapter1", chapterSelect, {-300.0f, -20.0f, 0.0f}, "CHAPTER 1", {480.0f, 220.0f},
                 "chapter", [m = &menu] { m->chapterSelectAction(1); });
  s.chapter2Button =
      &addButton("Chapter2", chapterSelect, {300.0f, -20.0f, 0.0f}, "CHAPTER 2", {480.0f, 220.0f},
                 "chapter", [m = &menu] { m->chapterSelectAction(2); });
  // Chapter 2 opens with the mark of chapter 1's last level, as its page's scan does; until then
  // the button shows a lock (it still opens the page, where every level shows its own).
  s.chapter2Lock = &addOverlay("Chapter2Lock", s.chapter2Button->object(), {}, {480.0f, 220.0f},
                               kLockColor, "lock")
                        .object();
  s.chapter2Lock->setActive(
      !engine.store().hasKey(keys::completionMark("level" + std::to_string(kChapter1LastLevel))));
  menu.chapterSelect = &chapterSelect;
}

void buildBikePage(MainMenuScene& s, MainMenuScript& menu, SceneObject& canvas) {
  SceneObject& bikePage = addPage("BikeSelectMenu", canvas, false);
  addLabel("BikeHeading", bikePage, {0.0f, 320.0f, 0.0f}, "CHOOSE YOUR BIKE", 72, "heading",
           {900.0f, 100.0f});
  SceneObject& bikePanel = addWidgetObject(bikePage, "BikePanel", {0.0f, kBikeRowY, 0.0f});
  s.bikePanel = &bikePanel;
  BikeSelectMenuScript& bikes = bikePage.add<BikeSelectMenuScript>();
  s.bikes = &bikes;
  bikes.scoreKeeper = s.scoreKeeper;
  bikes.bikeSelectionPanel = &bikePanel;
  SceneObject** markers[3] = {&bikes.bike1Selected, &bikes.bike2Selected, &bikes.bike3Selected};
  for (int i = 0; i < 3; ++i) {
    const int n = i + 1;
    const std::string id = std::to_string(n);
    const float x = static_cast<float>(i - 1) * kBikeSpacing;
    // The marker is drawn behind the bike, as a frame around it.
    *markers[i] = &addOverlay("Bike" + id + "Selected", bikePanel, {x, 0.0f, 0.0f},
                              kBikeSize + Vec2{30.0f, 30.0f}, kMarkerColor, "marker")
                       .object();
    (*markers[i])->setActive(n == 1);
    Image& bike = addOverlay("Bike" + id, bikePanel, {x, 0.0f, 0.0f}, kBikeSize,
                             {210, 210, 220, 255}, ("bike" + id).c_str());
    BikeSelectMenuScript* b = &bikes;
    std::function<void()> select = n == 1   ? std::function<void()>([b] { b->selectBike1(); })
                                   : n == 2 ? std::function<void()>([b] { b->selectBike2(); })
                                            : std::function<void()>([b] { b->selectBike3(); });
    s.selectBike[i] = &addButton("SelectBike" + id, bikePanel, {x, kSelectY, 0.0f}, "SELECT",
                                 kSelectSize, "button", std::move(select));
    if (n > 1) {
      SceneObject& lock =
          addOverlay("Bike" + id + "Lock", bike.object(), {}, kBikeSize, kLockColor, "lock")
              .object();
      // The SELECT button is drawn locked while the bike is: its cover hangs from the
      // bike's lock, which the page hides when the bike unlocks.
      s.selectLock[i] = &addOverlay("SelectBike" + id + "Lock", lock, {0.0f, kSelectY, 0.0f},
                                    kSelectSize, kLockColor, "button-lock")
                             .object();
      const int unlock = n == 2 ? bikes.bike2Unlock() : bikes.bike3Unlock();
      SceneObject& points =
          addLabel("Bike" + id + "Points", bikePanel, {x, kPointsY, 0.0f},
                   std::to_string(unlock) + " points", 40, "points", {400.0f, 60.0f})
              .object();
      (n == 2 ? bikes.bike2lock : bikes.bike3lock) = &lock;
      (n == 2 ? bikes.bike2points : bikes.bike3points) = &points;
    }
  }
  menu.bikeSelectMenu = &bikePage;
}

// The total of the best scores, under the bike page (the menu shows it with the page).
void buildTotalPoints(MainMenuScene& s, MainMenuScript& menu, SceneObject& canvas) {
  SceneObject& totalPoints = addWidgetObject(canvas, "TotalPoints", {0.0f, -300.0f, 0.0f});
  Image& totalBack = totalPoints.add<Image>(Vec2{760.0f, 90.0f}, kPanelColor);
  totalBack.interactive = false;
  totalBack.style = "panel";
  s.totalPointsText = &addLabel("TotalPointsText", totalPoints, {}, "Total Points: 0", 48, "points",
                                {740.0f, 80.0f});
  totalPoints.setActive(false);
  menu.totalPoints = &totalPoints;
  menu.TotalPointsText = s.totalPointsText;
}

// The joining page: what taking part means, the name field and the two answers, on a
// panel of its own.
void buildWorldJoinPage(MainMenuScene& s, WorldRides& world, const MainPageParts& mainPage,
                        SceneObject& canvas) {
  SceneObject& page = addPage("WorldJoin", canvas, false);
  Image& panel = addWidgetObject(page, "WorldJoinPanel", {0.0f, 30.0f, 0.0f})
                     .add<Image>(Vec2{1600.0f, 750.0f}, kPanelColor);
  panel.interactive = false;
  panel.style = "panel";
  addLabel("WorldJoinHeading", page, {0.0f, 330.0f, 0.0f}, "RIDE AGAINST THE WORLD", 64, "heading",
           {1400.0f, 90.0f});
  addLabel("WorldJoinText1", page, {0.0f, 250.0f, 0.0f},
           "Take part in the world tables of this server?", 44, "text", {1500.0f, 60.0f});
  addLabel("WorldJoinText2", page, {0.0f, 185.0f, 0.0f},
           "Only your display name and the replays of your", 40, "text", {1500.0f, 56.0f});
  addLabel("WorldJoinText3", page, {0.0f, 135.0f, 0.0f}, "new best rides are sent, nothing else.",
           40, "text", {1500.0f, 56.0f});
  addLabel("WorldJoinText4", page, {0.0f, 80.0f, 0.0f},
           "How to leave, and more: PRIVACY POLICY, below.", 34, "text", {1500.0f, 50.0f})
      .color = Color{200, 210, 230, 255};
  Label& nameLabel = addLabel("WorldNameLabel", page, {-430.0f, -30.0f, 0.0f}, "Display name", 44,
                              "text", {380.0f, 80.0f});
  nameLabel.align = TextAlign::Right;
  TextField& field =
      addWidget<TextField>(page, "WorldName", {170.0f, -30.0f, 0.0f}, "", Vec2{760.0f, kTouchSide});
  field.style = "text-field";
  field.maxCharacters = 24;
  Label& problem =
      addLabel("WorldProblem", page, {0.0f, -140.0f, 0.0f}, "", 38, "text", {1500.0f, 50.0f});
  problem.color = Color{255, 170, 120, 255};

  WorldJoinPage& join = page.add<WorldJoinPage>();
  SceneObject& answers = addWidgetObject(page, "WorldAnswers");
  s.worldYes = &addButton("WorldYes", answers, {-280.0f, -250.0f, 0.0f}, "YES, JOIN",
                          kMainButtonSize, "button", [j = &join] { j->yes(); });
  s.worldNo = &addButton("WorldNo", answers, {280.0f, -250.0f, 0.0f}, "NO THANKS", kMainButtonSize,
                         "button", [j = &join] { j->no(); });
  s.worldNo->color = Color{110, 120, 140, 255};
  field.onSubmit = [j = &join] { j->yes(); };
  join.world = &world;
  join.mainPage = mainPage;
  join.name = &field;
  join.problem = &problem;
  join.answers = &answers;
  s.worldJoin = &join;
  s.worldName = &field;
  s.worldProblem = &problem;
}

// The world settings page: the answer, how joining or leaving stands, and the button
// that changes the answer; leaving asks first.
void buildWorldSettingsPage(MainMenuScene& s, WorldRides& world, const MainPageParts& mainPage,
                            SceneObject& canvas) {
  SceneObject& page = addPage("WorldSettingsPage", canvas, false);
  addLabel("WorldSettingsHeading", page, {0.0f, 300.0f, 0.0f}, "WORLD TABLES", 72, "heading",
           {900.0f, 100.0f});
  s.worldAnswer =
      &addLabel("WorldAnswer", page, {0.0f, 180.0f, 0.0f}, "", 44, "text", {1300.0f, 60.0f});
  s.worldStatus =
      &addLabel("WorldStatus", page, {0.0f, 110.0f, 0.0f}, "", 38, "text", {1300.0f, 56.0f});
  s.worldStatus->color = Color{255, 220, 150, 255};
  WorldSettingsPage& settings = page.add<WorldSettingsPage>();
  s.worldChange =
      &addButton("WorldChange", page, {0.0f, -40.0f, 0.0f}, "JOIN THE WORLD TABLES",
                 {760.0f, kTouchSide}, "button", [p = &settings] { p->changeAnswer(); });
  s.worldChange->fontSize = 46;
  SceneObject& confirm = addPage("WorldLeaveQuestion", page, false);
  addLabel("WorldLeaveText1", confirm, {0.0f, 10.0f, 0.0f},
           "Leave for good? The server removes your name", 40, "text", {1300.0f, 56.0f});
  addLabel("WorldLeaveText2", confirm, {0.0f, -40.0f, 0.0f}, "and every ride of yours.", 40, "text",
           {1300.0f, 56.0f});
  s.worldLeave = &addButton("WorldLeave", confirm, {-280.0f, -180.0f, 0.0f}, "YES, LEAVE",
                            kMainButtonSize, "button", [p = &settings] { p->confirmLeave(); });
  s.worldLeave->color = Color{150, 70, 70, 255};
  s.worldStay = &addButton("WorldStay", confirm, {280.0f, -180.0f, 0.0f}, "CANCEL", kMainButtonSize,
                           "button", [p = &settings] { p->cancelLeave(); });
  settings.world = &world;
  settings.joinPage = s.worldJoin;
  settings.mainPage = mainPage;
  settings.back = &s.back->object();
  settings.answer = s.worldAnswer;
  settings.status = s.worldStatus;
  settings.change = s.worldChange;
  settings.confirm = &confirm;
  s.worldSettings = &settings;
  s.worldJoin->settings = &page;
  s.worldJoin->settingsBack = &s.back->object();
}

// The world tables in the menu, only when a server is set: the main page's button to
// their settings, the settings page and the joining page, which comes up by itself
// once when the player has not been asked.
void buildWorldPages(Engine& engine, MainMenuScene& s, MainMenuScript& menu, SceneObject& canvas) {
  WorldRides* world = engine.findComponent<WorldRides>();
  if (!world) return;
  const MainPageParts mainPage{&s.play->object(), &s.bikeSelect->object(), &s.sound->object()};
  buildWorldJoinPage(s, *world, mainPage, canvas);
  buildWorldSettingsPage(s, *world, mainPage, canvas);
  menu.worldJoinPage = &s.worldJoin->object();
  menu.worldSettingsPage = &s.worldSettings->object();

  // Top right, below Quit where there is one; a child of PLAY, so it shows with the main page.
  s.worldButton = &addButton("WorldSettings", s.play->object(), {}, "World: Off", kDisplaySize,
                             "button", [p = s.worldSettings] { p->open(); });
  s.worldButton->fontSize = 40;
  const float below = s.quit ? kTouchSide + 20.0f : 0.0f;
  anchorTo(s.worldButton->object(), kTopRight,
           {-(kEdgeInset + kDisplaySize.x * 0.5f), kTopRowDown - below});
  WorldButton& caption = s.worldButton->object().add<WorldButton>();
  caption.world = world;
  caption.button = s.worldButton;

  if (world->offerJoining()) s.worldJoin->open(/*fromSettings=*/false);
}

}  // namespace

Label& addLabel(const std::string& name, SceneObject& parent, Vec3 position,
                const std::string& text, float fontSize, const char* style, Vec2 size) {
  Label& label = addWidgetObject(parent, name, position).add<Label>(text, fontSize, size);
  label.style = style;
  return label;
}

Button& addButton(const std::string& name, SceneObject& parent, Vec3 position,
                  const std::string& caption, Vec2 size, const char* style,
                  std::function<void()> onClick) {
  Button& button = addWidgetObject(parent, name, position).add<Button>(caption, size);
  button.style = style;
  button.onClick = std::move(onClick);
  return button;
}

Image& addOverlay(const std::string& name, SceneObject& parent, Vec3 position, Vec2 size,
                  Color color, const char* style) {
  Image& image = addWidgetObject(parent, name, position).add<Image>(size, color);
  image.interactive = false;
  image.style = style;
  return image;
}

SceneObject& addPage(const std::string& name, SceneObject& parent, bool shown) {
  SceneObject& page = addWidgetObject(parent, name, {});
  page.setActive(shown);
  return page;
}

ClipRef menuClickClip() {
  static const ClipRef clip = [] {
    auto c = std::make_shared<AudioClip>();
    c->name = "menu click";
    const int n = c->sampleRate * 3 / 100;  // 30 ms
    c->samples.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(c->sampleRate);
      const float fade = 1.0f - static_cast<float>(i) / static_cast<float>(n);
      c->samples[static_cast<size_t>(i)] =
          0.4f * fade * fade * std::sin(2.0f * 3.14159265f * 1800.0f * t);
    }
    return ClipRef(c);
  }();
  return clip;
}

MainMenuScene buildMainMenuScene(Engine& engine, const MenuSceneOptions& options) {
  MainMenuScene s;

  // The score keeper and the menu logic sit on plain objects of their own.
  s.scoreKeeper = &engine.createObject("ScoreKeeper").add<ScoreKeeperScript>();
  SceneObject& menuObject = engine.createObject("MainMenu");
  menuObject.add<AudioPlayer>(options.clickSound ? options.clickSound : menuClickClip());
  MainMenuScript& menu = menuObject.add<MainMenuScript>();
  s.menu = &menu;
  menu.scoreKeeper = s.scoreKeeper;

  SceneObject& canvas = addCanvas(engine, "MenuCanvas");
  s.canvas = &canvas;
  // The pages in the order they are made, which is the order their widgets are drawn in.
  buildMainPage(engine, s, menu, canvas);
  buildMenuLinks(s, canvas);
  buildChapterSelect(engine, s, menu, canvas);
  buildLevelPages(engine, s, menu, canvas);
  buildBikePage(s, menu, canvas);
  buildTotalPoints(s, menu, canvas);
  buildWorldPages(engine, s, menu, canvas);

  // The ads manager: the first one made keeps itself for the run; this one removes
  // itself when a manager is already there. Last, since it may go at once.
  engine.createObject("AdsManager").add<Ads>();
  if (options.levelPage != 0) {
    LevelTiles* tiles = options.levelPage == 2 ? s.chapter2Tiles : s.chapter1Tiles;
    if (tiles) tiles->revealLevel = options.revealLevel;
    menu.showLevelPage(options.levelPage);
  }
  return s;
}

ConsentScene buildConsentScene(Engine& engine) {
  ConsentScene s;
  SceneObject& canvas = addCanvas(engine, "ConsentCanvas");
  s.canvas = &canvas;

  SceneObject& consentObject = engine.createObject("Consent");
  s.consent = &consentObject.add<gdpr>();

  Image& panel = addWidgetObject(canvas, "ConsentPanel", {0.0f, -20.0f, 0.0f})
                     .add<Image>(Vec2{1400.0f, 820.0f}, kPanelColor);
  panel.interactive = false;
  panel.style = "panel";
  addLabel("ConsentTitle", canvas, {0.0f, 270.0f, 0.0f}, "ADS IN RIDGELINE", 72, "heading");
  addLabel("ConsentText1", canvas, {0.0f, 150.0f, 0.0f}, "Ridgeline is free to play and shows ads.",
           44, "text");
  addLabel("ConsentText2", canvas, {0.0f, 90.0f, 0.0f}, "May our ad partners use data about you",
           44, "text");
  addLabel("ConsentText3", canvas, {0.0f, 30.0f, 0.0f}, "to show you ads that suit you better?", 44,
           "text");
  addLabel("ConsentText4", canvas, {0.0f, -30.0f, 0.0f},
           "You can change this later in the main menu.", 34, "text");

  gdpr* consent = s.consent;
  s.yes = &addButton("Yes", canvas, {-280.0f, -140.0f, 0.0f}, "YES", kMainButtonSize, "button",
                     [consent] { consent->Yes(); });
  s.no = &addButton("No", canvas, {280.0f, -140.0f, 0.0f}, "NO", kMainButtonSize, "button",
                    [consent] { consent->No(); });

  SceneObject& links = addWidgetObject(canvas, "PrivacyLinks");
  s.privacy = &links.add<Privacy>();
  s.privacyPolicyLink =
      &addButton("PrivacyPolicy", links, {-280.0f, -330.0f, 0.0f}, "PRIVACY POLICY",
                 {440.0f, kTouchSide}, "link", [p = s.privacy] { p->open(); });
  s.privacyPageLink =
      &addButton("MyPrivacy", links, {280.0f, -330.0f, 0.0f}, "MY PRIVACY DATA",
                 {440.0f, kTouchSide}, "link", [p = s.privacy] { p->ServicePrivacy(); });
  s.privacyPolicyLink->fontSize = 36;
  s.privacyPageLink->fontSize = 36;
  return s;
}

bool menuBack(Engine& engine) {
  if (engine.findComponent<gdpr>()) return true;  // the consent screen waits for an answer
  MainMenuScript* menu = engine.findComponent<MainMenuScript>();
  if (!menu) return false;
  if (WorldTablePage* table = engine.findComponent<WorldTablePage>()) {
    table->close();  // back to the chapter page it was opened from
    return true;
  }
  const auto shown = [](SceneObject* o) { return o && o->activeInHierarchy(); };
  if (shown(menu->levelSelectChapter1) || shown(menu->levelSelectChapter2)) {
    menu->playAction();  // back to the chapter select; it leaves chapter 2's page as it is
    if (menu->levelSelectChapter2) menu->levelSelectChapter2->setActive(false);
    return true;
  }
  if (shown(menu->worldJoinPage)) return true;  // waits for its answer
  if (shown(menu->chapterSelect) || shown(menu->bikeSelectMenu) || shown(menu->worldSettingsPage)) {
    menu->goToMainMenu();
    return true;
  }
  return false;
}

}  // namespace rl
