// Stored values the game never writes itself (a text where an integer belongs, a
// bike number out of range, totals at the 32-bit limit, a sound setting of 7, any
// text as the consent answer) put into a real store file, then the game launched
// on that file with its real scenes: every component behaves as designed, or falls
// back to its default, and nothing crashes, wraps or is silently overwritten.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ads/ads.h"
#include "ads/consent.h"
#include "bike/bike_controller.h"
#include "menus/bike_select.h"
#include "menus/main_menu.h"
#include "platform/ads_sdk.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/score_keeper.h"
#include "scenes/game_scenes.h"
#include "support/silent_clips.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// What a test puts under a key before launch: an integer, a text, or a raw row
// that the store itself could never write (an integer beyond 32 bits).
struct RawInteger {
  int64_t value;
};
using Stored = std::variant<int32_t, std::string, RawInteger>;

// A store file in a fresh directory, and the game launched on it.
class StoredGame {
 public:
  StoredGame() : file_(dir_.path() / "progress.db") {}

  void put(const std::string& key, const Stored& value) {
    if (const auto* raw = std::get_if<RawInteger>(&value)) {
      putRaw(key, raw->value);
      return;
    }
    Log log;
    auto store = openFileStore(file_, log);
    if (const auto* i = std::get_if<int32_t>(&value)) {
      store->setInt(key, *i);
    } else {
      store->setText(key, std::get<std::string>(value));
    }
  }

  // The game as the program starts it, on this file. `scene` is loaded at once.
  Engine& launch(const std::string& scene) {
    EngineServices services;
    services.store = openFileStore(file_, storeLog_);
    engine_ = std::make_unique<Engine>(std::move(services));
    capture_ = std::make_unique<LogCapture>(engine_->log());
    GameContent content;
    content.assetDir = std::string(RIDGELINE_SOURCE_DIR) + "/assets";
    content.clips = silentClips();
    std::string error;
    EXPECT_TRUE(registerGameScenes(*engine_, content, &error)) << error;
    engine_->loadSceneNow(scene);
    return *engine_;
  }

  void frames(int count) {
    for (int i = 0; i < count; ++i) engine_->runFrame(GameTime::kPhysicsStep);
  }

  // Ends the run, then reads the file afresh: what the next launch will see.
  std::unique_ptr<Store> reopen() {
    capture_.reset();
    engine_.reset();
    return openFileStore(file_, storeLog_);
  }

  bool logged(const std::string& part) const {
    for (const std::string& line : capture_->lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string logText() const {
    std::string all;
    for (const std::string& line : capture_->lines()) all += "\n  " + line;
    return all;
  }

  template <typename T>
  T* find() const {
    for (SceneObject* o : engine_->objects()) {
      if (T* t = o->get<T>()) return t;
    }
    return nullptr;
  }

 private:
  // Written past the store, as a hand-edited or damaged file would hold it.
  void putRaw(const std::string& key, int64_t value) {
    {
      Log log;
      openFileStore(file_, log);
    }  // makes the file and its table
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO entries VALUES (?1, 0, ?2, NULL)", -1,
                                 &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, value);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }

  TempDir dir_;
  std::filesystem::path file_;
  Log storeLog_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<LogCapture> capture_;
};

// ---- bike spawning: a selection other than 1, 2 or 3 keeps the scene's bike ----

struct SelectionCase {
  const char* name;
  std::optional<Stored> stored;
  int ridden;   // the bike the level ends up with
  bool warned;  // a warning names the odd selection
};

class StoredSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(StoredSelection, LevelSpawnsTheSelectedBikeOrKeepsBikeOne) {
  const SelectionCase& c = GetParam();
  StoredGame game;
  if (c.stored) game.put("selectedBike", *c.stored);
  Engine& engine = game.launch("level1");
  game.frames(3);

  const std::vector<SceneObject*> bikes = engine.findAllWithTag("bikebody");
  ASSERT_EQ(bikes.size(), 1u) << "exactly one bike rides the level";
  BikeController* bike = bikes[0]->get<BikeController>();
  ASSERT_NE(bike, nullptr);
  EXPECT_EQ(bike->myBikeNumber, c.ridden);
  EXPECT_EQ(game.logged("is not 1, 2 or 3"), c.warned) << game.logText();

  // The level plays on with it: the throttle moves the bike.
  const float startX = bikes[0]->position().x;
  bike->doAccelerate();
  game.frames(60);
  EXPECT_GT(bikes[0]->position().x, startX + 0.5f) << "the bike rides";

  // The level never writes the selection: the odd value is still there.
  auto after = game.reopen();
  if (c.stored && std::holds_alternative<int32_t>(*c.stored)) {
    EXPECT_EQ(after->getInt("selectedBike", 99), std::get<int32_t>(*c.stored));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredSelection,
    ::testing::Values(
        SelectionCase{"Absent", std::nullopt, 1, false},
        SelectionCase{"Bike3", Stored{3}, 3, false}, SelectionCase{"Zero", Stored{0}, 1, true},
        SelectionCase{"Four", Stored{4}, 1, true}, SelectionCase{"MinusOne", Stored{-1}, 1, true},
        SelectionCase{"Lowest", Stored{kMin}, 1, true},
        SelectionCase{"TextTwo", Stored{std::string("2")}, 1, false},
        SelectionCase{"Beyond32Bits", Stored{RawInteger{int64_t{1} << 33}}, 1, false}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- score keeper: a total at the 32-bit limit saturates, never wraps ----

struct ScoreCase {
  const char* name;
  std::optional<Stored> best;   // under "scorelevel1"
  std::optional<Stored> total;  // under "totalScore"
  int newScore;
  int32_t bestAfter;
  int32_t totalAfter;
  const char* warning;  // a part of the expected warning; empty for none
};

class StoredScores : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(StoredScores, SaveScoreKeepsTheTotalInRange) {
  const ScoreCase& c = GetParam();
  StoredGame game;
  if (c.best) game.put("scorelevel1", *c.best);
  if (c.total) game.put("totalScore", *c.total);
  game.launch("level1");
  game.frames(1);
  ScoreKeeperScript* keeper = game.find<ScoreKeeperScript>();
  ASSERT_NE(keeper, nullptr);

  keeper->saveScore(c.newScore);
  EXPECT_EQ(keeper->getScore(), c.bestAfter);
  EXPECT_EQ(keeper->getTotalScore(), c.totalAfter);
  if (*c.warning != '\0') {
    EXPECT_TRUE(game.logged(c.warning))
        << "expected a warning with \"" << c.warning << "\":" << game.logText();
  } else {
    EXPECT_FALSE(game.logged("do not fit in 32 bits")) << game.logText();
  }

  auto after = game.reopen();
  EXPECT_EQ(after->getInt("scorelevel1", -7), c.bestAfter) << "the best score is on disk";
  EXPECT_EQ(after->getInt("totalScore", -7), c.totalAfter) << "the total is on disk";
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredScores,
    ::testing::Values(ScoreCase{"TotalNearTheLimit", std::nullopt, Stored{kMax - 100}, 1200, 1200,
                                kMax, "do not fit in 32 bits"},
                      ScoreCase{"TotalAtTheLimit", Stored{1000}, Stored{kMax}, 1100, 1100, kMax,
                                "do not fit in 32 bits"},
                      ScoreCase{"TotalJustFits", std::nullopt, Stored{kMax - 1200}, 1200, 1200,
                                kMax, ""},
                      // 1200 - (-2147483648) is beyond 32 bits before any total is added.
                      ScoreCase{"BestAtTheLowestInteger", Stored{kMin}, Stored{0}, 1200, 1200, kMax,
                                "do not fit in 32 bits"},
                      ScoreCase{"TotalIsAText", std::nullopt, Stored{std::string("lots")}, 1000,
                                1000, 1000, "holds a text where an integer is expected"},
                      ScoreCase{"BestIsAText", Stored{std::string("best")}, Stored{500}, 900, 900,
                                1400, "holds a text where an integer is expected"},
                      ScoreCase{"TotalBeyond32BitsInTheFile", std::nullopt,
                                Stored{RawInteger{int64_t{1} << 40}}, 1000, 1000, 1000, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(StoredScores, AnUnimprovedScoreLeavesOddValuesAlone) {
  StoredGame game;
  game.put("scorelevel1", Stored{1500});
  game.put("totalScore", Stored{std::string("lots")});
  game.launch("level1");
  game.frames(1);
  ScoreKeeperScript* keeper = game.find<ScoreKeeperScript>();
  ASSERT_NE(keeper, nullptr);
  keeper->saveScore(1400);
  EXPECT_EQ(keeper->getTotalScore(), 0) << "a text total reads as no points";
  auto after = game.reopen();
  EXPECT_EQ(after->getText("totalScore"), "lots")
      << "nothing is written when the best is not beaten";
}

// ---- main menu: a sound setting other than 1 is off; odd totals are shown as read ----

struct SoundCase {
  const char* name;
  std::optional<Stored> stored;
  bool toggleOn;
  float volume;  // master volume after start-up; the engine's starts at 0.5 here
  std::optional<int32_t> storedAfter;  // none: the stored text stays
};

class StoredSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(StoredSound, MainMenuAppliesTheStoredSetting) {
  const SoundCase& c = GetParam();
  StoredGame game;
  if (c.stored) game.put("soundOnOff", *c.stored);
  Engine& engine = game.launch("mainmenu");
  engine.audio().setMasterVolume(0.5f);
  game.frames(1);
  MainMenuScript* menu = game.find<MainMenuScript>();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->soundOnOffToggle, nullptr);
  EXPECT_EQ(menu->soundOnOffToggle->isOn(), c.toggleOn);
  EXPECT_FLOAT_EQ(engine.audio().masterVolume(), c.volume);

  auto after = game.reopen();
  if (c.storedAfter) {
    EXPECT_EQ(after->getInt("soundOnOff", -99), *c.storedAfter);
  } else {
    EXPECT_EQ(after->getText("soundOnOff"), std::get<std::string>(*c.stored))
        << "start-up only reads";
  }
}

INSTANTIATE_TEST_SUITE_P(Values, StoredSound,
                         ::testing::Values(SoundCase{"Absent", std::nullopt, true, 0.5f, 1},
                                           SoundCase{"On", Stored{1}, true, 1.0f, 1},
                                           SoundCase{"Off", Stored{0}, false, 0.0f, 0},
                                           SoundCase{"Seven", Stored{7}, false, 0.0f, 7},
                                           SoundCase{"MinusOne", Stored{-1}, false, 0.0f, -1},
                                           SoundCase{"TextOne", Stored{std::string("1")}, false,
                                                     0.0f, std::nullopt}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(StoredSound, TheSwitchRepairsAnOddSetting) {
  StoredGame game;
  game.put("soundOnOff", Stored{7});
  Engine& engine = game.launch("mainmenu");
  game.frames(1);
  MainMenuScript* menu = game.find<MainMenuScript>();
  ASSERT_NE(menu, nullptr);
  menu->soundOnOffToggle->setOnSilently(true);
  menu->soundOnOffAction();
  EXPECT_FLOAT_EQ(engine.audio().masterVolume(), 1.0f);
  EXPECT_EQ(game.reopen()->getInt("soundOnOff", -1), 1);
}

struct TotalCase {
  const char* name;
  Stored total;
  std::string label;
  bool bike2Unlocked;
  bool bike3Unlocked;
};

class StoredTotal : public ::testing::TestWithParam<TotalCase> {};

TEST_P(StoredTotal, MenuShowsAndUnlocksByTheTotalAsRead) {
  const TotalCase& c = GetParam();
  StoredGame game;
  game.put("totalScore", c.total);
  game.put("selectedBike", Stored{1});
  game.launch("mainmenu");
  game.frames(1);
  MainMenuScript* menu = game.find<MainMenuScript>();
  BikeSelectMenuScript* page = game.find<BikeSelectMenuScript>();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(page, nullptr);
  menu->bikeSelectAction();
  game.frames(1);  // the page starts when first shown
  ASSERT_NE(menu->TotalPointsText, nullptr);
  EXPECT_EQ(menu->TotalPointsText->text, c.label);
  EXPECT_EQ(!page->bike2lock->activeSelf(), c.bike2Unlocked);
  EXPECT_EQ(!page->bike3lock->activeSelf(), c.bike3Unlocked);

  page->selectBike3();
  auto after = game.reopen();
  EXPECT_EQ(after->getInt("selectedBike", 0), c.bike3Unlocked ? 3 : 1)
      << "a locked bike cannot be chosen";
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredTotal,
    ::testing::Values(TotalCase{"AtTheLimit", Stored{kMax}, "Total Points: 2147483647", true, true},
                      TotalCase{"Text", Stored{std::string("9000")}, "Total Points: 0", false,
                                false},
                      TotalCase{"Negative", Stored{-1}, "Total Points: -1", false, false},
                      TotalCase{"Lowest", Stored{kMin}, "Total Points: -2147483648", false, false},
                      TotalCase{"Beyond32BitsInTheFile", Stored{RawInteger{int64_t{1} << 40}},
                                "Total Points: 0", false, false}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- bike select: a stored choice other than 1, 2 or 3 changes no marker ----

class StoredChoice : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(StoredChoice, BikePageLeavesMarkersAndPanelAsBuilt) {
  const SelectionCase& c = GetParam();
  StoredGame game;
  game.put("selectedBike", *c.stored);
  game.launch("mainmenu");
  game.frames(1);
  MainMenuScript* menu = game.find<MainMenuScript>();
  BikeSelectMenuScript* page = game.find<BikeSelectMenuScript>();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(page, nullptr);
  const bool marks[3] = {page->bike1Selected->activeSelf(), page->bike2Selected->activeSelf(),
                         page->bike3Selected->activeSelf()};
  const Vec3 panel = page->bikeSelectionPanel->localPosition();
  menu->bikeSelectAction();
  game.frames(1);
  EXPECT_EQ(page->bike1Selected->activeSelf(), marks[0]);
  EXPECT_EQ(page->bike2Selected->activeSelf(), marks[1]);
  EXPECT_EQ(page->bike3Selected->activeSelf(), marks[2]);
  EXPECT_EQ(page->bikeSelectionPanel->localPosition().x, panel.x) << "the panel is not scrolled";

  {
    auto after = game.reopen();
    if (const auto* i = std::get_if<int32_t>(&*c.stored)) {
      EXPECT_EQ(after->getInt("selectedBike", 99), *i) << "the odd choice is not overwritten";
    } else if (const auto* t = std::get_if<std::string>(&*c.stored)) {
      EXPECT_EQ(after->getText("selectedBike"), *t) << "the odd choice is not overwritten";
    } else {
      // Beyond 32 bits reads as no choice at all: the page stores bike 1.
      EXPECT_EQ(after->getInt("selectedBike", 99), 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredChoice,
    ::testing::Values(SelectionCase{"Zero", Stored{0}, 1, false},
                      SelectionCase{"Four", Stored{4}, 1, false},
                      SelectionCase{"MinusOne", Stored{-1}, 1, false},
                      SelectionCase{"TextThree", Stored{std::string("3")}, 1, false},
                      SelectionCase{"Beyond32Bits", Stored{RawInteger{int64_t{1} << 33}}, 1,
                                    false}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- consent: only the exact answer "0" skips the screen; any other text asks ----

struct ConsentCase {
  const char* name;
  Stored stored;
  bool skipsScreen;
  bool adsConsent;  // the ads manager's reading at its start-up
  std::string npa;  // the "npa" extra of its requests
};

std::vector<ConsentCase> consentCases() {
  return {
      {"Accepted", Stored{std::string("0")}, true, true, "0"},
      {"Declined", Stored{std::string("1")}, false, false, "1"},
      {"Empty", Stored{std::string()}, false, true, ""},
      {"Word", Stored{std::string("yes")}, false, true, "yes"},
      {"ZeroWithSpace", Stored{std::string("0 ")}, false, true, "0 "},
      {"NotUtf8", Stored{std::string("\xff\xfe\x01", 3)}, false, true,
       std::string("\xff\xfe\x01", 3)},
      {"EmbeddedNul", Stored{std::string("0\0x", 3)}, false, true, std::string("0\0x", 3)},
      {"Long", Stored{std::string(10000, '7')}, false, true, std::string(10000, '7')},
      // An integer is not an answer: the ads manager reads its default, declined.
      {"IntegerZero", Stored{0}, false, false, "1"},
  };
}

class StoredConsent : public ::testing::TestWithParam<ConsentCase> {};

TEST_P(StoredConsent, ConsentScreenSkipsOnlyForTheExactAcceptance) {
  const ConsentCase& c = GetParam();
  StoredGame game;
  game.put("gdpr", c.stored);
  Engine& engine = game.launch("gdpr");
  game.frames(2);
  EXPECT_EQ(engine.sceneName(), c.skipsScreen ? "mainmenu" : "gdpr");
  if (c.skipsScreen) return;

  // The player answers; the answer replaces the odd value, and the ads started
  // afterwards in the main menu carry it.
  gdpr* screen = game.find<gdpr>();
  ASSERT_NE(screen, nullptr);
  screen->No();
  game.frames(2);
  EXPECT_EQ(engine.sceneName(), "mainmenu");
  auto& sdk = dynamic_cast<RecordingAdsSdk&>(engine.adsSdk());
  ASSERT_FALSE(sdk.callsNamed("loadBanner").empty());
  EXPECT_EQ(sdk.callsNamed("loadBanner").at(0).extras.at("npa"), "1");
  EXPECT_EQ(game.reopen()->getText("gdpr"), "1");
}

TEST_P(StoredConsent, AdsManagerReadsTheStoredTextAsIs) {
  const ConsentCase& c = GetParam();
  StoredGame game;
  game.put("gdpr", c.stored);
  Engine& engine = game.launch("mainmenu");
  game.frames(2);
  auto& sdk = dynamic_cast<RecordingAdsSdk&>(engine.adsSdk());
  ASSERT_EQ(sdk.callsNamed("consentPartnerSetHasUserConsent").size(), 1u);
  EXPECT_EQ(sdk.callsNamed("consentPartnerSetHasUserConsent").at(0).flag, c.adsConsent);
  EXPECT_EQ(sdk.callsNamed("gdprPartnerSetConsent").at(0).flag, c.adsConsent);
  EXPECT_EQ(sdk.callsNamed("restrictionPartnerSetRestrictDataCollection").at(0).flag,
            !c.adsConsent);
  for (const char* request : {"loadBanner", "loadInterstitial"}) {
    ASSERT_FALSE(sdk.callsNamed(request).empty()) << request;
    EXPECT_EQ(sdk.callsNamed(request).at(0).extras.at("npa"), c.npa) << request;
  }
  // Reading never rewrites the answer.
  auto after = game.reopen();
  if (const auto* t = std::get_if<std::string>(&c.stored)) {
    EXPECT_EQ(after->getText("gdpr", "absent"), *t);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, StoredConsent, ::testing::ValuesIn(consentCases()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace rl
