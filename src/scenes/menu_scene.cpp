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
#include "scenes/replay/watch_ride.h"

namespace rl {
namespace {

constexpr Color kBackdrop{24, 30, 44, 255};
constexpr Color kPanelColor{40, 52, 74, 230};
constexpr Color kLockColor{10, 10, 14, 190};
constexpr Color kMarkerColor{255, 196, 40, 255};

// The main page's middle column, canvas units from the centre.
constexpr float kTitleY = 300.0f;
constexpr float kPlayY = 90.0f;
constexpr float kBikesY = -90.0f;
constexpr Vec2 kMainButtonSize{460.0f, kTouchSide};

// Along the bottom edge: the sound switch, the links and the consent button.
constexpr float kBottomRowUp = kEdgeInset + kTouchSide * 0.5f;  // row centre above the safe bottom
// Below the banner: the back button on the left, Quit on the right.
constexpr float kTopRowDown = -(kBannerRoom + kTouchSide * 0.5f);
constexpr Vec2 kBackSize{260.0f, kTouchSide};
constexpr Vec2 kQuitSize{220.0f, kTouchSide};
constexpr Vec2 kDisplaySize{340.0f, kTouchSide};  // fullscreen and render-scale buttons

// Level pages: the strip's row, its arrows at the safe area's sides, and the frame
// between them. Tiles are kTileSide square on kTilePitch; under a finished tile with
// a kept ride stands its Watch button, a full touch target, in the frame's lower row.
constexpr float kStripY = -20.0f;  // the frame's centre
constexpr Vec2 kTileWatchSize{kTileSide, kTouchSide};
constexpr float kTileWatchGap = 16.0f;                               // tile to Watch
constexpr float kTileY = (kTileWatchSize.y + kTileWatchGap) * 0.5f;  // tile centre, panel local
constexpr float kTileWatchY = -(kTileSide + kTileWatchSize.y) * 0.5f - kTileWatchGap;  // from tile
constexpr Vec2 kArrowSize{kTouchSide, kTileSide};
constexpr float kFrameMargin = kEdgeInset + kArrowSize.x + 20.0f;  // frame edge from the safe edge
constexpr float kFrameHeight = kTileSide + kTileWatchGap + kTileWatchSize.y + 60.0f;
constexpr float kSlotInset = 10.0f;  // first tile's gap from the frame's left edge
constexpr float kChapterHeadingY = 290.0f;

// With the world tables in use every open tile has its world line right under it, a
// full touch target, and Watch moves one row down: the frame grows by that row and
// the page's heading moves up beside BACK to make room.
struct StripRows {
  bool world = false;
  float rowStep = kTileWatchSize.y + kTileWatchGap;  // one lower row and its gap
  float tileY() const { return world ? rowStep : kTileY; }
  float watchY() const { return world ? kTileWatchY - rowStep : kTileWatchY; }
  float frameHeight() const { return world ? kFrameHeight + rowStep : kFrameHeight; }
  float headingY() const { return world ? kChapterHeadingY + 65.0f : kChapterHeadingY; }
};
constexpr Color kWorldLineColor{56, 74, 110, 255};

// The world table page: two columns of rows, a status line under them.
constexpr float kTableColumnX = 430.0f;  // each column's centre from the middle
constexpr float kTableTitleY = 250.0f;
constexpr float kTableFirstRowY = 190.0f;
constexpr float kTableRowStep = 46.0f;
constexpr float kTableStatusY = -300.0f;
constexpr float kTableFont = 36.0f;

// The bike page: bikes 500 apart on a panel that starts at x 0 (bike 1 in view).
constexpr float kBikeSpacing = 500.0f;
constexpr float kBikeRowY = 110.0f;
constexpr Vec2 kBikeSize{380.0f, 220.0f};
constexpr float kPointsY = -145.0f;  // the points label, panel local
constexpr float kSelectY = -260.0f;  // the SELECT buttons, panel local
constexpr Vec2 kSelectSize{300.0f, kTouchSide};

Label& addLabel(const std::string& name, SceneObject& parent, Vec3 position,
                const std::string& text, float fontSize, const char* style,
                Vec2 size = {1200.0f, 80.0f}) {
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

// A picture that takes no presses, so a press on a lock reaches the button below.
Image& addOverlay(const std::string& name, SceneObject& parent, Vec3 position, Vec2 size,
                  Color color, const char* style) {
  Image& image = addWidgetObject(parent, name, position).add<Image>(size, color);
  image.interactive = false;
  image.style = style;
  return image;
}

// A plain object that groups a page's widgets; hiding it hides the page.
SceneObject& addPage(const std::string& name, SceneObject& parent, bool shown) {
  SceneObject& page = addWidgetObject(parent, name, {});
  page.setActive(shown);
  return page;
}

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

// The corner or edge points of the safe area, for anchorTo.
constexpr Vec2 kBottomLeft{-1, -1}, kBottom{0, -1}, kBottomRight{1, -1};
constexpr Vec2 kTopLeft{-1, 1}, kTopRight{1, 1};

struct LevelPage {
  SceneObject* page = nullptr;
  SceneObject* panel = nullptr;
  Widget* frame = nullptr;
  Button* arrows[2] = {nullptr, nullptr};
  LevelSelectMenu* menu = nullptr;
  LevelTiles* tiles = nullptr;
  std::vector<Button*> buttons;
  Label* heading = nullptr;
  Label* sign = nullptr;  // chapter 1's sign to chapter 2, on the tiles' row
  StripRows rows;
  WorldTablePage* table = nullptr;  // with the world tables in use
};

// Moves a built page's rows to `world`'s layout: the player's answer can change while
// the menu is open (the joining page, the world page).
void layRows(Engine& engine, const LevelPage& out, const LevelTiles& tiles, bool world) {
  const StripRows rows{world};
  const auto moveY = [](SceneObject& o, float y) {
    const Vec3 p = o.localPosition();
    o.setLocalPosition({p.x, y, p.z});
  };
  for (Button* b : out.buttons) moveY(b->object(), rows.tileY());
  if (out.sign) moveY(out.sign->object(), rows.tileY());
  for (const LevelTiles::Tile& tile : tiles.tiles)
    if (tile.watch) moveY(*tile.watch, rows.watchY());
  moveY(out.heading->object(), rows.headingY());
  out.frame->size.y = rows.frameHeight();
  for (Button* arrow : out.arrows) {
    Anchor* anchor = arrow->object().get<Anchor>();
    anchor->offset.y = kStripY + rows.tileY();
    anchor->apply(engine.ui().screen());
  }
}

// Panel local x of the first tile, on an even pitch, fitted so that with the panel at
// each of the scan's positions the level it opens stands in slot `slot` (1 = the
// frame's first) to within a few units. `scan[i]` opens level firstOpened + i.
float fitFirstTile(const float* scan, size_t count, int firstOpened, int firstLevel, int slot) {
  const float slotX = kSlotInset + (static_cast<float>(slot) - 0.5f) * kTilePitch;
  float sum = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    const int opened = firstOpened + static_cast<int>(i);
    sum += slotX - scan[i] - static_cast<float>(opened - firstLevel) * kTilePitch;
  }
  return sum / static_cast<float>(count);
}

// An open tile's world line: the world record and the player's rank, two lines on a
// button under the tile that opens the level's world table.
void addWorldLine(LevelTiles::Tile& tile, Button& button, Image& frame, WorldTablePage* table,
                  int chapter) {
  const std::string name = "Level" + std::to_string(tile.level);
  const int level = tile.level;
  Button& line =
      addButton(name + "World", button.object(), {0.0f, kTileWatchY, 0.0f}, "", kTileWatchSize,
                "button", [table, level, chapter] { table->open(level, chapter); });
  line.color = kWorldLineColor;
  line.clipTo = &frame;
  tile.world = &line.object();
  const auto addLine = [&](const char* part, float y, float font) {
    Label& label = addLabel(name + part, line.object(), {0.0f, y, 0.0f}, "", font, "text",
                            {kTileSide - 20.0f, font + 6.0f});
    label.clipTo = &frame;
    return &label;
  };
  // The time and the rank at least the tile's score size (34), readable on a phone.
  tile.worldTitle = addLine("WorldTitle", 50.0f, 28.0f);
  tile.worldRecord = addLine("WorldRecord", 8.0f, 46.0f);
  tile.worldRank = addLine("WorldRank", -44.0f, 40.0f);
  tile.worldTitle->color = Color{190, 202, 226, 255};
  tile.worldRank->color = WorldTablePage::kMineColor;
  line.object().setActive(false);
}

// A page's tiles on `panel`, clipped to `frame`; returns the last one's panel x (chapter
// 1's sign to chapter 2 counts as a tile).
float addLevelTiles(LevelPage& out, Image& frame, SceneObject& panel, int chapter, int firstLevel,
                    int count, float firstTileX) {
  // The first level of a page is open from the start; every later one has a lock,
  // in the order in which the scan removes them.
  float lastTileX = firstTileX;
  for (int i = 0; i < count; ++i) {
    const int level = firstLevel + i;
    const std::string name = "Level" + std::to_string(level);
    LevelSelectMenu* menu = out.menu;
    const float x = firstTileX + static_cast<float>(i) * kTilePitch;
    lastTileX = x;
    Button& button =
        addButton(name, panel, {x, out.rows.tileY(), 0.0f}, std::to_string(level),
                  {kTileSide, kTileSide}, "level", [menu, level] { menu->selectLevel(level); });
    button.clipTo = &frame;
    out.buttons.push_back(&button);
    // Finished: a tick in the corner and the best score along the bottom.
    SceneObject& mark = addWidgetObject(button.object(), name + "Finished", {});
    addOverlay(name + "Tick", mark, {kTileSide * 0.5f - 36.0f, kTileSide * 0.5f - 36.0f, 0.0f},
               {56.0f, 56.0f}, {90, 210, 110, 255}, "tick")
        .clipTo = &frame;
    Label& best = addLabel(name + "Best", mark, {0.0f, -kTileSide * 0.5f + 30.0f, 0.0f}, "0", 34,
                           "tile-score", {kTileSide - 20.0f, 44.0f});
    best.clipTo = &frame;
    Image& medal = addOverlay(name + "Medal", mark,
                              {-kTileSide * 0.5f + 36.0f, kTileSide * 0.5f - 36.0f, 0.0f},
                              {56.0f, 56.0f}, {255, 255, 255, 255}, "medal-gold");
    medal.clipTo = &frame;
    // Watch the kept best ride; back from it comes to this page.
    Button& watch = addButton(
        name + "Watch", mark, {0.0f, out.rows.watchY(), 0.0f}, "Watch", kTileWatchSize, "button",
        [menu, level, chapter] { startWatching(menu->engine(), level, "mainmenu", chapter); });
    watch.fontSize = 44;
    watch.clipTo = &frame;
    watch.object().setActive(false);
    mark.setActive(false);
    LevelTiles::Tile tile{level, &mark, &best, &medal, &watch.object()};
    if (out.table) addWorldLine(tile, button, frame, out.table, chapter);
    out.tiles->tiles.push_back(tile);
    if (chapter == 1 && i == 0) continue;
    Image& lock =
        addOverlay(name + "Lock", button.object(), {}, {kTileSide, kTileSide}, kLockColor, "lock");
    lock.clipTo = &frame;
    out.menu->locks.push_back(&lock.object());
  }
  if (chapter == 1) {
    // Chapter 1 has one lock more than locked levels: the sign to chapter 2 after
    // its last level, removed by that level's mark.
    const float x = lastTileX + kTilePitch;
    lastTileX = x;
    Label& sign = *(out.sign = &addLabel("NextChapterSign", panel, {x, out.rows.tileY(), 0.0f},
                                         "CHAPTER 2 >", 40, "next", {kTileSide, kTileSide}));
    sign.clipTo = &frame;
    Image& lock = addOverlay("NextChapterLock", sign.object(), {}, {kTileSide, kTileSide},
                             kLockColor, "lock");
    lock.clipTo = &frame;
    out.menu->locks.push_back(&lock.object());
  }

  return lastTileX;
}

// One chapter's page. The panel hangs from a track at the frame's left edge, so the
// scan's panel positions (Part of the page's data) show the same tiles in the same
// slots on any screen width, and a wider screen shows more tiles after them.
LevelPage buildLevelPage(Engine& engine, SceneObject& canvas, int chapter, int firstLevel,
                         int count, float firstTileX, float lastScanX, WorldTablePage* table) {
  LevelPage out;
  out.table = table;
  out.rows.world = table != nullptr && storedInt(engine.store(), keys::kWorldJoin) == 1;
  const std::string tag = std::to_string(chapter);
  out.page = &addPage("LevelSelectChapter" + tag, canvas, false);
  out.heading = &addLabel("Chapter" + tag + "Heading", *out.page, {0.0f, out.rows.headingY(), 0.0f},
                          "CHAPTER " + tag, 72, "heading", {900.0f, 100.0f});

  // The frame takes the presses between tiles (for dragging) and clips the tiles.
  Image& frame = addWidgetObject(*out.page, "Chapter" + tag + "Frame", {})
                     .add<Image>(Vec2{kCanvasWidth - 2 * kFrameMargin, out.rows.frameHeight()},
                                 Color{16, 20, 30, 150});
  frame.style = "strip";
  Anchor& frameAnchor = anchorTo(frame.object(), {0, 0}, {0, kStripY});
  frameAnchor.spanWidth = true;
  frameAnchor.spanMargin = kFrameMargin;
  out.frame = &frame;
  SceneObject& track = addWidgetObject(*out.page, "Chapter" + tag + "Track", {});
  anchorTo(track, {-1, 0}, {kFrameMargin, kStripY});

  const float startX =
      kSlotInset + 0.5f * kTilePitch - firstTileX;  // the first tile in the first slot
  SceneObject& panel = addWidgetObject(track, "Chapter" + tag + "Panel", {startX, 0.0f, 0.0f});
  out.panel = &panel;
  out.menu = &out.page->add<LevelSelectMenu>();
  out.menu->myChapter = chapter;
  out.menu->levelSelectPanel = &panel;
  out.tiles = &out.page->add<LevelTiles>();
  out.tiles->hasKeptRide = [](int level) { return !keptRideOf(level).empty(); };
  out.tiles->menu = out.menu;
  Scroller& scroller = frame.object().add<Scroller>();
  scroller.content = &panel;
  // A tile out of the frame is scrolled to its nearer end; the track is at the frame's
  // left edge, so the panel's x plus the tile's is the tile's centre in the frame.
  out.tiles->reveal = [strip = &scroller, panelObject = &panel,
                       frameWidget = &frame](const SceneObject& tile) {
    const float x = panelObject->localPosition().x + tile.localPosition().x;
    const float first = kSlotInset + 0.5f * kTilePitch;
    const float last = frameWidget->size.x - kSlotInset - 0.5f * kTilePitch;
    if (x < first) strip->scrollBy(first - x);
    if (x > last) strip->scrollBy(last - x);
  };

  const float lastTileX = addLevelTiles(out, frame, panel, chapter, firstLevel, count, firstTileX);

  // Drag and the arrows keep the panel between the first tile in the first slot and
  // the last one in the frame's last slot, and never past the scan's last position.
  Scroller* strip = &scroller;
  Widget* frameWidget = &frame;
  frameAnchor.onPlaced = [strip, frameWidget, startX, lastTileX, lastScanX] {
    const float lastInFrame = frameWidget->size.x - kSlotInset - 0.5f * kTilePitch - lastTileX;
    strip->maxX = startX;
    strip->minX = std::min(startX, std::min(lastInFrame, lastScanX));
  };
  frameAnchor.apply(engine.ui().screen());
  // Arrows: a frame's width less one tile at a time.
  const auto pageStep = [frameWidget] {
    return std::max(1.0f, std::floor(frameWidget->size.x / kTilePitch) - 1.0f) * kTilePitch;
  };
  out.arrows[0] = &addButton("Chapter" + tag + "Left", *out.page, {}, "<", kArrowSize, "arrow",
                             [strip, pageStep] { strip->scrollBy(pageStep()); });
  anchorTo(out.arrows[0]->object(), {-1, 0},
           {kEdgeInset + kArrowSize.x * 0.5f, kStripY + out.rows.tileY()});
  out.arrows[1] = &addButton("Chapter" + tag + "Right", *out.page, {}, ">", kArrowSize, "arrow",
                             [strip, pageStep] { strip->scrollBy(-pageStep()); });
  anchorTo(out.arrows[1]->object(), {1, 0},
           {-(kEdgeInset + kArrowSize.x * 0.5f), kStripY + out.rows.tileY()});
  out.tiles->worldRowsLaid = out.rows.world;
  if (table)
    out.tiles->layRows = [e = &engine, out](bool world) { layRows(*e, out, *out.tiles, world); };
  return out;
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

// Both chapters' level pages.
// A level's world table, with the world tables in use: none without them. Its BACK
// stands where the menu's does, which it hides while it shows.
WorldTablePage* buildWorldTablePage(Engine& engine, MainMenuScene& s, MainMenuScript& menu,
                                    SceneObject& canvas) {
  if (!engine.findComponent<WorldTables>()) return nullptr;
  SceneObject& page = addPage("WorldTable", canvas, false);
  WorldTablePage& table = page.add<WorldTablePage>();
  table.menu = &menu;
  table.sharedBack = s.back ? &s.back->object() : nullptr;
  table.heading = &addLabel("WorldTableHeading", page, {0.0f, kChapterHeadingY + 65.0f, 0.0f}, "",
                            72, "heading", {1100.0f, 100.0f});
  Image& panel = addWidgetObject(page, "WorldTablePanel", {0.0f, -22.0f, 0.0f})
                     .add<Image>(Vec2{1760.0f, 636.0f}, kPanelColor);
  panel.interactive = false;
  panel.style = "panel";
  const auto column = [&](const char* tag, float cx, const char* title, size_t rows,
                          std::vector<WorldTablePage::Row>& out) {
    const std::string name = std::string("WorldTable") + tag;
    addLabel(name + "Title", page, {cx, kTableTitleY, 0.0f}, title, 40, "heading", {760.0f, 60.0f});
    for (size_t i = 0; i < rows; ++i) {
      const float y = kTableFirstRowY - static_cast<float>(i) * kTableRowStep;
      const std::string row = name + std::to_string(i + 1);
      WorldTablePage::Row r;
      r.rank = &addLabel(row + "Rank", page, {cx - 335.0f, y, 0.0f}, "", kTableFont, "text",
                         {90.0f, 44.0f});
      r.rank->align = TextAlign::Right;
      r.name = &addLabel(row + "Name", page, {cx - 60.0f, y, 0.0f}, "", kTableFont, "text",
                         {420.0f, 44.0f});
      r.name->align = TextAlign::Left;
      r.time = &addLabel(row + "Time", page, {cx + 270.0f, y, 0.0f}, "", kTableFont, "text",
                         {220.0f, 44.0f});
      r.time->align = TextAlign::Right;
      out.push_back(r);
    }
  };
  column("Top", -kTableColumnX, "TOP 10", WorldTables::kTopRows, table.top);
  column("Around", kTableColumnX, "AROUND YOU", WorldTables::kAroundRows, table.around);
  table.aroundNote = &addLabel("WorldTableAroundNote", page,
                               {kTableColumnX, kTableFirstRowY - kTableRowStep, 0.0f}, "",
                               kTableFont, "text", {760.0f, 44.0f});
  table.status = &addLabel("WorldTableStatus", page, {0.0f, kTableStatusY, 0.0f}, "", kTableFont,
                           "text", {1600.0f, 50.0f});
  Button& ownBack = addButton("WorldTableBack", page, {}, "BACK", kBackSize, "button",
                              [t = &table] { t->close(); });
  anchorTo(ownBack.object(), kTopLeft, {kEdgeInset + kBackSize.x * 0.5f, kTopRowDown});
  return &table;
}

void buildLevelPages(Engine& engine, MainMenuScene& s, MainMenuScript& menu, SceneObject& canvas) {
  s.worldTable = buildWorldTablePage(engine, s, menu, canvas);
  const auto& x1 = LevelSelectMenu::chapter1PanelX();
  const auto& x2 = LevelSelectMenu::chapter2PanelX();
  // Chapter 1: the level a mark opens stands in the second slot, after the one
  // finished; chapter 2: in the first, as its page begins with the level chapter 1's
  // last mark opens. Chapter 1's last mark opens no tile of its page: its scan entry
  // is left out of the fit.
  const float first1 = fitFirstTile(x1.data(), x1.size() - 1, 2, firstLevelOf(1), 2);
  const float first2 = fitFirstTile(x2.data(), x2.size(), firstLevelOf(2), firstLevelOf(2), 1);
  LevelPage page1 = buildLevelPage(engine, canvas, 1, firstLevelOf(1), levelsIn(1), first1,
                                   x1.back(), s.worldTable);
  LevelPage page2 = buildLevelPage(engine, canvas, 2, firstLevelOf(2), levelsIn(2), first2,
                                   x2.back(), s.worldTable);
  s.chapter1 = page1.menu;
  s.chapter2 = page2.menu;
  s.chapter1Panel = page1.panel;
  s.chapter2Panel = page2.panel;
  s.chapter1Frame = page1.frame;
  s.chapter2Frame = page2.frame;
  s.chapter1Arrows[0] = page1.arrows[0];
  s.chapter1Arrows[1] = page1.arrows[1];
  s.chapter2Arrows[0] = page2.arrows[0];
  s.chapter2Arrows[1] = page2.arrows[1];
  s.chapter1Tiles = page1.tiles;
  s.chapter2Tiles = page2.tiles;
  s.chapter1Levels = page1.buttons;
  s.chapter2Levels = page2.buttons;
  menu.levelSelectChapter1 = page1.page;
  menu.levelSelectChapter2 = page2.page;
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
