// The level select's pages: each chapter's strip of tiles in its scrolling frame, with the
// tiles' marks, locks and Watch buttons, and with the world tables in use each open tile's
// world line and the level's world table page that it opens.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "menus/level_select.h"
#include "menus/level_tiles.h"
#include "menus/main_menu.h"
#include "menus/world_table_page.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/levels.h"
#include "progress/store_keys.h"
#include "progress/world_rides.h"
#include "progress/world_tables.h"
#include "scenes/menu_parts.h"
#include "scenes/menu_scene.h"
#include "scenes/replay/watch_ride.h"

namespace rl {
namespace {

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
// scan's panel positions (part of the page's data) show the same tiles in the same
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

}  // namespace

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

}  // namespace rl
