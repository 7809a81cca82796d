// Pieces of the input path that need no window: held controls from several
// sources, script lines, mixer volumes and where the assets are found.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/backends/volume.h"
#include "app/held_actions.h"
#include "app/paths.h"
#include "app/script.h"
#include "support/temp_dir.h"

namespace rl::app {
namespace {

// Checks the parts of the input path that run without a window by calling them directly and
// comparing return values and error texts. Held controls are tracked per source and action, and
// press and release return true just when the action as a whole changes between free and held.
// Scripts go from text, or from a file read under a size limit, to a list of commands or to an
// error that starts with its place. The remaining tests pin how a float volume becomes a mixer
// level and in which order folders are tried for the assets.
TEST(HeldActions, AnActionIsHeldWhileAnyOfItsSourcesHoldsIt) {
  HeldActions held;
  EXPECT_TRUE(held.press(1, ControlAction::Accelerate)) << "first source presses";
  EXPECT_FALSE(held.press(2, ControlAction::Accelerate)) << "a second source adds nothing";
  EXPECT_TRUE(held.press(1, ControlAction::leanBack)) << "one key per action, two actions at once";
  EXPECT_FALSE(held.release(1, ControlAction::Accelerate)) << "still held by source 2";
  EXPECT_TRUE(held.held(ControlAction::Accelerate));
  EXPECT_FALSE(held.release(7, ControlAction::Accelerate)) << "a source that never held it";
  EXPECT_TRUE(held.release(2, ControlAction::Accelerate)) << "the last one lets go";
  EXPECT_FALSE(held.held(ControlAction::Accelerate));
  EXPECT_FALSE(held.release(2, ControlAction::Accelerate)) << "no second release";
}

// Brake has two holders but must come back once, because the caller gets a list of actions that
// became free and not a list of sources. Accelerate is let go before the bulk calls, so it must
// not turn up in either list.
TEST(HeldActions, ReleasingAllFreesEachHeldActionOnce) {
  HeldActions held;
  held.press(1, ControlAction::Brake);
  held.press(2, ControlAction::Brake);
  held.press(3, ControlAction::LeanForward);
  held.press(4, ControlAction::Accelerate);
  held.release(4, ControlAction::Accelerate);
  // The predicate is given source ids. Source 3 alone held LeanForward, so that action becomes
  // free, while Brake stays with sources 1 and 2 and is left for releaseAll().
  const std::vector<ControlAction> some = held.releaseWhere([](int s) { return s == 3; });
  EXPECT_EQ(some, std::vector<ControlAction>{ControlAction::LeanForward});
  const std::vector<ControlAction> freed = held.releaseAll();
  EXPECT_EQ(freed, std::vector<ControlAction>{ControlAction::Brake});
  EXPECT_TRUE(held.releaseAll().empty());
}

// Half volume gives 64, and anything above 1 stops at kMixerFullVolume instead of scaling on, so
// 10.0 sounds the same as 1.0. NaN has its own row because comparisons with it are false: a clamp
// built from plain comparisons can let it through, and converting it to int is undefined.
TEST(MixerVolume, IsClampedSoTenPlaysAtFull) {
  const struct {
    float volume;
    int expected;
  } cases[] = {{0.0f, 0},
               {-1.0f, 0},
               {0.5f, 64},
               {1.0f, kMixerFullVolume},
               {10.0f, kMixerFullVolume},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(mixerVolume(c.volume), c.expected) << c.volume;
}

TEST(Script, LinesBecomeCommands) {
  std::string error;
  const auto commands = parseScript(
      "# a ride\n\nexpect-scene gdpr\ntap Yes   \nhold Right\nwait 30 # half a second\n"
      "focus-lost\nmark\nexpect-ahead 2.5\nexpect paused\ntap Main Menu\n",
      &error);
  ASSERT_TRUE(commands) << error;
  ASSERT_EQ(commands->size(), 9u);
  EXPECT_EQ((*commands)[0].verb, "expect-scene");
  EXPECT_EQ((*commands)[0].line, 3);
  // Three spaces follow "Yes" in the script. They are trimmed, as is the blank before the trailing
  // comment of "wait 30", so a caption can be compared as it stands.
  EXPECT_EQ((*commands)[1].argument, "Yes");
  EXPECT_EQ((*commands)[3].argument, "30");
  EXPECT_EQ((*commands)[8].argument, "Main Menu") << "a caption may have spaces";
}

TEST(Script, BadLinesAreReportedByNumber) {
  const struct {
    const char* text;
    const char* mentions;
  } cases[] = {{"wait 3\njump\n", "line 2: unknown command 'jump'"},
               {"tap\n", "line 1: 'tap' needs an argument"},
               {"wait soon\n", "line 1: 'wait' needs a number"},
               {"hold NoSuchKey\n", "unknown key 'NoSuchKey'"},
               {"expect flying\n", "unknown expectation 'flying'"},
               {"finger 0 Play\n", "finger number from 1 to 9"},
               {"finger 2\n", "and a widget"},
               {"lift 3 Play\n", "finger number"},
               {"expect-held accelerate jump\n", "unknown input 'jump'"}};
  // The expected text is searched for anywhere in the message, so a row may leave out the line
  // number and name just the part that matters to it.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parseScript(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

// Numbers are read with their range checked, when the script is read: what is not
// a number in range is an error naming the line, never an exception at run time;
// a refused name or word is quoted as a short excerpt.
TEST(Script, NumbersAreCheckedForRangeAndRefusedNamesAreShort) {
  // wait takes a whole number from 0 to 10000000, so 2.5 is refused and 10000001 is one too many.
  // 1e39 is beyond a float and 1e400 beyond a double, the kind of input on which std::stod throws.
  // "3 frames" shows that digits followed by other text are not accepted in part.
  for (const char* bad : {"nan", "inf", "-inf", "1e39", "99999999999999999999", "-1", "2.5",
                          "10000001", "0x10", "3 frames", "1e400"}) {
    SCOPED_TRACE(bad);
    std::string error;
    EXPECT_FALSE(parseScript(std::string("mark\nwait ") + bad + "\n", &error));
    EXPECT_EQ(error.rfind("line 2: 'wait' needs a number", 0), 0u) << error;
  }
  // expect-ahead allows fractions, unlike wait, but not negative values, and its upper limit lies
  // below 1000001.
  for (const char* bad : {"nan", "inf", "1e39", "-0.5", "1000001", "1e400"}) {
    SCOPED_TRACE(bad);
    std::string error;
    EXPECT_FALSE(parseScript(std::string("expect-ahead ") + bad + "\n", &error));
    EXPECT_EQ(error.rfind("line 1: 'expect-ahead' needs a number", 0), 0u) << error;
  }
  std::string error;
  const auto good =
      parseScript("wait 0\nwait 10000000\nexpect-ahead 1e3\nexpect-ahead 0.25\n", &error);
  ASSERT_TRUE(good) << error;
  // The largest accepted wait is tested at the limit itself, one below the refused 10000001. The
  // values compared here have exact binary forms, so plain equality is enough.
  EXPECT_EQ((*good)[1].number, 10000000.0);
  EXPECT_EQ((*good)[2].number, 1000.0);
  EXPECT_EQ((*good)[3].number, 0.25);

  // A word of 1,048,576 characters is put in each position where a message quotes the script: as
  // the command, key, expectation, number and input. The message must still stay under 200
  // characters.
  const std::string huge(1 << 20, 'z');
  for (const std::string& text : {huge + "\n", "hold " + huge + "\n", "expect " + huge + "\n",
                                  "wait " + huge + "\n", "expect-held " + huge + "\n"}) {
    // The string is shared by the cases, so it is emptied first; otherwise a message left by the
    // previous case could satisfy the checks below.
    error.clear();
    EXPECT_FALSE(parseScript(text, &error));
    EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error.substr(0, 200);
    EXPECT_LT(error.size(), 200u) << error.substr(0, 300);
  }
  // An empty or comment-only script is no error: it has no commands.
  for (const char* empty : {"", "\n\n", "# only a comment\n   # another\n"}) {
    const auto none = parseScript(empty, &error);
    ASSERT_TRUE(none) << error;
    EXPECT_TRUE(none->empty());
  }
}

// A script file goes through the same capped reader as levels and bikes: what is
// not a regular file is refused before any read (a FIFO with no writer would hang
// the run, a device would never end), and every refusal names the file.
TEST(ScriptFile, OnlyARegularFileOfSensibleSizeIsRead) {
  namespace fs = std::filesystem;
  const TempDir temp("script");
  const fs::path& root = temp.path();
  fs::create_directories(root / "folder");
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  // Each stream is a temporary that is destroyed at the end of its statement, which flushes and
  // closes the file before anything reads it.
  std::ofstream(root / "good.txt") << "wait 2\nkey Escape\n";
  std::ofstream(root / "bad.txt") << "wait 2\njump\n";
  // One byte over the limit, and made of '#' so that the content would parse as a comment: size is
  // the one reason left to refuse it.
  std::ofstream(root / "big.txt") << std::string(kMaxScriptBytes + 1, '#');

  std::string error;
  const auto good = readScriptFile((root / "good.txt").string(), &error);
  ASSERT_TRUE(good) << error;
  EXPECT_EQ(good->size(), 2u);

  // The last row is an ordinary file that can be read but not parsed; its message shows that parse
  // errors get the path in front too, ahead of the line number.
  const struct {
    fs::path file;
    const char* says;
  } refused[] = {{root / "fifo", ": is not a regular file"},
                 {"/dev/zero", ": is not a regular file"},
                 {root / "folder", ": is a directory"},
                 {root / "missing.txt", ": cannot be read"},
                 {root / "big.txt", ": the file is larger than 1 MiB"},
                 {root / "bad.txt", ": line 2: unknown command 'jump'"}};
  for (const auto& c : refused) {
    error.clear();
    EXPECT_FALSE(readScriptFile(c.file.string(), &error)) << c.file;
    EXPECT_EQ(error.rfind(c.file.string() + c.says, 0), 0u) << error;
  }
}

// Folders are created step by step, and each step makes a candidate of higher rank appear, so the
// expected answer moves while the arguments mostly stay the same.
TEST(AssetDir, EnvironmentThenBesideTheProgramThenItsInstallThenBuiltIn) {
  namespace fs = std::filesystem;
  const TempDir temp("assets");
  const fs::path& root = temp.path();
  const fs::path env = root / "env", exe = root / "bin", compiled = root / "compiled";
  const fs::path installed = "../share/ridgeline";
  fs::create_directories(env);
  fs::create_directories(exe);
  EXPECT_EQ(findAssetDir(env.string(), exe, installed, compiled), env);
  // The compiled folder is never created here, yet it is returned: the last resort is handed back
  // without a check that it exists.
  EXPECT_EQ(findAssetDir("", exe, installed, compiled), compiled)
      << "nothing beside the program yet";
  fs::create_directories(root / "share" / "ridgeline");
  // The install folder is relative to the program's: bin/../share/ridgeline. Paths compare by
  // their text, so equality with root/share/ridgeline also requires the ".." to have been resolved
  // in the result.
  EXPECT_EQ(findAssetDir("", exe, installed, compiled), root / "share" / "ridgeline")
      << "an install: bin/ and share/ridgeline/ under one prefix";
  EXPECT_EQ(findAssetDir("", exe, "", compiled), compiled) << "no install folder named";
  fs::create_directories(exe / "assets");
  // The install folder still exists at this point, so this shows that assets beside the program
  // win over it.
  EXPECT_EQ(findAssetDir("", exe, installed, compiled), exe / "assets");
  EXPECT_EQ(findAssetDir((root / "missing").string(), exe, installed, compiled), exe / "assets")
      << "a missing folder is skipped";
  std::ofstream(root / "file") << "x";
  // The program folder is passed empty to take exe/assets out of the running; with it, that folder
  // would be found whether or not the plain file was skipped.
  EXPECT_EQ(findAssetDir((root / "file").string(), fs::path(), installed, compiled), compiled)
      << "a file is not a folder";
}

}  // namespace
}  // namespace rl::app
