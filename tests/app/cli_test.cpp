// The command line: every option and its value checks.
#include "app/cli.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "autopilot/ride_run.h"

namespace rl::app {
namespace {

// Takes the arguments alone, with no program name in front. Taking the vector by value lets each
// test write its command line as a braced list, and an empty list stands for a start without
// arguments.
CliResult parse(std::vector<std::string> args) {
  return parseCommandLine(args);
}

TEST(CommandLine, NoArgumentsStartTheGameInAWindow) {
  const CliResult r = parse({});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_FALSE(r.options.headless);
  // Zero means not given for both level and bike: the accepted ranges start at 1, so no command
  // line can ask for 0.
  EXPECT_EQ(r.options.level, 0);
  EXPECT_EQ(r.options.bike, 0);
  // A negative count means no --frames was given, since --frames 0 is refused.
  EXPECT_LT(r.options.frames, 0);
  EXPECT_FALSE(r.options.dataDir.has_value());
  EXPECT_EQ(r.options.width, 1280);
  EXPECT_EQ(r.options.height, 720);
}

TEST(CommandLine, EveryOptionIsRead) {
  // Both spellings of a value are mixed on purpose: --level takes the next argument, --bike=3 and
  // --bench-frames=50 carry theirs after the equals sign. 29 and 3 are also the highest level and
  // bike accepted.
  const CliResult r =
      parse({"--fullscreen", "--data-dir", "/tmp/x", "--level", "29", "--bike=3", "--headless",
             "--frames", "120", "--screenshot", "shot.png", "--dump-store", "--size", "800x600",
             "--bench-frames=50", "--script", "s.txt"});
  ASSERT_TRUE(r.ok()) << r.error;
  const CliOptions& o = r.options;
  EXPECT_TRUE(o.fullscreen);
  EXPECT_EQ(o.dataDir.value_or(""), "/tmp/x");
  EXPECT_EQ(o.level, 29);
  EXPECT_EQ(o.bike, 3);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 120);
  EXPECT_EQ(o.screenshot, "shot.png");
  EXPECT_TRUE(o.dumpStore);
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.height, 600);
  EXPECT_EQ(o.benchFrames, 50);
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_TRUE(parse({"--help"}).options.help);
  EXPECT_TRUE(parse({"--version"}).options.version);
  // Parsed apart from the long line above because --level-file is refused together with --level,
  // and --watch is refused without --level-file.
  const CliResult design = parse({"--level-file", "../drafts/hill.json", "--watch"});
  ASSERT_TRUE(design.ok()) << design.error;
  EXPECT_EQ(design.options.levelFile, "../drafts/hill.json");
  EXPECT_TRUE(design.options.watch);
}

// --rider names who rides and makes the run a headless ride, as --autopilot does.
TEST(CommandLine, RiderIsReadAndChecked) {
  struct Case {
    std::string text;
    // Empty when the text must be refused.
    std::optional<Rider> want;
  };
  // The seed's upper edge is 4294967295, the largest 32-bit unsigned value, and one more is
  // refused. The optional third part runs from 0 to 60, so 60 passes and 61 does not. Where it is
  // left out, as in sloppy:17, the expected Rider keeps its default maxDelayFrames, so the
  // comparison below also checks that default. A colon with nothing after it is refused, not read
  // as left out.
  const std::vector<Case> cases = {
      {"autopilot", Rider{}},
      {"throttle", Rider{Rider::Kind::Throttle, 0}},
      {"sloppy:0", Rider{Rider::Kind::Sloppy, 0}},
      {"sloppy:17", Rider{Rider::Kind::Sloppy, 17}},
      {"sloppy:4294967295", Rider{Rider::Kind::Sloppy, 4294967295ull}},
      {"sloppy:4294967296", std::nullopt},
      {"sloppy:", std::nullopt},
      {"sloppy:-1", std::nullopt},
      {"sloppy:1x", std::nullopt},
      {"sloppy:17:8", Rider{Rider::Kind::Sloppy, 17, 8}},
      {"sloppy:3:0", Rider{Rider::Kind::Sloppy, 3, 0}},
      {"sloppy:3:60", Rider{Rider::Kind::Sloppy, 3, 60}},
      {"sloppy:3:61", std::nullopt},
      {"sloppy:3:", std::nullopt},
      {"sloppy::8", std::nullopt},
      {"sloppy:3:8:1", std::nullopt},
      {"sloppy:3:-8", std::nullopt},
      {"sloppy", std::nullopt},
      {"Throttle", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Rider> got = parseRider(c.text);
    // Stops here on a mismatch, because the block below dereferences both optionals after testing
    // only got.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->kind, c.want->kind);
      EXPECT_EQ(got->seed, c.want->seed);
      EXPECT_EQ(got->maxDelayFrames, c.want->maxDelayFrames);
    }
    // The same text again through the whole command line, which must agree with parseRider. A
    // level is supplied because a rider without one is refused for that reason alone.
    const CliResult r = parse({"--level", "4", "--rider", c.text});
    EXPECT_EQ(r.ok(), c.want.has_value()) << r.error;
    if (r.ok()) {
      EXPECT_TRUE(r.options.autopilot);
      // The option keeps the text as typed, not the parsed Rider.
      EXPECT_EQ(r.options.rider, c.text);
    } else {
      EXPECT_NE(r.error.find("--rider"), std::string::npos) << r.error;
    }
  }
  // The rider is valid in both of these lines, so the errors come from what it is combined with.
  EXPECT_NE(parse({"--rider", "throttle"}).error.find("needs --level"), std::string::npos);
  EXPECT_NE(parse({"--rider", "throttle", "--replay", "r.json"}).error.find("'--rider'"),
            std::string::npos);
}

// A window waits for the display by default; --no-vsync, and the runs that take fixed
// frames or time them, do not.
TEST(CommandLine, VsyncIsOnByDefaultAndOffForBenchmarksAndFixedFrames) {
  struct Case {
    std::vector<std::string> args;
    bool vsync;  // the option as read
    bool paced;  // frames wait for the display
  };
  // The two flags part where the kind of run decides: --bench-frames 600 leaves vsync true, yet
  // its frames do not wait for the display. With --no-vsync both are false whatever the run.
  const std::vector<Case> cases = {
      {{}, true, true},
      {{"--level", "3"}, true, true},
      {{"--fullscreen", "--size", "800x600"}, true, true},
      {{"--level-file", "hill.json", "--watch"}, true, true},
      {{"--no-vsync"}, false, false},
      {{"--level", "3", "--no-vsync"}, false, false},
      {{"--bench-frames", "600"}, true, false},
      {{"--bench-frames", "600", "--no-vsync"}, false, false},
      {{"--level-file", "long.json", "--bench-frames", "600"}, true, false},
      {{"--headless", "--frames", "60"}, true, false},
      {{"--script", "s.txt"}, true, false},
  };
  for (const Case& c : cases) {
    // The joined arguments label a failure, as the rows have no names.
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const CliResult r = parse(c.args);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.options.vsync, c.vsync);
    EXPECT_EQ(pacedByDisplay(r.options), c.paced);
  }
  EXPECT_NE(parse({"--no-vsync=1"}).error.find("takes no value"), std::string::npos);
}

// One refused command line and a fragment its error must contain, either the option's name, the
// bad value or the allowed range.
struct BadLine {
  std::vector<std::string> args;
  std::string mentions;  // the one-line error names this
};

class BadCommandLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadCommandLine, IsRejectedWithAOneLineReason) {
  const CliResult r = parse(GetParam().args);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error.find(GetParam().mentions), std::string::npos) << r.error;
  // The program prints its usage on the lines after the error, so a newline inside the error would
  // blur where one ends and the other starts.
  EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
}

// Range rows sit just outside the limits: 0 and 30 for levels 1 to 29, 4 for bikes 1 to 3. A
// missing value (--level at the end) and an empty one (--bike followed by an empty string) are
// separate cases, and 3x shows that trailing characters spoil a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLine,
    ::testing::Values(
        BadLine{{"--bogus"}, "unknown option '--bogus'"}, BadLine{{"-x"}, "unknown option '-x'"},
        BadLine{{"level1"}, "unexpected argument 'level1'"}, BadLine{{"--level"}, "needs a value"},
        BadLine{{"--level", "0"}, "--level"}, BadLine{{"--level", "30"}, "1 to 29"},
        BadLine{{"--level", "3x"}, "3x"}, BadLine{{"--level", "-1"}, "--level"},
        BadLine{{"--bike", "4"}, "1 to 3"}, BadLine{{"--bike", ""}, "--bike"},
        BadLine{{"--frames", "0"}, "--frames"}, BadLine{{"--frames", "ten"}, "ten"},
        BadLine{{"--bench-frames", "-5"}, "--bench-frames"},
        BadLine{{"--size", "1280"}, "WIDTHxHEIGHT"}, BadLine{{"--size", "10x10"}, "--size"},
        BadLine{{"--size", "x720"}, "--size"}, BadLine{{"--data-dir", ""}, "needs a directory"},
        BadLine{{"--screenshot="}, "needs a file"}, BadLine{{"--headless=1"}, "takes no value"},
        BadLine{{"--watch"}, "needs --level-file"},
        BadLine{{"--level-file", ""}, "needs a level file"},
        BadLine{{"--level-file", "a.json", "--level", "3"}, "does not go with --level"}));

TEST(CommandLine, UsageNamesEveryOption) {
  const std::string usage = usageText();
  // The list is written by hand, so a new option is looked for in the usage only once it is added
  // here.
  for (const char* option :
       {"--help", "--version", "--fullscreen", "--data-dir", "--level", "--bike", "--headless",
        "--frames", "--screenshot", "--dump-store", "--bench-frames", "--size", "--rider",
        "--level-file", "--watch", "--no-vsync"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace rl::app
