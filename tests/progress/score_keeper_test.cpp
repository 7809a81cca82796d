// Best scores and total points against a real in-memory store.
#include "progress/score_keeper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"
#include "progress/store_keys.h"

namespace rl {
namespace {

// Runs ScoreKeeperScript in a real engine whose store is wrapped, so that each write is noted with
// its batch before it is passed on. A table case seeds the store, plays its saves, then compares
// the entries left, the number of writes, the warnings and the grouping into batches. Separate
// tests read damaged entries and let a rival write just before the keeper's batch. The engine owns
// the store while the tests keep a plain pointer or reference to it, so that access is good only
// as long as the engine lives.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Forwards to a real store and records every write with the batch it belongs to.
class RecordingStore : public Store {
 public:
  struct Write {
    std::string key;
    int batch;  // 0 outside any batch, else the serial number of the enclosing batch
  };

  explicit RecordingStore(std::unique_ptr<Store> inner) : inner_(std::move(inner)) {}

  bool hasKey(std::string_view key) const override { return inner_->hasKey(key); }
  int32_t getInt(std::string_view key, int32_t fallback) const override {
    return inner_->getInt(key, fallback);
  }
  std::string getText(std::string_view key, std::string_view fallback) const override {
    return inner_->getText(key, fallback);
  }
  void setInt(std::string_view key, int32_t value) override {
    // Noted before it is passed on and without a look at the old value, so the list counts calls,
    // not changes. Setting a key to the value it already has would still show up in a case's write
    // count.
    writes.push_back({std::string(key), currentBatch_});
    inner_->setInt(key, value);
  }
  void setText(std::string_view key, std::string_view value) override {
    writes.push_back({std::string(key), currentBatch_});
    inner_->setText(key, value);
  }
  void deleteKey(std::string_view key) override {
    writes.push_back({std::string(key), currentBatch_});
    inner_->deleteKey(key);
  }
  void batch(const std::function<void()>& fn) override {
    // Only an outermost batch takes a new number; a nested one finds currentBatch_ set and keeps
    // it. The first batch is 1, a batch inside it is also 1, and after the outer one ends the
    // value is 0 again, so a loose write is told apart. The next outer batch is 2.
    const int outer = currentBatch_;
    if (outer == 0) currentBatch_ = ++batches_;
    inner_->batch(fn);
    currentBatch_ = outer;
  }
  std::vector<StoreEntry> entries() const override { return inner_->entries(); }
  bool writable() const override { return inner_->writable(); }

  // Sets and deletes in the order they were called. Public so that a test can drop the seeding
  // writes or filter the list.
  std::vector<Write> writes;

 private:
  std::unique_ptr<Store> inner_;
  int currentBatch_ = 0;
  int batches_ = 0;
};

// One call of saveScore. The scene matters because the keeper files a score under the name of the
// scene that is loaded.
struct Save {
  const char* scene;
  int score;
  Medal medal = Medal::none;  // the ride's medal
};

struct KeeperCase {
  const char* name;
  std::vector<StoreEntry> before;
  std::vector<Save> saves;
  std::vector<std::pair<std::string, int32_t>> after;  // every entry afterwards
  int writes;                                          // writes made by the saves
  bool warns;                                          // a warning is logged
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw bytes.
void PrintTo(const KeeperCase& c, std::ostream* os) {
  *os << c.name;
}

// The result becomes part of the test's name, so case names must be unique and hold only letters,
// digits and underscores.
std::string caseName(const ::testing::TestParamInfo<KeeperCase>& info) {
  return info.param.name;
}

class ScoreKeeperTest : public ::testing::TestWithParam<KeeperCase> {
 protected:
  // services() runs while the engine member is being built, and it uses storeLog and sets store.
  // Both must therefore be declared above engine: if store came after it, its nullptr initializer
  // would wipe the pointer just set.
  ScoreKeeperTest() : engine(services()) {
    for (const char* scene : {"level3", "level4"}) {
      engine.registerScene(scene,
                           [](Engine& e) { e.createObject("Keeper").add<ScoreKeeperScript>(); });
    }
    engine.loadSceneNow("level3");
  }

  EngineServices services() {
    auto recording = std::make_unique<RecordingStore>(openMemoryStore(storeLog));
    // Taken before the move below gives the store away. Moving a unique_ptr does not move the
    // object, so the pointer still holds.
    store = recording.get();
    EngineServices s;
    s.store = std::move(recording);
    return s;
  }

  // Looked up on each call, because loading a scene makes a new keeper and a reference kept across
  // the load would point at the old one.
  ScoreKeeperScript& keeper() { return *engine.findComponent<ScoreKeeperScript>(); }

  Log storeLog;  // outlives the store, which the engine owns
  RecordingStore* store = nullptr;
  Engine engine;
};

TEST_P(ScoreKeeperTest, SavesBestScoresAndTotal) {
  const KeeperCase& c = GetParam();
  for (const StoreEntry& e : c.before) {
    if (const auto* i = std::get_if<int32_t>(&e.value)) {
      store->setInt(e.key, *i);
    } else {
      store->setText(e.key, std::get<std::string>(e.value));
    }
  }
  // Seeding goes through the same recorder; without this the seeds would count as writes of the
  // saves.
  store->writes.clear();
  LogCapture log(engine.log());

  std::vector<std::pair<size_t, size_t>> writesOfSave;  // [first, last) in store->writes
  for (const Save& s : c.saves) {
    // Loads only on a change of scene, so repeated saves in one level go to the same keeper.
    if (engine.sceneName() != s.scene) engine.loadSceneNow(s.scene);
    const size_t first = store->writes.size();
    keeper().saveScore(s.score, s.medal);
    writesOfSave.emplace_back(first, store->writes.size());
  }

  std::vector<std::pair<std::string, int32_t>> actual;
  for (const StoreEntry& e : store->entries()) {
    ASSERT_TRUE(std::holds_alternative<int32_t>(e.value)) << e.key << " should hold an integer";
    actual.emplace_back(e.key, std::get<int32_t>(e.value));
  }
  // The comparison depends on order: entries() has to come back sorted by key, while a case may
  // list its entries in any order. Comparing the whole store also catches a key that should not be
  // there.
  auto expected = c.after;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(static_cast<int>(store->writes.size()), c.writes);
  EXPECT_EQ(!log.lines().empty(), c.warns) << (log.lines().empty() ? "" : log.lines().front());

  // Everything one save writes (best score, total, medal) is one batch.
  for (const auto& [first, last] : writesOfSave) {
    // A save that wrote nothing has first equal to last and passes without a check.
    for (size_t i = first; i < last; ++i) {
      EXPECT_NE(store->writes[i].batch, 0) << store->writes[i].key << " written outside a batch";
      EXPECT_EQ(store->writes[i].batch, store->writes[first].batch)
          << store->writes[i].key << " and " << store->writes[first].key << " in different batches";
    }
  }
  // A best score and the total it raised are always one batch, never loose writes.
  std::vector<RecordingStore::Write> scoreWrites;
  // Medal writes are taken out so that the rest must form pairs, a best score and then the total.
  // rfind with position 0 is a test for a prefix.
  for (const RecordingStore::Write& w : store->writes) {
    if (w.key.rfind("medal", 0) != 0) scoreWrites.push_back(w);
  }
  store->writes = scoreWrites;
  for (size_t i = 0; i < store->writes.size(); i += 2) {
    // Fatal, because the checks below read element i + 1.
    ASSERT_LT(i + 1, store->writes.size()) << "a best score was written without the total";
    EXPECT_NE(store->writes[i].batch, 0) << store->writes[i].key << " written outside a batch";
    EXPECT_EQ(store->writes[i].key.rfind("score", 0), 0u) << store->writes[i].key;
    EXPECT_EQ(store->writes[i + 1].key, keys::kTotalScore);
    EXPECT_EQ(store->writes[i + 1].batch, store->writes[i].batch)
        << "best score and total in different batches";
  }

  // The reads agree with the store, in each scene.
  auto stored = [&](const std::string& key) {
    // A key the case does not list gives 0, which is also what the keeper must return for an
    // absent entry.
    for (const auto& [k, v] : expected) {
      if (k == key) return v;
    }
    return 0;
  };
  EXPECT_EQ(keeper().getTotalScore(), stored(std::string(keys::kTotalScore)));
  for (const char* scene : {"level3", "level4"}) {
    engine.loadSceneNow(scene);
    EXPECT_EQ(keeper().getScore(), stored(keys::score(scene))) << scene;
  }
}

// An improved best costs two writes, score and total, and an improved medal one more.
// WorseMedalIsNeverWritten thus makes 3 + 0 + 2 + 2 = 7. The total grows by the improvement, not
// the score: BestWithoutTotalAddsImprovementOnly goes from 1000 to 1200 and adds 200 to a missing
// total read as 0. In TotalSaturatesAtInt32Max, kMax - 50 plus 1100 stops at kMax, and the further
// 300 from level 4 leaves it there. A score of 0 on a fresh level is still stored, since an absent
// best is not a best of 0.
const KeeperCase kKeeperCases[] = {
    {"EmptyStoreReadsZero", {}, {}, {}, 0, false},
    {"FirstWinStoresBestAndTotal",
     {},
     {{"level3", 1100}},
     {{"scorelevel3", 1100}, {"totalScore", 1100}},
     2,
     false},
    {"EqualOrLowerWritesNothing",
     {},
     {{"level3", 1100}, {"level3", 1100}, {"level3", 1000}},
     {{"scorelevel3", 1100}, {"totalScore", 1100}},
     2,
     false},
    {"HigherRaisesTotalByImprovement",
     {},
     {{"level3", 1100}, {"level3", 1200}},
     {{"scorelevel3", 1200}, {"totalScore", 1200}},
     4,
     false},
    {"TotalIsSumOverLevels",
     {},
     {{"level3", 1100}, {"level4", 900}},
     {{"scorelevel3", 1100}, {"scorelevel4", 900}, {"totalScore", 2000}},
     4,
     false},
    {"ZeroOnFreshLevelCreatesKey",
     {},
     {{"level3", 0}},
     {{"scorelevel3", 0}, {"totalScore", 0}},
     2,
     false},
    {"BestWithoutTotalAddsImprovementOnly",
     {{"scorelevel3", 1000}},
     {{"level3", 1200}},
     {{"scorelevel3", 1200}, {"totalScore", 200}},
     2,
     false},
    {"TotalSaturatesAtInt32Max",
     {{"totalScore", kMax - 50}, {"scorelevel4", 900}},
     {{"level3", 1100}, {"level4", 1200}},
     {{"scorelevel3", 1100}, {"scorelevel4", 1200}, {"totalScore", kMax}},
     4,
     true},
    {"TotalSaturatesAtInt32Min",
     {{"totalScore", kMin + 10}},
     {{"level3", -100}},
     {{"scorelevel3", -100}, {"totalScore", kMin}},
     2,
     true},
    {"TextUnderScoreKeyIsReportedAndReplaced",
     {{"scorelevel3", std::string("1200")}},
     {{"level3", 1100}},
     {{"scorelevel3", 1100}, {"totalScore", 1100}},
     2,
     true},
    {"FirstWinWithMedalStoresItWithTheScore",
     {},
     {{"level3", 1100, Medal::silver}},
     {{"medallevel3", 2}, {"scorelevel3", 1100}, {"totalScore", 1100}},
     3,
     false},
    {"BetterMedalAtTheSameScoreWritesTheMedalAlone",
     {},
     {{"level3", 1200, Medal::bronze}, {"level3", 1200, Medal::gold}},
     {{"medallevel3", 3}, {"scorelevel3", 1200}, {"totalScore", 1200}},
     4,
     false},
    {"WorseMedalIsNeverWritten",
     {},
     {{"level3", 1100, Medal::gold},
      {"level3", 1100, Medal::silver},
      {"level3", 1200, Medal::bronze},
      {"level4", 900, Medal::none}},
     {{"medallevel3", 3}, {"scorelevel3", 1200}, {"scorelevel4", 900}, {"totalScore", 2100}},
     7,
     false},
    {"DamagedMedalIsReportedAndReplaced",
     {{"medallevel3", std::string("gold")}, {"medallevel4", 7}},
     {{"level3", 1100, Medal::bronze}, {"level4", 900, Medal::bronze}},
     {{"medallevel3", 1},
      {"medallevel4", 1},
      {"scorelevel3", 1100},
      {"scorelevel4", 900},
      {"totalScore", 2000}},
     6,
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScoreKeeperTest, ::testing::ValuesIn(kKeeperCases), caseName);

// A damaged entry is reported with its key, reads as absent, and is left alone by reads.
TEST(ScoreKeeperReads, TextWhereAnIntegerBelongsReadsZeroAndIsKept) {
  Engine engine;
  engine.registerScene("level3",
                       [](Engine& e) { e.createObject("Keeper").add<ScoreKeeperScript>(); });
  engine.loadSceneNow("level3");
  engine.store().setText("scorelevel3", "abc");
  engine.store().setText("totalScore", "lots");
  LogCapture log(engine.log());
  ScoreKeeperScript& keeper = *engine.findComponent<ScoreKeeperScript>();

  // The order of these two reads fixes the order of the log lines checked below, one line for each
  // read.
  EXPECT_EQ(keeper.getScore(), 0);
  EXPECT_EQ(keeper.getTotalScore(), 0);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[0].find("scorelevel3"), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[1].find("totalScore"), std::string::npos) << log.lines()[1];
  EXPECT_EQ(engine.store().getText("scorelevel3"), "abc");
  EXPECT_EQ(engine.store().getText("totalScore"), "lots");
}

// Another copy of the game on the same data folder commits its win the moment
// before this copy's batch begins (in a file store, while this copy waits for the
// lock). The old best must be read inside the batch, so this copy sees that win.
class RivalFirstStore : public RecordingStore {
 public:
  using RecordingStore::RecordingStore;
  std::function<void()> rival;  // runs once, at the start of the first outer batch
  void batch(const std::function<void()>& fn) override {
    // The exchange empties rival before the old function runs, so neither a later batch nor one
    // opened by the rival itself can run it again.
    if (rival) std::exchange(rival, nullptr)();
    RecordingStore::batch(fn);
  }
};

TEST(ScoreKeeperCopies, WinOfAnotherCopyBeforeTheBatchIsSeen) {
  struct Case {
    int rivalScore;
    int ourScore;
    int32_t best;
    int32_t total;
  };
  // In the third case the rival's 1000 is in the store when our 1200 comes, so the total gains 200
  // and ends at 1200. With an old best read before the batch, the level would look fresh and the
  // total would become 1000 + 1200 = 2200. In the second case such a stale read would also lower
  // the best from 1100 to 1000.
  const Case cases[] = {
      {1100, 1100, 1100, 1100}, {1100, 1000, 1100, 1100}, {1000, 1200, 1200, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE("rival " + std::to_string(c.rivalScore) + ", ours " + std::to_string(c.ourScore));
    Log storeLog;
    auto owned = std::make_unique<RivalFirstStore>(openMemoryStore(storeLog));
    RivalFirstStore& store = *owned;
    EngineServices services;
    services.store = std::move(owned);
    Engine engine(std::move(services));
    engine.registerScene("level3",
                         [](Engine& e) { e.createObject("Keeper").add<ScoreKeeperScript>(); });
    engine.loadSceneNow("level3");
    // Set only after the scene is loaded, so the batch it comes before is the one saveScore opens.
    // It writes best and total alike, as a finished first win would leave them.
    store.rival = [&] {
      store.setInt("scorelevel3", c.rivalScore);
      store.setInt("totalScore", c.rivalScore);
    };
    engine.findComponent<ScoreKeeperScript>()->saveScore(c.ourScore);
    // The fallback of -1 is no expected value, so a missing key cannot pass for a stored one.
    EXPECT_EQ(store.getInt("scorelevel3", -1), c.best);
    EXPECT_EQ(store.getInt("totalScore", -1), c.total) << "the total is the sum of the bests";
  }
}

}  // namespace
}  // namespace rl
