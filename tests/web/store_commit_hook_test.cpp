// The store's commit hook, on which the web build flushes the browser's copy of the
// store file: it must run once per committed transaction, only after the data is in
// the file (another connection can read it), and never for writes that did not reach
// the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/store.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Every key in the file as another connection sees it, as "key=value" lines.
std::vector<std::string> keysOnDisk(const fs::path& file) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT key, coalesce(int_value, text_value) FROM entries ORDER BY key",
                       -1, &st, nullptr);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "=" +
                    reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// A store file in a fresh directory, and a hook that records what the file held at
// each call.
class CommitHook : public testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "progress.db";
    store_ = rl::openFileStore(file_, log_);
    rl::setStoreCommitHook([this] { seen_.push_back(keysOnDisk(file_)); });
  }
  void TearDown() override {
    rl::setStoreCommitHook({});
    store_.reset();
  }

  rl::TempDir dir_{"commit_hook"};
  rl::Log log_;
  fs::path file_;
  std::unique_ptr<rl::Store> store_;
  std::vector<std::vector<std::string>> seen_;  // the file's keys at each hook call
};

using Lines = std::vector<std::string>;

TEST_F(CommitHook, EachPlainWriteIsReportedAfterItIsInTheFile) {
  store_->setInt("scorelevel1", 1200);
  store_->setText("gdpr", "1");
  store_->deleteKey("scorelevel1");
  ASSERT_EQ(seen_.size(), 3u);
  EXPECT_EQ(seen_[0], Lines({"scorelevel1=1200"}));
  EXPECT_EQ(seen_[1], Lines({"gdpr=1", "scorelevel1=1200"}));
  EXPECT_EQ(seen_[2], Lines({"gdpr=1"}));
}

TEST_F(CommitHook, ABatchIsReportedOnceWithAllItsWrites) {
  store_->batch([&] {
    store_->setInt("scorelevel1", 1200);
    store_->batch([&] { store_->setInt("totalScore", 1200); });  // joins the outer batch
    EXPECT_TRUE(seen_.empty()) << "reported before the outer batch committed";
  });
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0], Lines({"scorelevel1=1200", "totalScore=1200"}));
}

TEST_F(CommitHook, NothingIsReportedForWritesThatDidNotReachTheFile) {
  EXPECT_THROW(store_->batch([&] {
    store_->setInt("scorelevel1", 1200);
    throw std::runtime_error("cancelled");
  }),
               std::runtime_error);
  EXPECT_TRUE(seen_.empty()) << "a rolled-back batch was reported";

  auto memory = rl::openMemoryStore(log_);
  memory->setInt("scorelevel1", 1200);
  memory->batch([&] { memory->setInt("totalScore", 1200); });
  EXPECT_TRUE(seen_.empty()) << "a memory store's write was reported";

  // A full disk: no file may grow, so the write stays in memory and is not reported.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = old;
  tiny.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  store_->setInt("scorelevel2", 900);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(store_->writable());
  EXPECT_TRUE(seen_.empty()) << "a write that failed on a full disk was reported";
}

TEST_F(CommitHook, AnEmptyHookIsNotCalled) {
  rl::setStoreCommitHook({});
  store_->setInt("scorelevel1", 1200);  // must not call the hook that was replaced
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(keysOnDisk(file_), Lines({"scorelevel1=1200"}));
}

}  // namespace
