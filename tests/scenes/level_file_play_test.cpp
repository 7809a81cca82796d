// A level played from a file with --watch, stepped by hand: a saved change restarts
// the level on the new contents; a file with errors keeps the last good level going
// and shows the errors on screen; fixing it brings the level back.
#include "scenes/level_file_play.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "level/checker_flag.h"
#include "platform/engine.h"
#include "platform/ref.h"
#include "platform/store.h"
#include "scenes/game_scenes.h"
#include "support/silent_clips.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path kAssets = fs::path(RIDGELINE_SOURCE_DIR) / "assets";
constexpr float kFrame = 1.0f / 60.0f;

class LevelFilePlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = dir / "draft.json";
    std::ifstream in(levelFilePath(kAssets, 1));
    level = json::parse(in);
  }
  void TearDown() override { engine.reset(); }

  void save(const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
  }
  void saveWithFinishAt(float x) {
    level["finish"]["position"][0] = x;
    save(level.dump(2));
  }

  void start() {
    engine = std::make_unique<Engine>();
    GameContent content;
    content.assetDir = kAssets;
    content.clips = silentClips();
    content.levelFile = std::make_shared<LevelFileSource>(file);
    content.watchLevelFile = true;
    std::string error;
    ASSERT_TRUE(registerGameScenes(*engine, content, &error)) << error;
    engine->loadSceneNow(kLevelFileScene);
  }

  // Frames of 1/60 s; how many ran before `done` held, or -1.
  template <typename Done>
  int framesUntil(Done done, int limit = 120) {
    for (int i = 1; i <= limit; ++i) {
      engine->runFrame(kFrame);
      if (done()) return i;
    }
    return -1;
  }

  float flagX() const {
    const CheckerFlagScript* flag = engine->findComponent<CheckerFlagScript>();
    return flag != nullptr ? flag->object().position().x : -1.0f;
  }
  std::string shownErrors() const {
    const LevelFileWatch* watch = engine->findComponent<LevelFileWatch>();
    return watch != nullptr ? watch->shownErrors() : "";
  }

  TempDir temp{"levelfile"};
  const fs::path dir = temp.path();
  fs::path file;
  json level;
  std::unique_ptr<Engine> engine;
};

TEST_F(LevelFilePlayTest, ASavedChangeRestartsTheLevelWithinASecond) {
  saveWithFinishAt(120.0f);
  start();
  engine->runFrame(kFrame);
  EXPECT_EQ(engine->sceneName(), kLevelFileScene);
  EXPECT_FLOAT_EQ(flagX(), 120.0f);
  const Ref<CheckerFlagScript> firstFlag(engine->findComponent<CheckerFlagScript>());
  EXPECT_EQ(framesUntil([] { return false; }, 30), -1);  // nothing changes by itself
  EXPECT_TRUE(firstFlag) << "an unchanged file leaves the level alone";

  saveWithFinishAt(135.0f);
  const int frames = framesUntil([&] { return flagX() == 135.0f; });
  ASSERT_GT(frames, 0) << "the level was not restarted";
  EXPECT_LE(frames, 60) << "within a second";
  EXPECT_FALSE(firstFlag) << "a fresh level, not an edited one";
  EXPECT_TRUE(shownErrors().empty());
}

TEST_F(LevelFilePlayTest, AFileWithErrorsKeepsTheLastGoodLevelAndShowsThem) {
  saveWithFinishAt(120.0f);
  start();
  engine->runFrame(kFrame);
  const Ref<CheckerFlagScript> goodFlag(engine->findComponent<CheckerFlagScript>());
  ASSERT_TRUE(goodFlag);

  level["maximumScore"] = 5;  // out of range
  save(level.dump(2));
  ASSERT_GT(framesUntil([&] { return !shownErrors().empty(); }), 0) << "the errors are not shown";
  EXPECT_NE(shownErrors().find("maximumScore"), std::string::npos) << shownErrors();
  EXPECT_NE(shownErrors().find(file.string()), std::string::npos)
      << "names the file: " << shownErrors();
  EXPECT_TRUE(goodFlag) << "the last good level goes on";
  EXPECT_FLOAT_EQ(flagX(), 120.0f);

  save("{ not json");
  ASSERT_GT(framesUntil([&] { return shownErrors().find("not valid JSON") != std::string::npos; }),
            0);
  EXPECT_TRUE(goodFlag);

  // Replay reads the file again: still bad, so the last good level is built.
  engine->loadScene(kLevelFileScene);
  engine->runFrame(kFrame);  // loads at the end of the frame
  engine->runFrame(kFrame);  // start-ups
  EXPECT_FALSE(goodFlag);
  EXPECT_FLOAT_EQ(flagX(), 120.0f);
  EXPECT_NE(shownErrors().find("not valid JSON"), std::string::npos)
      << "still shown after the restart";

  level["maximumScore"] = 1200;
  saveWithFinishAt(140.0f);
  ASSERT_GT(framesUntil([&] { return flagX() == 140.0f; }), 0);
  EXPECT_TRUE(shownErrors().empty()) << shownErrors();
}

TEST_F(LevelFilePlayTest, ABadFileAtTheStartShowsOnlyItsErrorsUntilItIsFixed) {
  save("[]");
  start();
  engine->runFrame(kFrame);
  EXPECT_EQ(engine->findComponent<CheckerFlagScript>(), nullptr);
  EXPECT_NE(shownErrors().find("expected an object"), std::string::npos) << shownErrors();

  fs::remove(file);
  ASSERT_GT(framesUntil([&] { return shownErrors().find("cannot be read") != std::string::npos; }),
            0)
      << shownErrors();

  saveWithFinishAt(120.0f);
  ASSERT_GT(framesUntil([&] { return flagX() == 120.0f; }), 0);
  EXPECT_TRUE(shownErrors().empty());
}

// The file is read through the capped reader, at the start and at every look: what
// is not a regular file, or is past the cap, is refused with its path and kind and
// no read that could block the window (a FIFO without a writer) or fill memory (a
// device). A FIFO put in the file's place while it is watched leaves the level going.
TEST_F(LevelFilePlayTest, WhatIsNotARegularFileOfSensibleSizeIsRefusedWithItsKind) {
  const fs::path fifo = dir / "draft.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path zeros = dir / "zeros.json";
  fs::create_symlink("/dev/zero", zeros);
  const fs::path big = dir / "big.json";
  {
    std::ofstream out(big, std::ios::binary);
    out << level.dump();  // a good level, then spaces past the cap
    out << std::string(kMaxLevelBytes, ' ');
  }
  const struct {
    fs::path path;
    const char* kind;
  } cases[] = {{fifo, ": is not a regular file"},
               {zeros, ": is not a regular file"},
               {"/dev/urandom", ": is not a regular file"},
               {dir, ": is a directory"},
               {big, ": the file is larger than 16 MiB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    LevelFileSource source(c.path);
    EXPECT_TRUE(source.refresh());
    EXPECT_FALSE(source.level());
    EXPECT_EQ(source.errors().rfind(c.path.string() + c.kind, 0), 0u) << source.errors();
    EXPECT_FALSE(source.refresh()) << "unchanged, so not reported again";
  }

  saveWithFinishAt(120.0f);
  start();
  engine->runFrame(kFrame);
  const Ref<CheckerFlagScript> goodFlag(engine->findComponent<CheckerFlagScript>());
  ASSERT_TRUE(goodFlag);
  fs::remove(file);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  ASSERT_GT(framesUntil([&] {
              return shownErrors().find(file.string() + ": is not a regular file") !=
                     std::string::npos;
            }),
            0)
      << shownErrors();
  EXPECT_TRUE(goodFlag) << "the last good level goes on";
  fs::remove(file);
  saveWithFinishAt(130.0f);
  ASSERT_GT(framesUntil([&] { return flagX() == 130.0f; }), 0);
  EXPECT_TRUE(shownErrors().empty()) << shownErrors();
}

}  // namespace
}  // namespace rl
