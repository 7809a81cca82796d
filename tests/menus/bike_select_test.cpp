// The bike select page: unlocks by total points, the stored choice at start-up,
// and the select buttons' guards.
#include "menus/bike_select.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "progress/score_keeper.h"

namespace rl {
namespace {

// Height and depth are not zero, so a scroll that reset them instead of changing x alone would be
// noticed.
constexpr Vec3 kPanelStart{0.0f, 40.0f, 2.0f};

// Builds the page as a scene would and runs its start-up. The store is filled first, the objects
// are created and linked to the page next, and the single frame at the end runs the start-up that
// reads them. Tests then press the page's buttons and read the result from the store, the markers
// and the panel.
struct BikePage {
  Engine engine;
  BikeSelectMenuScript* page = nullptr;
  SceneObject* marker[3] = {};
  SceneObject *lock2 = nullptr, *lock3 = nullptr, *points2 = nullptr, *points3 = nullptr;
  SceneObject* panel = nullptr;

  // `stored`: the "selectedBike" value before start-up; none leaves the key absent.
  BikePage(int totalPoints, std::optional<int> stored) {
    engine.store().setInt("totalScore", totalPoints);
    if (stored) engine.store().setInt("selectedBike", *stored);
    auto& keeper = engine.createObject("ScoreKeeper").add<ScoreKeeperScript>();
    SceneObject& root = engine.createObject("BikeSelectMenu");
    panel = &engine.createObject("Panel", "Untagged", &root);
    panel->setLocalPosition(kPanelStart);
    // The markers are children of the panel and move with it, so their own active state is what
    // the tests read.
    for (int i = 0; i < 3; ++i)
      marker[i] = &engine.createObject("Marker" + std::to_string(i + 1), "Untagged", panel);
    // A scene state no start-up would make, so "untouched" is visible.
    marker[1]->setActive(false);
    lock2 = &engine.createObject("Lock2", "Untagged", panel);
    lock3 = &engine.createObject("Lock3", "Untagged", panel);
    points2 = &engine.createObject("Points2", "Untagged", panel);
    points3 = &engine.createObject("Points3", "Untagged", panel);
    // The page is added last, and its links are filled in before the first frame, so its start-up
    // finds them set.
    page = &root.add<BikeSelectMenuScript>();
    page->scoreKeeper = &keeper;
    page->bike1Selected = marker[0];
    page->bike2Selected = marker[1];
    page->bike3Selected = marker[2];
    page->bike2lock = lock2;
    page->bike3lock = lock3;
    page->bike2points = points2;
    page->bike3points = points3;
    page->bikeSelectionPanel = panel;
    engine.runFrame(1.0f / 60.0f);
  }
  // One digit for each bike in order, 1 for an active marker: "010" means that bike 2 alone is
  // marked.
  std::string markers() const {
    std::string out;
    for (SceneObject* m : marker) out += m->activeSelf() ? '1' : '0';
    return out;
  }
  // The fallback of -1 is no bike's number, so a missing key cannot pass for a choice.
  int selected() { return engine.store().getInt("selectedBike", -1); }
};

struct UnlockCase {
  int points;
  bool bike2Open;
  bool bike3Open;
};

class BikeUnlocks : public ::testing::TestWithParam<UnlockCase> {};

// Starts from bike 1 and presses the buttons in turn. A locked bike's button leaves the choice as
// it was: at 5000 points the stored value goes 1, 2, then stays 2 when bike 3 is refused, and
// returns to 1.
TEST_P(BikeUnlocks, ThresholdsHideLocksAndGuardTheButtons) {
  const UnlockCase& c = GetParam();
  BikePage p(c.points, 1);
  EXPECT_EQ(p.lock2->activeSelf(), !c.bike2Open);
  EXPECT_EQ(p.points2->activeSelf(), !c.bike2Open);
  EXPECT_EQ(p.lock3->activeSelf(), !c.bike3Open);
  EXPECT_EQ(p.points3->activeSelf(), !c.bike3Open);

  p.page->selectBike2();
  EXPECT_EQ(p.selected(), c.bike2Open ? 2 : 1);
  EXPECT_EQ(p.markers(), c.bike2Open ? "010" : "100");
  p.page->selectBike3();
  EXPECT_EQ(p.selected(), c.bike3Open ? 3 : (c.bike2Open ? 2 : 1));
  p.page->selectBike1();
  EXPECT_EQ(p.selected(), 1);
  EXPECT_EQ(p.markers(), "100");
  EXPECT_EQ(p.panel->localPosition(), kPanelStart) << "selecting does not move the panel";
}

// The values lie on both sides of each threshold. 5000 opens bike 2 and 8000 opens bike 3, while
// one point less leaves them locked.
INSTANTIATE_TEST_SUITE_P(
    Points, BikeUnlocks,
    ::testing::Values(UnlockCase{0, false, false}, UnlockCase{4999, false, false},
                      UnlockCase{5000, true, false}, UnlockCase{7999, true, false},
                      UnlockCase{8000, true, true}),
    [](const auto& info) { return "Points" + std::to_string(info.param.points); });

// 9000 points would open both bikes, but they arrive after start-up, so bike 2 is still refused
// until the page is built again.
TEST(BikeUnlocks, PointsAreReadOnceAtStartUp) {
  BikePage p(4999, 1);
  p.engine.store().setInt("totalScore", 9000);
  p.page->selectBike2();
  EXPECT_EQ(p.selected(), 1);
}

struct StoredCase {
  const char* name;
  std::optional<int> stored;
  int storedAfter;
  const char* markers;  // "101" is the scene's own state: untouched
  float panelX;
};

class BikeStoredChoice : public ::testing::TestWithParam<StoredCase> {};

// An absent key is set to 1, but markers and panel stay as the scene had them. A stored 1, 2 or 3
// marks that bike alone, and 2 and 3 also scroll the panel along x.
TEST_P(BikeStoredChoice, MarksTheChoiceAndScrollsToIt) {
  const StoredCase& c = GetParam();
  // Bike 3 is therefore marked and kept even at 0 points: the thresholds guard the buttons, not
  // the stored choice.
  BikePage p(0, c.stored);  // no points: the stored choice is not checked against them
  EXPECT_EQ(p.selected(), c.storedAfter);
  EXPECT_EQ(p.markers(), c.markers);
  EXPECT_FLOAT_EQ(p.panel->localPosition().x, c.panelX);
  EXPECT_FLOAT_EQ(p.panel->localPosition().y, kPanelStart.y);
  EXPECT_FLOAT_EQ(p.panel->localPosition().z, kPanelStart.z);
}

// 0 and 4 lie just outside the range of bikes. They stay in the store unchanged, and no marker or
// panel position changes.
INSTANTIATE_TEST_SUITE_P(Stored, BikeStoredChoice,
                         ::testing::Values(StoredCase{"Absent", std::nullopt, 1, "101",
                                                      kPanelStart.x},
                                           StoredCase{"Bike1", 1, 1, "100", kPanelStart.x},
                                           StoredCase{"Bike2", 2, 2, "010", -100.2174f},
                                           StoredCase{"Bike3", 3, 3, "001", -234.5015f},
                                           StoredCase{"Zero", 0, 0, "101", kPanelStart.x},
                                           StoredCase{"Four", 4, 4, "101", kPanelStart.x}),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses a second page on the first one's markers and panel, because the first has already run its
// start-up by the time the entry is damaged.
TEST(BikeStoredChoice, TextUnderTheKeyChangesNothing) {
  // With no stored choice this first start-up writes 1 and leaves the markers at "101", which is
  // the state the second page must not disturb.
  BikePage p(0, std::nullopt);
  // Damaged entry: the key exists but holds a text.
  p.engine.store().setText("selectedBike", "2");
  BikeSelectMenuScript& again = p.engine.createObject("Again").add<BikeSelectMenuScript>();
  again.bike1Selected = p.marker[0];
  again.bike2Selected = p.marker[1];
  again.bike3Selected = p.marker[2];
  again.bikeSelectionPanel = p.panel;
  // The second page's start-up runs in this frame and meets the text entry. It must neither read
  // it as bike 2 nor treat the key as absent and write 1 over it.
  p.engine.runFrame(1.0f / 60.0f);
  EXPECT_EQ(p.markers(), "101");
  EXPECT_EQ(p.panel->localPosition(), kPanelStart);
  EXPECT_EQ(p.engine.store().getText("selectedBike"), "2") << "nothing is overwritten";
}

}  // namespace
}  // namespace rl
