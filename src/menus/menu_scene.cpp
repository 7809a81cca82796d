/*
 * Builds the object trees of the main menu and the consent screen in code and returns pointers to
 * their parts. Small helpers each make a named object with its widget; the builders combine these
 * into pages and connect the buttons to logic components such as MainMenuScript and
 * LevelSelectMenu. Sub-pages start hidden, and MainMenuScript switches them through the page
 * pointers filled in near the end of the build. The button handlers hold plain pointers, so the
 * components they call must live as long as the buttons.
 */
#include "menus/menu_scene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ads/ads.h"
#include "ads/consent.h"
#include "menus/bike_select.h"
#include "menus/level_select.h"
#include "menus/main_menu.h"
#include "menus/medal_count.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "progress/score_keeper.h"

namespace rl {
namespace {

constexpr Color kBackdrop{24, 30, 44, 255};
constexpr Color kPanelColor{40, 52, 74, 230};
constexpr Color kLockColor{10, 10, 14, 190};
constexpr Color kMarkerColor{255, 196, 40, 255};

// Rows and columns of the main page, canvas units.
constexpr float kTitleY = 330.0f;
// The title's offset subtracts this value, so moving the play button leaves the title at its own
// height.
constexpr float kPlayY = 90.0f;
constexpr float kBottomRowY = -480.0f;
constexpr Vec3 kBackPosition{-780.0f, 330.0f, 0.0f};

// Level pages: buttons are 240 square on a ~305 pitch (the scan's positions); the
// arrows move the panel by three levels.
constexpr Vec2 kLevelButtonSize{240.0f, 240.0f};
// Used for the panel and for both arrows, which keeps them in line.
constexpr float kLevelRowY = -20.0f;
// A rounded spacing for the scroll step and the chapter 2 sign; the level buttons take their
// places from the scan's tables, where the gaps vary. Chapter 2's first gap, for instance, is
// 1379.146 - 1102.98 = 276.166.
constexpr float kLevelPitch = 305.0f;
constexpr float kScrollStep = 3 * kLevelPitch;

// The bike page: bikes 500 apart on a panel that starts at x 0 (bike 1 in view).
constexpr float kBikeSpacing = 500.0f;
constexpr float kBikeRowY = 40.0f;

// The position is relative to the parent, so a widget moves with it and is hidden with it.
SceneObject& widgetObject(Engine& engine, const std::string& name, SceneObject& parent,
                          Vec3 position) {
  SceneObject& o = engine.createObject(name, "Untagged", &parent);
  o.setLocalPosition(position);
  return o;
}

Label& addLabel(Engine& engine, const std::string& name, SceneObject& parent, Vec3 position,
                const std::string& text, float fontSize, const char* style,
                Vec2 size = {1200.0f, 80.0f}) {
  Label& label = widgetObject(engine, name, parent, position).add<Label>(text, fontSize, size);
  label.style = style;
  return label;
}

Button& addButton(Engine& engine, const std::string& name, SceneObject& parent, Vec3 position,
                  const std::string& caption, Vec2 size, const char* style,
                  std::function<void()> onClick) {
  Button& button = widgetObject(engine, name, parent, position).add<Button>(caption, size);
  button.style = style;
  // The handler is taken by value and moved, so the button ends up owning whatever it captured.
  button.onClick = std::move(onClick);
  return button;
}

// A picture that takes no presses, so a press on a lock reaches the button below.
Image& addOverlay(Engine& engine, const std::string& name, SceneObject& parent, Vec3 position,
                  Vec2 size, Color color, const char* style) {
  Image& image = widgetObject(engine, name, parent, position).add<Image>(size, color);
  image.interactive = false;
  image.style = style;
  return image;
}

// A plain object that groups a page's widgets; hiding it hides the page.
SceneObject& addPage(Engine& engine, const std::string& name, SceneObject& parent, bool shown) {
  SceneObject& page = widgetObject(engine, name, parent, {});
  page.setActive(shown);
  return page;
}

// The canvas has no parent and carries the backdrop itself, so the widgets are its children. The
// backdrop takes no presses.
SceneObject& addCanvas(Engine& engine, const char* name) {
  SceneObject& canvas = engine.createObject(name);
  Image& backdrop = canvas.add<Image>(Vec2{kCanvasWidth, kCanvasHeight}, kBackdrop);
  backdrop.interactive = false;
  backdrop.style = "backdrop";
  return canvas;
}

// Moves a panel by dx, kept within [lo, hi].
void scrollPanel(SceneObject* panel, float dx, float lo, float hi) {
  Vec3 p = panel->localPosition();
  // std::clamp needs lo <= hi. On chapter 2 the panel starts at 1379.146 and each press on the
  // right arrow takes off 915: 464.146, -450.854, -1365.854, and the fourth press stops at
  // -1608.613.
  p.x = std::clamp(p.x + dx, lo, hi);
  panel->setLocalPosition(p);
}

// What buildLevelPage hands back: `page` is the object to show or hide, `panel` the part that
// scrolls inside it. The pointers own nothing.
struct LevelPage {
  SceneObject* page = nullptr;
  SceneObject* panel = nullptr;
  LevelSelectMenu* menu = nullptr;
  std::vector<Button*> buttons;
};

// One chapter's page. `positions[i]` is the panel-local x of level first + i;
// the panel starts at -positions[0], the view of the chapter's first level.
LevelPage buildLevelPage(Engine& engine, SceneObject& canvas, int chapter, int firstLevel,
                         const std::vector<float>& positions, float lastPanelX) {
  LevelPage out;
  const std::string tag = std::to_string(chapter);
  out.page = &addPage(engine, "LevelSelectChapter" + tag, canvas, false);
  addLabel(engine, "Chapter" + tag + "Heading", *out.page, {0.0f, 250.0f, 0.0f},
           "CHAPTER " + tag, 72, "heading");

  // A button is centred when the panel's x cancels its own, so starting at minus the first
  // position puts the chapter's first level in the middle.
  SceneObject& panel = widgetObject(engine, "Chapter" + tag + "Panel", *out.page,
                                    {-positions.front(), kLevelRowY, 0.0f});
  out.panel = &panel;
  out.menu = &out.page->add<LevelSelectMenu>();
  out.menu->myChapter = chapter;
  out.menu->levelSelectPanel = &panel;

  // The first level of a page is open from the start; every later one has a lock,
  // in the order in which the scan removes them.
  for (size_t i = 0; i < positions.size(); ++i) {
    const int level = firstLevel + static_cast<int>(i);
    const std::string name = "Level" + std::to_string(level);
    // The handler outlives `out`, which is local to this function, so it copies the component's
    // pointer and the level number instead of referring to them.
    LevelSelectMenu* menu = out.menu;
    Button& button = addButton(engine, name, panel, {positions[i], 0.0f, 0.0f},
                               std::to_string(level), kLevelButtonSize, "level",
                               [menu, level] { menu->selectLevel(level); });
    out.buttons.push_back(&button);
    // Level 1 alone goes without a lock. Level 19 opens with the mark of level 18, so chapter 2's
    // first button gets one too and that page has 11 locks for 11 levels.
    if (chapter == 1 && i == 0) continue;
    // The scan hides locks by index, so they must be added in level order: in chapter 1 the first
    // entry covers level 2. As a child of its button the lock scrolls along with it. It is only a
    // picture; whether a press opens the level is decided in selectLevel.
    out.menu->locks.push_back(&addOverlay(engine, name + "Lock", button.object(), {},
                                          kLevelButtonSize, kLockColor, "lock")
                                   .object());
  }
  if (chapter == 1) {
    // Chapter 1 has one lock more than locked levels: the sign to chapter 2 after
    // level 18, removed by the mark of level 18.
    const float x = positions.back() + kLevelPitch;
    // The sign has no handler and only points onwards. Level 18 sits at 2642.581, so the sign
    // comes to 2947.581, one pitch further right.
    Label& sign = addLabel(engine, "NextChapterSign", panel, {x, 0.0f, 0.0f}, "CHAPTER 2 >", 44,
                           "next", kLevelButtonSize);
    // Added after the 17 level locks, it is entry 18, which the scan reaches when all 18 marks are
    // there.
    out.menu->locks.push_back(
        &addOverlay(engine, "NextChapterLock", sign.object(), {}, kLevelButtonSize, kLockColor, "lock")
             .object());
  }

  // Arrows: the page shows about six levels; these bring the others into view.
  const float lo = lastPanelX;
  // The upper limit is the start position, so the left arrow cannot scroll past the chapter's
  // first level; the lower limit is the scan's last position.
  const float hi = -positions.front();
  SceneObject* panelObject = &panel;
  // The left arrow moves the panel to the right, hence the positive step: lower level numbers come
  // into view.
  addButton(engine, "Chapter" + tag + "Left", *out.page, {-885.0f, kLevelRowY, 0.0f}, "<",
            {110.0f, 240.0f}, "arrow", [panelObject, lo, hi] { scrollPanel(panelObject, kScrollStep, lo, hi); });
  addButton(engine, "Chapter" + tag + "Right", *out.page, {885.0f, kLevelRowY, 0.0f}, ">",
            {110.0f, 240.0f}, "arrow", [panelObject, lo, hi] { scrollPanel(panelObject, -kScrollStep, lo, hi); });
  return out;
}

}  // namespace

// The clip is made on the first call and the same one is returned from then on.
ClipRef menuClickClip() {
  static const ClipRef clip = [] {
    auto c = std::make_shared<AudioClip>();
    c->name = "menu click";
    // Multiplying before dividing keeps the integer result: at a rate of 44100 this gives 1323
    // samples, whereas 3 / 100 on its own would be 0.
    const int n = c->sampleRate * 3 / 100;  // 30 ms
    c->samples.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(c->sampleRate);
      const float fade = 1.0f - static_cast<float>(i) / static_cast<float>(n);
      // A tone of 1800 Hz with a peak of 0.4. Squaring the fade makes it die away quickly: halfway
      // through, the level is 0.4 * 0.25 = 0.1. It starts at zero and ends close to it, which
      // avoids a jump at either end.
      c->samples[static_cast<size_t>(i)] = 0.4f * fade * fade * std::sin(2.0f * 3.14159265f * 1800.0f * t);
    }
    return ClipRef(c);
  }();
  return clip;
}

// Creates the components first and fills in their pointers as the widgets come into being, so none
// of them may start before this function has returned.
MainMenuScene buildMainMenuScene(Engine& engine, const MenuSceneOptions& options) {
  MainMenuScene s;

  // The score keeper and the menu logic sit on plain objects of their own.
  s.scoreKeeper = &engine.createObject("ScoreKeeper").add<ScoreKeeperScript>();
  SceneObject& menuObject = engine.createObject("MainMenu");
  // The player must sit on the same object as MainMenuScript, because playClick looks for it
  // there. A clip given in the options replaces the built-in one.
  menuObject.add<AudioPlayer>(options.clickSound ? options.clickSound : menuClickClip());
  MainMenuScript& menu = menuObject.add<MainMenuScript>();
  s.menu = &menu;
  menu.scoreKeeper = s.scoreKeeper;

  SceneObject& canvas = addCanvas(engine, "MenuCanvas");
  s.canvas = &canvas;

  // ---- main page ----
  s.play = &addButton(engine, "Play", canvas, {0.0f, kPlayY, 0.0f}, "PLAY", {440.0f, 130.0f},
                      "button", [m = &menu] { m->playAction(); });
  // The title rides on the play button, so it is shown exactly when the main page
  // is and never covers a sub-page's heading.
  s.title = &addLabel(engine, "Title", s.play->object(), {0.0f, kTitleY - kPlayY, 0.0f}, "RIDGELINE",
                      150, "title", {1200.0f, 170.0f});
  s.bikeSelect = &addButton(engine, "BikeSelect", canvas, {0.0f, -70.0f, 0.0f}, "BIKES",
                            {440.0f, 130.0f}, "button", [m = &menu] { m->bikeSelectAction(); });
  // As a child of the BIKES button, the medal line appears and disappears with the main page
  // without MainMenuScript knowing of it.
  placeMedalCount(engine, s.bikeSelect->object());
  Toggle& sound = widgetObject(engine, "SoundOnOff", canvas, {-760.0f, kBottomRowY, 0.0f})
                      .add<Toggle>("SOUND", Vec2{280.0f, 80.0f});
  sound.style = "toggle";
  sound.fontSize = 40;
  // The new state passed in is ignored, since soundOnOffAction reads it from the toggle through
  // menu.soundOnOffToggle, which is set further down.
  sound.onChange = [m = &menu](bool) { m->soundOnOffAction(); };
  s.sound = &sound;

  // Leads to the main page from wherever it is pressed, so from a level page it skips the chapter
  // choice.
  s.back = &addButton(engine, "Back", canvas, kBackPosition, "BACK", {260.0f, 110.0f}, "button",
                      [m = &menu] { m->goToMainMenu(); });
  // Hidden at first because the menu opens on the main page.
  s.back->object().setActive(false);

  // Settings and privacy links stay on every page, along the bottom edge.
  SceneObject& links = widgetObject(engine, "PrivacyLinks", canvas, {});
  s.privacy = &links.add<Privacy>();
  s.privacyPolicyLink = &addButton(engine, "PrivacyPolicy", links, {-260.0f, kBottomRowY, 0.0f},
                                   "PRIVACY POLICY", {400.0f, 70.0f}, "link",
                                   [p = s.privacy] { p->open(); });
  s.privacyPageLink = &addButton(engine, "MyPrivacy", links, {200.0f, kBottomRowY, 0.0f},
                                 "MY PRIVACY DATA", {420.0f, 70.0f}, "link",
                                 [p = s.privacy] { p->ServicePrivacy(); });
  SceneObject& settingsObject = widgetObject(engine, "Settings", canvas, {720.0f, kBottomRowY, 0.0f});
  s.settingsButton = &settingsObject.add<settings>();
  s.openSettings = &settingsObject.add<Button>("ADS CONSENT", Vec2{360.0f, 70.0f});
  s.openSettings->style = "link";
  s.openSettings->onClick = [st = s.settingsButton] { st->OpenSettings(); };
  for (Button* b : {s.privacyPolicyLink, s.privacyPageLink, s.openSettings}) b->fontSize = 34;

  // ---- chapter select ----
  SceneObject& chapterSelect = addPage(engine, "ChapterSelect", canvas, false);
  addLabel(engine, "ChapterHeading", chapterSelect, {0.0f, 220.0f, 0.0f}, "CHOOSE A CHAPTER", 72,
           "heading");
  s.chapter1Button = &addButton(engine, "Chapter1", chapterSelect, {-300.0f, -20.0f, 0.0f},
                                "CHAPTER 1", {480.0f, 220.0f}, "chapter",
                                [m = &menu] { m->chapterSelectAction(1); });
  s.chapter2Button = &addButton(engine, "Chapter2", chapterSelect, {300.0f, -20.0f, 0.0f},
                                "CHAPTER 2", {480.0f, 220.0f}, "chapter",
                                [m = &menu] { m->chapterSelectAction(2); });

  // ---- level select pages ----
  // Level k sits where the scan's position for mark k - 1 brings it to the centre.
  const auto& x1 = LevelSelectMenu::chapter1PanelX();
  // Level 1 follows no mark, so the scan's table has no position for it and kChapter1StartX
  // supplies one.
  std::vector<float> chapter1{-kChapter1StartX};
  // The sign is reversed because the table holds panel positions: the panel at 2165.743 centres a
  // button at -2165.743, which is where level 2 goes. The table's 18th entry places no button.
  for (int k = 2; k <= 18; ++k) chapter1.push_back(-x1[static_cast<size_t>(k - 2)]);
  const auto& x2 = LevelSelectMenu::chapter2PanelX();
  std::vector<float> chapter2;
  // Here the table has an entry for the first level as well, since the mark of level 18 opens
  // level 19. Level 19 lands at -1379.146 and level 29 at 1608.613.
  for (int level = 19; level <= 29; ++level) chapter2.push_back(-x2[static_cast<size_t>(level - 19)]);

  // The last table entry doubles as the arrows' lower limit, so scrolling by hand ends where the
  // scan itself would end.
  LevelPage page1 = buildLevelPage(engine, canvas, 1, 1, chapter1, x1.back());
  LevelPage page2 = buildLevelPage(engine, canvas, 2, 19, chapter2, x2.back());
  s.chapter1 = page1.menu;
  s.chapter2 = page2.menu;
  s.chapter1Panel = page1.panel;
  s.chapter2Panel = page2.panel;
  s.chapter1Levels = page1.buttons;
  s.chapter2Levels = page2.buttons;

  // ---- bike select ----
  SceneObject& bikePage = addPage(engine, "BikeSelectMenu", canvas, false);
  addLabel(engine, "BikeHeading", bikePage, {0.0f, 300.0f, 0.0f}, "CHOOSE YOUR BIKE", 72, "heading");
  SceneObject& bikePanel = widgetObject(engine, "BikePanel", bikePage, {0.0f, kBikeRowY, 0.0f});
  s.bikePanel = &bikePanel;
  BikeSelectMenuScript& bikes = bikePage.add<BikeSelectMenuScript>();
  s.bikes = &bikes;
  bikes.scoreKeeper = s.scoreKeeper;
  bikes.bikeSelectionPanel = &bikePanel;
  // Addresses of the script's own fields, so that the loop can fill bike1Selected to bike3Selected
  // by index.
  SceneObject** markers[3] = {&bikes.bike1Selected, &bikes.bike2Selected, &bikes.bike3Selected};
  for (int i = 0; i < 3; ++i) {
    const int n = i + 1;
    const std::string id = std::to_string(n);
    // Bike 2 is the middle one: the three sit at -500, 0 and 500 on the panel.
    const float x = static_cast<float>(i - 1) * kBikeSpacing;
    // The marker is drawn behind the bike, as a frame around it.
    *markers[i] = &addOverlay(engine, "Bike" + id + "Selected", bikePanel, {x, 0.0f, 0.0f},
                              {430.0f, 270.0f}, kMarkerColor, "marker")
                       .object();
    (*markers[i])->setActive(n == 1);
    // At 400 by 240 over a marker of 430 by 270, the bike leaves a border of 15 units visible on
    // each side.
    Image& bike = addOverlay(engine, "Bike" + id, bikePanel, {x, 0.0f, 0.0f}, {400.0f, 240.0f},
                             {210, 210, 220, 255}, ("bike" + id).c_str());
    if (n > 1) {
      SceneObject& lock = addOverlay(engine, "Bike" + id + "Lock", bike.object(), {},
                                     {400.0f, 240.0f}, kLockColor, "lock")
                              .object();
      // The wording repeats the thresholds kept in BikeSelectMenuScript, so a change to one needs
      // the same change in the other. The label hangs on the panel rather than on the bike, which
      // is why the script hides it separately from the lock.
      SceneObject& points = addLabel(engine, "Bike" + id + "Points", bikePanel,
                                     {x, -160.0f, 0.0f}, n == 2 ? "5000 points" : "8000 points",
                                     40, "points", {400.0f, 60.0f})
                                .object();
      (n == 2 ? bikes.bike2lock : bikes.bike3lock) = &lock;
      (n == 2 ? bikes.bike2points : bikes.bike3points) = &points;
    }
    BikeSelectMenuScript* b = &bikes;
    // Each lambda has a type of its own, so they are wrapped in std::function to give the
    // conditional's branches a common type.
    std::function<void()> select = n == 1   ? std::function<void()>([b] { b->selectBike1(); })
                                   : n == 2 ? std::function<void()>([b] { b->selectBike2(); })
                                            : std::function<void()>([b] { b->selectBike3(); });
    // A locked bike has this button as well; selectBike2 and selectBike3 turn the press down while
    // the points are too few.
    s.selectBike[i] = &addButton(engine, "SelectBike" + id, bikePanel, {x, -240.0f, 0.0f}, "SELECT",
                                 {300.0f, 90.0f}, "button", std::move(select));
  }

  // Hangs on the canvas rather than on the bike page, so MainMenuScript has to show and hide it as
  // a separate item. The 0 in its text stands until bikeSelectAction writes the real total.
  SceneObject& totalPoints = widgetObject(engine, "TotalPoints", canvas, {0.0f, -360.0f, 0.0f});
  Image& totalBack = totalPoints.add<Image>(Vec2{760.0f, 90.0f}, kPanelColor);
  totalBack.interactive = false;
  totalBack.style = "panel";
  s.totalPointsText = &addLabel(engine, "TotalPointsText", totalPoints, {}, "Total Points: 0", 48,
                                "points", {740.0f, 80.0f});
  totalPoints.setActive(false);

  // The pages exist only from here on. MainMenuScript skips null pointers, so a page left out of
  // this list would simply stop being switched, without an error.
  menu.soundOnOff = &sound.object();
  menu.play = &s.play->object();
  menu.bikeSelect = &s.bikeSelect->object();
  menu.back = &s.back->object();
  menu.bikeSelectMenu = &bikePage;
  menu.totalPoints = &totalPoints;
  menu.TotalPointsText = s.totalPointsText;
  menu.soundOnOffToggle = &sound;
  menu.chapterSelect = &chapterSelect;
  menu.levelSelectChapter1 = page1.page;
  menu.levelSelectChapter2 = page2.page;

  // The ads manager: the first one made keeps itself for the run; this one removes
  // itself when a manager is already there. Last, since it may go at once.
  engine.createObject("AdsManager").add<Ads>();
  return s;
}

// Builds the consent question as a single canvas without sub-pages. The two answers and the links
// just pass presses on to the gdpr and Privacy components.
ConsentScene buildConsentScene(Engine& engine) {
  ConsentScene s;
  SceneObject& canvas = addCanvas(engine, "ConsentCanvas");
  s.canvas = &canvas;

  SceneObject& consentObject = engine.createObject("Consent");
  s.consent = &consentObject.add<gdpr>();

  // The texts and buttons are children of the canvas, not of this panel, so moving it would not
  // move them. It spans y from -410 to 370, which encloses the rows placed from 270 down to -320.
  Image& panel = widgetObject(engine, "ConsentPanel", canvas, {0.0f, -20.0f, 0.0f})
                     .add<Image>(Vec2{1400.0f, 780.0f}, kPanelColor);
  panel.interactive = false;
  panel.style = "panel";
  addLabel(engine, "ConsentTitle", canvas, {0.0f, 270.0f, 0.0f}, "ADS IN RIDGELINE", 72, "heading");
  // Each line of the text is a label of its own, 60 units below the one before, from 150 down to
  // -30.
  addLabel(engine, "ConsentText1", canvas, {0.0f, 150.0f, 0.0f},
           "Ridgeline is free to play and shows ads.", 44, "text");
  addLabel(engine, "ConsentText2", canvas, {0.0f, 90.0f, 0.0f},
           "May our ad partners use data about you", 44, "text");
  addLabel(engine, "ConsentText3", canvas, {0.0f, 30.0f, 0.0f},
           "to show you ads that suit you better?", 44, "text");
  addLabel(engine, "ConsentText4", canvas, {0.0f, -30.0f, 0.0f},
           "You can change this later in the main menu.", 34, "text");

  // The handlers copy this pointer because `s` is a local that is gone or moved by the time a
  // button is pressed.
  gdpr* consent = s.consent;
  s.yes = &addButton(engine, "Yes", canvas, {-280.0f, -150.0f, 0.0f}, "YES", {440.0f, 130.0f},
                     "button", [consent] { consent->Yes(); });
  s.no = &addButton(engine, "No", canvas, {280.0f, -150.0f, 0.0f}, "NO", {440.0f, 130.0f}, "button",
                    [consent] { consent->No(); });

  SceneObject& links = widgetObject(engine, "PrivacyLinks", canvas, {});
  // A Privacy component of this scene's own, independent of the one that buildMainMenuScene
  // creates.
  s.privacy = &links.add<Privacy>();
  s.privacyPolicyLink = &addButton(engine, "PrivacyPolicy", links, {-280.0f, -320.0f, 0.0f},
                                   "PRIVACY POLICY", {420.0f, 70.0f}, "link",
                                   [p = s.privacy] { p->open(); });
  s.privacyPageLink = &addButton(engine, "MyPrivacy", links, {280.0f, -320.0f, 0.0f},
                                 "MY PRIVACY DATA", {420.0f, 70.0f}, "link",
                                 [p = s.privacy] { p->ServicePrivacy(); });
  s.privacyPolicyLink->fontSize = 34;
  s.privacyPageLink->fontSize = 34;
  return s;
}

}  // namespace rl
