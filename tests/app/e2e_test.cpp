// The real program, started as a person would start it: SDL's offscreen video
// driver and the dummy sound driver, a scripted player that taps through the
// consent screen, the main menu, chapter 1 and level 1, rides, pauses and resumes;
// then the pictures it wrote and the progress it stored are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/render/png.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace rl::app {
namespace {

namespace fs = std::filesystem;

using Outcome = ProgramOutcome;

class ProgramTest : public ::testing::Test {
 protected:
  // `window`: the run opens a window. The offscreen video driver loads the system's
  // GL driver, which leaks on unload from a module LeakSanitizer can no longer
  // name (so no suppression can match it); leak checks stay on for every run
  // without a window, which covers the same game code.
  Outcome run(const std::vector<std::string>& args, bool window = false,
              const std::map<std::string, std::string>& extraEnv = {}) {
    Outcome r = runProgram(RIDGELINE_BINARY_DIR "/ridgeline", args, dir_, window, extraEnv);
    if (r.status == -1 && r.out.empty()) ADD_FAILURE() << r.err;
    return r;
  }

  fs::path writeScript(const std::string& text) {
    const fs::path p = dir_ / "script.txt";
    std::ofstream(p) << text;
    return p;
  }

  // A drawn frame, not a flat fill: many colours, none covering nearly all of it.
  static void expectAPicture(const fs::path& png, int width, int height) {
    std::string error;
    const auto image = readPngFile(png.string(), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    std::map<uint32_t, int> counts;
    for (size_t i = 0; i + 2 < image->rgb.size(); i += 3) {
      ++counts[(uint32_t{image->rgb[i]} << 16) | (uint32_t{image->rgb[i + 1]} << 8) |
               image->rgb[i + 2]];
    }
    int most = 0;
    for (const auto& [colour, n] : counts) most = std::max(most, n);
    EXPECT_GT(counts.size(), 200u) << png << " has too few colours to be a drawn frame";
    EXPECT_LT(most, width * height * 6 / 10) << png << " is mostly one colour";
  }

  // Kept when the test fails, for a look at what the program wrote.
  TempDir temp_{std::string("e2e_") + testing::UnitTest::GetInstance()->current_test_info()->name(),
                true};
  const fs::path dir_ = temp_.path();
};

TEST_F(ProgramTest, APlayerTapsThroughTheMenusRidesPausesAndResumes) {
  const fs::path data = dir_ / "data";
  const fs::path script = writeScript(
      "expect-scene gdpr\n"
      "tap Yes\n"
      "expect-scene mainmenu\n"
      "tap Play\n"
      "tap Chapter1\n"
      "touch Level1\n"
      "expect-scene level1\n"
      "wait 30\n"
      // Two fingers, two inputs held at once; each lift lets go of its own.
      "finger 1 AccelerateButton\n"
      "finger 2 LeanBackButton\n"
      "expect-held accelerate leanback\n"
      "lift 2\n"
      "expect-held accelerate\n"
      "lift 1\n"
      "expect-held none\n"
      "mark\n"
      "hold Right\n"
      "wait 240\n"
      "expect clock-running\n"
      "expect-ahead 3\n"
      "screenshot " +
      (dir_ / "riding.png").string() +
      "\n"
      "key Escape\n"
      "expect paused\n"
      "mark\n"
      "wait 60\n"
      "expect still\n"  // paused: time stands still
      "tap PauseSwitch\n"
      "expect riding\n"
      "wait 30\n"
      "focus-lost\n"
      "expect paused\n"
      "key Escape\n"
      "expect riding\n"
      "release Right\n"
      "wait 30\n");
  const fs::path last = dir_ / "last.png";
  const Outcome r = run({"--data-dir", data.string(), "--size", "960x540", "--script",
                         script.string(), "--screenshot", last.string()},
                        true);
  ASSERT_EQ(r.status, 0) << r.err;
  expectAPicture(dir_ / "riding.png", 960, 540);
  expectAPicture(last, 960, 540);

  // The consent answer was stored where --data-dir said.
  const Outcome dump = run({"--data-dir", data.string(), "--dump-store"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  const nlohmann::json store = nlohmann::json::parse(dump.out);
  EXPECT_EQ(store.value("gdpr", ""), "0");
}

TEST_F(ProgramTest, AFullScreenAdBetweenLevelsTakesThePressesUntilClosed) {
  // Level 1 finished with accelerate held; "Next Level" always asks for an ad.
  const fs::path script = writeScript(
      "expect-scene gdpr\n"
      "tap No\n"
      "expect-scene mainmenu\n"
      "tap Play\n"
      "tap Chapter1\n"
      "tap Level1\n"
      "expect-scene level1\n"
      "hold Right\n"
      "tap NextLevel\n"  // waits until the win panel offers it
      "release Right\n"
      "expect ad\n"
      "expect-scene level2\n"
      "tap BrakeButton\n"  // under the ad: the press goes to the ad
      "expect riding\n"
      "tap-ad-close\n"
      "expect no-ad\n"
      "key Escape\n"  // with the ad gone, Escape is the pause switch again
      "expect paused\n");
  const Outcome r = run(
      {"--data-dir", (dir_ / "data").string(), "--size", "640x360", "--script", script.string()},
      true);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ProgramTest, WithoutASoundDeviceTheGameRunsSilentlyAndSaysSoOnce) {
  const Outcome r = run({"--data-dir", (dir_ / "data").string(), "--level", "1", "--frames", "30"},
                        true, {{"SDL_AUDIODRIVER", "no-such-sound-driver"}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string line = "no sound device: playing silently";
  const size_t first = r.err.find(line);
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(line, first + 1), std::string::npos) << "said more than once:\n" << r.err;
}

TEST_F(ProgramTest, AScriptThatCannotGoOnFailsTheRun) {
  const fs::path script = writeScript("expect-scene gdpr\ntap NoSuchButton\n");
  const Outcome r =
      run({"--data-dir", (dir_ / "data").string(), "--headless", "--script", script.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no widget 'NoSuchButton'"), std::string::npos) << r.err;
}

// A script with no commands ends the run at once; a widget name it cannot find is
// quoted as a short excerpt, not echoed whole.
TEST_F(ProgramTest, AnEmptyScriptEndsAndAHugeNameIsNotEchoedWhole) {
  for (const char* empty : {"", "# nothing to do\n\n   # at all\n"}) {
    const fs::path script = writeScript(empty);
    const Outcome r =
        run({"--data-dir", (dir_ / "data").string(), "--headless", "--script", script.string()});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  const std::string name(100000, 'z');
  const fs::path script = writeScript("expect-scene gdpr\ntap " + name + "\n");
  const Outcome r =
      run({"--data-dir", (dir_ / "data").string(), "--headless", "--script", script.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 2: no widget 'zzzz"), std::string::npos) << r.err.substr(0, 500);
  EXPECT_LT(r.err.size(), 2000u) << r.err.substr(0, 500);
}

TEST_F(ProgramTest, AScriptThatIsNotARegularFileIsRefusedBeforeTheRun) {
  const fs::path folder = dir_ / "scripts";
  fs::create_directories(folder);
  const Outcome r = run({"--data-dir", (dir_ / "data").string(), "--headless", "--frames", "1",
                         "--script", folder.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ridgeline: " + folder.string() + ": is a directory"), std::string::npos)
      << r.err;
}

TEST_F(ProgramTest, HeadlessRunsAndStillWritesAPicture) {
  const fs::path shot = dir_ / "headless.png";
  const Outcome r = run({"--headless", "--data-dir", (dir_ / "data").string(), "--level", "2",
                         "--frames", "90", "--screenshot", shot.string(), "--size", "640x360"});
  ASSERT_EQ(r.status, 0) << r.err;
  expectAPicture(shot, 640, 360);
}

TEST_F(ProgramTest, TheBikeChoiceIsStoredAndTheStoreDumpedAsJson) {
  const fs::path data = dir_ / "data";
  const Outcome r = run({"--data-dir", data.string(), "--bike", "2", "--dump-store"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json store = nlohmann::json::parse(r.out);
  ASSERT_TRUE(store.is_object());
  EXPECT_EQ(store.value("selectedBike", 0), 2);
  EXPECT_TRUE(fs::exists(data / "progress.db"));
}

TEST_F(ProgramTest, ABadCommandLineGetsOneLineAndTheUsage) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--nonsense"}, {"--level", "31"}, {"--frames"}, {"extra"}}) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err.rfind("ridgeline: ", 0), 0u) << r.err;
    const std::string rest = r.err.substr(r.err.find('\n') + 1);
    EXPECT_EQ(rest.rfind("Usage: ridgeline", 0), 0u) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--bench-frames"), std::string::npos);
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("ridgeline ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace rl::app
