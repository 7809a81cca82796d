// --trace-store: a write is reported only once it is durable, so that the kill
// test may demand every reported write after a SIGKILL. Each report is checked
// against a second connection to the same file, made at the moment of the report.
#include "app/backends/traced_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/cli.h"
#include "platform/log.h"
#include "platform/store.h"
#include "support/temp_dir.h"

namespace rl::app {
namespace {

namespace fs = std::filesystem;

class TracedFileStore : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "progress.db";
    store_ =
        std::make_unique<TracedStore>(openFileStore(file_, log_), [this](const std::string& line) {
          lines_.push_back(line);
          // What another process would find on disk at this moment.
          Log other;
          onDisk_.push_back(nlohmann::json::object());
          for (const StoreEntry& e : openFileStore(file_, other)->entries()) {
            if (const auto* i = std::get_if<int32_t>(&e.value))
              onDisk_.back()[e.key] = *i;
            else
              onDisk_.back()[e.key] = std::get<std::string>(e.value);
          }
        });
  }
  void TearDown() override { store_.reset(); }

  Log log_;
  TempDir temp_{"traced"};
  const fs::path dir_ = temp_.path();
  fs::path file_;
  std::unique_ptr<TracedStore> store_;
  std::vector<std::string> lines_;
  std::vector<nlohmann::json> onDisk_;  // the file's entries when each line was reported
};

TEST_F(TracedFileStore, EachPlainWriteIsReportedOnceOnDisk) {
  store_->setInt("level3", 1);
  store_->setText("gdpr", "0");
  store_->deleteKey("gdpr");
  ASSERT_EQ(lines_,
            (std::vector<std::string>{"stored level3 1", "stored gdpr \"0\"", "deleted gdpr"}));
  EXPECT_EQ(onDisk_[0]["level3"], 1);
  EXPECT_EQ(onDisk_[1]["gdpr"], "0");
  EXPECT_FALSE(onDisk_[2].contains("gdpr"));
}

TEST_F(TracedFileStore, BatchIsReportedAfterItCommitsAndNestedRollbackIsLeftOut) {
  store_->batch([&] {
    store_->setInt("scorelevel3", 1100);
    EXPECT_TRUE(lines_.empty()) << "nothing is durable before the commit";
    EXPECT_THROW(store_->batch([&] {
      store_->setInt("rolledBack", 5);
      throw std::runtime_error("inner batch fails");
    }),
                 std::runtime_error);
    store_->batch([&] { store_->setInt("totalScore", 1100); });
    EXPECT_TRUE(lines_.empty()) << "a nested batch commits with the outer one";
  });
  ASSERT_EQ(lines_,
            (std::vector<std::string>{"stored scorelevel3 1100", "stored totalScore 1100"}));
  for (const nlohmann::json& disk : onDisk_) {
    EXPECT_EQ(disk["scorelevel3"], 1100);
    EXPECT_EQ(disk["totalScore"], 1100);
    EXPECT_FALSE(disk.contains("rolledBack"));
  }

  EXPECT_THROW(store_->batch([&] {
    store_->setInt("scorelevel4", 900);
    throw std::runtime_error("outer batch fails");
  }),
               std::runtime_error);
  store_->setInt("level4", 1);
  EXPECT_EQ(lines_.back(), "stored level4 1") << "a batch that threw is never reported";
  EXPECT_EQ(lines_.size(), 3u);
}

// Another program holds the file's lock: a write and a batch each say "waiting" as
// their wait starts, before anything is reported stored. The other program lets go
// on hearing it, as a test does that waits on the line.
TEST(TracedStore, AWriteThatFindsTheLockHeldSaysSoBeforeItWaits) {
  TempDir dir("traced-lock");
  const fs::path file = dir.path() / "progress.db";
  Log log;
  std::vector<std::string> lines;
  sqlite3* other = nullptr;
  {
    TracedStore store(openFileStore(file, log), [&](const std::string& l) {
      lines.push_back(l);
      if (l.rfind("waiting", 0) == 0) sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    store.setInt("level1", 1);
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    const auto hold = [&] {
      ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    hold();
    store.setText("two words", "x");
    hold();
    store.batch([&] {
      store.setInt("scorelevel1", 1200);
      store.setInt("totalScore", 1200);
    });
    store.setInt("level2", 1);  // free: no wait
    EXPECT_TRUE(store.writable());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"stored level1 1", "waiting two\\u0020words",
                                             "stored two\\u0020words \"x\"", "waiting",
                                             "stored scorelevel1 1200", "stored totalScore 1200",
                                             "stored level2 1"}));
  sqlite3_close(other);
}

// A store whose disk gives out: after `failAfter` writes it stops being writable,
// as a file store does when a write or a commit fails.
class FailingStore : public Store {
 public:
  explicit FailingStore(int failAfter) : inner_(openMemoryStore(log_)), left_(failAfter) {}
  bool hasKey(std::string_view key) const override { return inner_->hasKey(key); }
  int32_t getInt(std::string_view key, int32_t f) const override { return inner_->getInt(key, f); }
  std::string getText(std::string_view key, std::string_view f) const override {
    return inner_->getText(key, f);
  }
  void setInt(std::string_view key, int32_t value) override {
    count();
    inner_->setInt(key, value);
  }
  void setText(std::string_view key, std::string_view value) override {
    count();
    inner_->setText(key, value);
  }
  void deleteKey(std::string_view key) override {
    count();
    inner_->deleteKey(key);
  }
  void batch(const std::function<void()>& fn) override { inner_->batch(fn); }
  std::vector<StoreEntry> entries() const override { return inner_->entries(); }
  bool writable() const override { return left_ > 0; }

 private:
  void count() { --left_; }
  Log log_;
  std::unique_ptr<Store> inner_;
  int left_;
};

TEST(TracedStore, WritesKeptInMemoryOnlyAreNeverReported) {
  std::vector<std::string> lines;
  TracedStore plain(std::make_unique<FailingStore>(2),
                    [&](const std::string& l) { lines.push_back(l); });
  plain.setInt("a", 1);
  plain.setInt("b", 2);  // this write fails: the store turns unwritable
  plain.setInt("c", 3);
  EXPECT_EQ(lines, (std::vector<std::string>{"stored a 1"}));

  lines.clear();
  TracedStore batched(std::make_unique<FailingStore>(2),
                      [&](const std::string& l) { lines.push_back(l); });
  batched.batch([&] {
    batched.setInt("scorelevel1", 1200);
    batched.setInt("totalScore", 1200);
  });
  EXPECT_TRUE(lines.empty()) << "a batch whose commit failed is not durable";
}

TEST(TracedStore, KeysAreOneWordAndTextsAreQuotedWithEscapes) {
  struct Case {
    std::string key, text, line;
  };
  const std::vector<Case> cases = {
      {"gdpr", "1", "stored gdpr \"1\""},
      {"two words", "say \"hi\"\n", "stored two\\u0020words \"say \\\"hi\\\"\\n\""},
      {"back\\slash", "tab\there", "stored back\\\\slash \"tab\\there\""},
      {"k", std::string("nul\0end", 7), "stored k \"nul\\u0000end\""},
      {"k", "spaces stay in texts", "stored k \"spaces stay in texts\""},
  };
  for (const Case& c : cases) {
    Log log;
    std::vector<std::string> lines;
    TracedStore store(openMemoryStore(log), [&](const std::string& l) { lines.push_back(l); });
    store.setText(c.key, c.text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.line);
    // The line's text part reads back as JSON to what was stored.
    const auto quote = lines[0].find('"');
    EXPECT_EQ(nlohmann::json::parse(lines[0].substr(quote)).get<std::string>(), c.text);
    EXPECT_EQ(nlohmann::json::parse("\"" + lines[0].substr(7, quote - 8) + "\"").get<std::string>(),
              c.key);
  }
}

TEST(TracedStore, HiddenOptionOnTheCommandLine) {
  const CliResult r = parseCommandLine({"--headless", "--trace-store", "--level", "3"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.options.traceStore);
  EXPECT_FALSE(parseCommandLine({"--headless"}).options.traceStore);
  EXPECT_FALSE(parseCommandLine({"--trace-store=1"}).ok()) << "a flag takes no value";
  EXPECT_EQ(usageText().find("--trace-store"), std::string::npos) << "a test hook, not for players";
}

}  // namespace
}  // namespace rl::app
