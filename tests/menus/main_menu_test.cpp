// The main menu: which objects each action shows and hides, the click before
// each action, the total points text and the sound switch.
#include "menus/main_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/score_keeper.h"

namespace rl {
namespace {

// The objects the actions switch, in the rows of the menu's page table.
constexpr int kRows = 9;
// The order is relied on elsewhere: the constructor puts the label on row 2 and the toggle on row
// 8, and each PanelCase effect has one letter per row. A new or moved row needs all of these
// changed together.
const char* const kRowNames[kRows] = {
    "bikeSelectMenu",      "back", "totalPoints", "chapterSelect", "levelSelectChapter1",
    "levelSelectChapter2", "play", "bikeSelect",  "soundOnOff"};

struct Menu {
  Engine engine;
  MainMenuScript* menu = nullptr;
  Toggle* toggle = nullptr;
  Label* totalText = nullptr;
  SceneObject* rows[kRows] = {};

  // Without storedSound the key stays absent, which differs from a stored 0. The starting volume
  // of 0.5 is neither the on nor the off value, so a start-up that leaves the volume alone can be
  // recognised.
  explicit Menu(std::optional<int> storedSound = std::nullopt, float masterBefore = 0.5f) {
    if (storedSound) engine.store().setInt("soundOnOff", *storedSound);
    engine.audio().setMasterVolume(masterBefore);
    auto clip = std::make_shared<AudioClip>();
    clip->name = "click";
    clip->samples.assign(100, 0.1f);
    SceneObject& root = engine.createObject("MainMenu");
    // The player needs a clip for the click to show up as a Play event in the recording.
    root.add<AudioPlayer>(clip);
    menu = &root.add<MainMenuScript>();
    for (int i = 0; i < kRows; ++i) rows[i] = &engine.createObject(kRowNames[i]);
    toggle = &rows[8]->add<Toggle>("SOUND");
    // Wired before the first frame, so a start-up that set the toggle with notification would run
    // the action and be caught as a click.
    toggle->onChange = [m = menu](bool) { m->soundOnOffAction(); };
    totalText = &rows[2]->add<Label>("");
    menu->bikeSelectMenu = rows[0];
    menu->back = rows[1];
    menu->totalPoints = rows[2];
    menu->chapterSelect = rows[3];
    menu->levelSelectChapter1 = rows[4];
    menu->levelSelectChapter2 = rows[5];
    menu->play = rows[6];
    menu->bikeSelect = rows[7];
    menu->soundOnOff = rows[8];
    menu->TotalPointsText = totalText;
    menu->soundOnOffToggle = toggle;
    menu->scoreKeeper = &engine.createObject("ScoreKeeper").add<ScoreKeeperScript>();
    // Drops what the set-up above recorded and keeps the events of the start-up frame, which the
    // sound tests count.
    recording().clear();
    engine.runFrame(1.0f / 60.0f);
  }
  // The reference cast throws std::bad_cast if the engine runs on another audio backend, so a
  // wrong set-up fails at once.
  RecordingAudio& recording() { return dynamic_cast<RecordingAudio&>(engine.audio().backend()); }
  int count(AudioEvent::Kind kind) {
    int n = 0;
    for (const AudioEvent& e : recording().events()) n += e.kind == kind ? 1 : 0;
    return n;
  }
  void setAll(bool shown) {
    for (SceneObject* o : rows) o->setActive(shown);
  }
  // 'S' shown, 'H' hidden per row.
  std::string state() const {
    std::string out;
    for (SceneObject* o : rows) out += o->activeSelf() ? 'S' : 'H';
    return out;
  }
};

struct PanelCase {
  const char* name;
  void (*action)(MainMenuScript&);
  // Per row: 'S' show, 'H' hide, '-' not touched.
  const char* effect;
};

class MainMenuPanels : public ::testing::TestWithParam<PanelCase> {};

TEST_P(MainMenuPanels, ShowsAndHidesAsTheTableSays) {
  const PanelCase& c = GetParam();
  // Each action runs from all shown and from all hidden. With one starting state, a row that is
  // left alone could not be told from a row set to the state it already had.
  for (bool before : {true, false}) {
    Menu m;
    m.setAll(before);
    m.recording().clear();
    c.action(*m.menu);
    std::string expected;
    for (int i = 0; i < kRows; ++i) {
      // An untouched row keeps its starting letter. For "---HS----" the expected state is
      // SSSHSSSSS from all shown and HHHHSHHHH from all hidden.
      expected += c.effect[i] == '-' ? (before ? 'S' : 'H') : c.effect[i];
    }
    EXPECT_EQ(m.state(), expected)
        << "rows " << kRowNames[0] << "... from all " << (before ? "shown" : "hidden");
    // Stops the test here when nothing was recorded, since front() on an empty list is undefined.
    ASSERT_FALSE(m.recording().events().empty());
    EXPECT_EQ(m.recording().events().front().kind, AudioEvent::Play) << "the click comes first";
    EXPECT_EQ(m.count(AudioEvent::Play), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, MainMenuPanels,
    ::testing::Values(
        //                                                                      menu back tot chap
        //                                                                      l1 l2 play bike
        //                                                                      sound
        PanelCase{"GoToMainMenu", [](MainMenuScript& m) { m.goToMainMenu(); }, "HHHHHHSS-"},
        PanelCase{"Play", [](MainMenuScript& m) { m.playAction(); }, "HSHSH-HHH"},
        PanelCase{"Chapter1", [](MainMenuScript& m) { m.chapterSelectAction(1); }, "---HS----"},
        PanelCase{"Chapter2", [](MainMenuScript& m) { m.chapterSelectAction(2); }, "---H-S---"},
        PanelCase{"Chapter3ShowsNoPage", [](MainMenuScript& m) { m.chapterSelectAction(3); },
                  "---H-----"},
        PanelCase{"BikeSelect", [](MainMenuScript& m) { m.bikeSelectAction(); }, "SSS---HHH"}),
    [](const auto& info) { return std::string(info.param.name); });

// playAction hides the sound row and goToMainMenu does not touch it, so the two in sequence leave
// it hidden while play and bikeSelect come back.
TEST(MainMenuPanels, SoundSwitchStaysHiddenAfterReturning) {
  Menu m;
  m.menu->playAction();
  m.menu->goToMainMenu();
  EXPECT_TRUE(m.rows[6]->activeSelf());
  EXPECT_TRUE(m.rows[7]->activeSelf());
  EXPECT_FALSE(m.rows[8]->activeSelf());
}

TEST(MainMenuPanels, BikeSelectWritesTheTotalPoints) {
  for (int points : {0, 12345}) {
    Menu m;
    // For 0 the key is left out of the store, so this case checks that a missing total is written
    // as 0.
    if (points) m.engine.store().setInt("totalScore", points);
    m.menu->bikeSelectAction();
    EXPECT_EQ(m.totalText->text, "Total Points: " + std::to_string(points));
  }
}

struct SoundCase {
  const char* name;
  std::optional<int> stored;
  bool toggleOn;
  float master;  // 0.5 is the engine's value before start-up
  // The value in the store after start-up; it shows whether start-up wrote a default or left the
  // setting as it was.
  int storedAfter;
};

class MainMenuSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(MainMenuSound, StartUpShowsTheStoredSettingWithoutAClick) {
  const SoundCase& c = GetParam();
  Menu m(c.stored, 0.5f);
  EXPECT_EQ(m.toggle->isOn(), c.toggleOn);
  EXPECT_FLOAT_EQ(m.engine.audio().masterVolume(), c.master);
  // The fallback of -1 is no expected value, so a key that was never written fails the check
  // instead of passing as 0.
  EXPECT_EQ(m.engine.store().getInt("soundOnOff", -1), c.storedAfter);
  EXPECT_EQ(m.count(AudioEvent::Play), 0) << "no click at launch";
}

// An absent key is the only case where start-up writes: it stores 1 and leaves the volume at 0.5.
// Otherwise only 1 means on, with volume 1. The value 2 gives volume 0 and stays in the store as
// 2.
INSTANTIATE_TEST_SUITE_P(Stored, MainMenuSound,
                         ::testing::Values(SoundCase{"Absent", std::nullopt, true, 0.5f, 1},
                                           SoundCase{"On", 1, true, 1.0f, 1},
                                           SoundCase{"Off", 0, false, 0.0f, 0},
                                           SoundCase{"TwoCountsAsOff", 2, false, 0.0f, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MainMenuSound, TextUnderTheKeyCountsAsOff) {
  Engine e;
  e.store().setText("soundOnOff", "1");
  Toggle& toggle = e.createObject("Sound").add<Toggle>();
  // The toggle starts on, so finding it off below proves that start-up switched it. The silent
  // setter changes the state without calling onChange.
  toggle.setOnSilently(true);
  MainMenuScript& menu = e.createObject("MainMenu").add<MainMenuScript>();
  // Only the toggle is assigned; start-up has to cope with the other fields left unset.
  menu.soundOnOffToggle = &toggle;
  e.runFrame(1.0f / 60.0f);
  EXPECT_FALSE(toggle.isOn());
  EXPECT_FLOAT_EQ(e.audio().masterVolume(), 0.0f);
}

TEST(MainMenuSound, SwitchingStoresTheStateAndSetsTheVolumeAfterTheClick) {
  Menu m(1);
  // Removes the volume event of start-up, so the two events counted below belong to the switch.
  m.recording().clear();
  // setOn, unlike setOnSilently, calls onChange and so runs soundOnOffAction, as a press by the
  // player would.
  m.toggle->setOn(false);
  EXPECT_EQ(m.engine.store().getInt("soundOnOff", -1), 0);
  EXPECT_EQ(m.menu->soundSettingValue(), 0);
  EXPECT_FLOAT_EQ(m.engine.audio().masterVolume(), 0.0f);
  // The size is asserted because the next lines index both events. Exactly two means one click,
  // then one volume change.
  ASSERT_EQ(m.recording().events().size(), 2u);
  EXPECT_EQ(m.recording().events()[0].kind, AudioEvent::Play);
  EXPECT_EQ(m.recording().events()[1].kind, AudioEvent::Master);

  // Switching back must restore all three: the stored value, the menu's own copy and the volume.
  m.toggle->setOn(true);
  EXPECT_EQ(m.engine.store().getInt("soundOnOff", -1), 1);
  EXPECT_EQ(m.menu->soundSettingValue(), 1);
  EXPECT_FLOAT_EQ(m.engine.audio().masterVolume(), 1.0f);
}

}  // namespace
}  // namespace rl
