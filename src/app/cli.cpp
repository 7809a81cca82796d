/*
 * Turns the argument list into a filled CliOptions or one error text. Two tables map option names
 * to small functions that write straight into the result's options; parseCommandLine walks the
 * arguments from left to right, looks each name up and stops at the first bad one. Combinations
 * are judged by modeConflict only after the whole list is read, so the order of options does not
 * matter to it. An option given twice is set twice and the later value stands. On an error the
 * options keep whatever was set before it.
 */
#include "app/cli.h"

#include <charconv>
#include <functional>
#include <map>

#include "autopilot/ride_run.h"
#include "progress/levels.h"

namespace rl::app {
namespace {

// Whole decimal number in [lo, hi], nothing else in the text.
bool parseNumber(const std::string& text, long lo, long hi, long* out) {
  if (text.empty()) return false;
  long value = 0;
  const char* end = text.data() + text.size();
  // from_chars skips no spaces and takes no plus sign. It stops at the first character that is not
  // a digit, so "12x" leaves ptr short of end and is refused; a number too large for long comes
  // back in ec. A minus sign does parse, and then the range decides. *out is written only on
  // success, so a refused value leaves the caller's field as it was.
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < lo || value > hi) return false;
  *out = value;
  return true;
}

bool parseSize(const std::string& text, int* width, int* height) {
  // Splits at the first 'x', which must be lower case: "1280x720" gives 1280 and 720, while
  // "1280x720x2" leaves "720x2" for the height and fails there. Both halves are checked before
  // either output is written.
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  long w = 0, h = 0;
  if (!parseNumber(text.substr(0, x), 160, 16384, &w) ||
      !parseNumber(text.substr(x + 1), 90, 16384, &h))
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace

namespace {

using Flag = std::function<void()>;
// Each valued option's setter returns an error text for a bad value, "" when good.
using Valued = std::function<std::string(const std::string&)>;

// The options without a value, each setting its field of `o`.
std::map<std::string, Flag> flagOptions(CliOptions& o) {
  // The functions hold a reference to the caller's options, so that object must outlive the
  // returned map.
  return {
      {"--help", [&] { o.help = true; }},
      {"--version", [&] { o.version = true; }},
      {"--fullscreen", [&] { o.fullscreen = true; }},
      {"--headless", [&] { o.headless = true; }},
      {"--dump-store", [&] { o.dumpStore = true; }},
      {"--trace-store", [&] { o.traceStore = true; }},
      {"--autopilot", [&] { o.autopilot = true; }},
      {"--check-levels", [&] { o.checkLevels = true; }},
      {"--watch", [&] { o.watch = true; }},
      {"--no-vsync", [&] { o.vsync = false; }},
      {"--leave-world", [&] { o.leaveWorld = true; }},
  };
}

// The options with a value, each checking it and setting its field of `o`.
std::map<std::string, Valued> valuedOptions(CliOptions& o) {
  // Each error text continues the sentence that parseCommandLine begins: a bad level reads "option
  // '--level' needs a level number from 1 to ...", followed by the value it got. The same lifetime
  // rule holds as for flagOptions.
  return {
      {"--data-dir",
       [&](const std::string& v) -> std::string {
         // An empty value can arrive as "--data-dir=" or as an empty argument of its own.
         if (v.empty()) return "needs a directory";
         o.dataDir = v;
         return "";
       }},
      {"--level",
       [&](const std::string& v) -> std::string {
         long n = 0;
         // modeConflict reads level 0 as no level given, so the lower bound must stay at 1 or
         // above.
         if (!parseNumber(v, 1, kLevelCount, &n))
           return "needs a level number from 1 to " + std::to_string(kLevelCount);
         o.level = static_cast<int>(n);
         return "";
       }},
      {"--bike",
       [&](const std::string& v) -> std::string {
         long n = 0;
         // Bike 0 likewise means none given in modeConflict.
         if (!parseNumber(v, 1, 3, &n)) return "needs a bike number from 1 to 3";
         o.bike = static_cast<int>(n);
         return "";
       }},
      {"--frames",
       [&](const std::string& v) -> std::string {
         // Parsed straight into the field, which a bad value leaves untouched. The upper bound
         // also fits a long of 32 bits.
         if (!parseNumber(v, 1, 1000000000L, &o.frames)) return "needs a frame count of at least 1";
         return "";
       }},
      {"--bench-frames",
       [&](const std::string& v) -> std::string {
         // At least 1, because pacedByDisplay takes 0 to mean that no benchmark was asked for.
         if (!parseNumber(v, 1, 1000000000L, &o.benchFrames))
           return "needs a frame count of at least 1";
         return "";
       }},
      {"--screenshot",
       [&](const std::string& v) -> std::string {
         if (v.empty()) return "needs a file name";
         o.screenshot = v;
         return "";
       }},
      {"--size",
       [&](const std::string& v) -> std::string {
         if (!parseSize(v, &o.width, &o.height))
           return "needs WIDTHxHEIGHT in pixels, such as 1280x720";
         return "";
       }},
      {"--replay",
       [&](const std::string& v) -> std::string {
         if (v.empty()) return "needs a replay file";
         o.replay = v;
         return "";
       }},
      {"--rider",
       [&](const std::string& v) -> std::string {
         // parseRider serves only as a check here; the text itself is what the options keep.
         if (!parseRider(v))
           return "needs autopilot, throttle, sloppy:SEED or sloppy:SEED:FRAMES (SEED 0 to "
                  "4294967295, FRAMES 0 to 60), or sighted:SEED or sighted:SEED:REACTION_MS "
                  "(REACTION_MS 0 to 5000)";
         o.rider = v;
         // A rider implies the autopilot, so the autopilot rules in modeConflict cover both
         // options, and a rider that is not empty tells it which name to put in the message.
         o.autopilot = true;
         return "";
       }},
      {"--level-file",
       [&](const std::string& v) -> std::string {
         if (v.empty()) return "needs a level file";
         o.levelFile = v;
         return "";
       }},
      {"--server",
       [&](const std::string& v) -> std::string {
         if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
           return "needs an address that starts with http:// or https://";
         o.server = v;
         return "";
       }},
      {"--join",
       [&](const std::string& v) -> std::string {
         // An empty name would look to modeConflict as if the option had not been given.
         if (v.empty()) return "needs a display name";
         o.joinName = v;
         return "";
       }},
      {"--script",
       [&](const std::string& v) -> std::string {
         // pacedByDisplay reads an empty script as no script.
         if (v.empty()) return "needs a file name";
         o.script = v;
         return "";
       }},
  };
}

// The options that do not go together; "" when they all do.
std::string modeConflict(const CliOptions& o) {
  // The ride modes: the autopilot needs its level; a replay names its own level and bike.
  if (!o.replay.empty() && o.autopilot) {
    // With both --rider and --autopilot given, the message names --rider.
    return o.rider.empty() ? "options '--replay' and '--autopilot' do not go together"
                           : "options '--replay' and '--rider' do not go together";
  }
  if (!o.replay.empty() && (o.level != 0 || o.bike != 0)) {
    return "option '--replay' takes its level and bike from the file (drop --level and --bike)";
  }
  // Neither option picks a level by default, and this test comes before the one for --level-file:
  // "--level-file F --autopilot" is therefore told that it needs --level N.
  if (o.autopilot && o.level == 0) {
    return o.rider.empty() ? "option '--autopilot' needs --level N"
                           : "option '--rider' needs --level N";
  }
  if (o.leaveWorld && !o.joinName.empty()) {
    return "options '--leave-world' and '--join' do not go together";
  }
  if (o.watch && o.levelFile.empty()) {
    return "option '--watch' needs --level-file PATH";
  }
  // --bike is left out of this test on purpose of the rule: a level file may be combined with it.
  if (!o.levelFile.empty() && (o.level != 0 || o.autopilot || !o.replay.empty())) {
    return "option '--level-file' does not go with --level, --autopilot or --replay";
  }
  return "";
}

}  // namespace

CliResult parseCommandLine(const std::vector<std::string>& args) {
  CliResult result;
  // The tables write through this reference into result.options, so result must stay in place
  // while they are in use.
  CliOptions& o = result.options;
  const std::map<std::string, Flag> flags = flagOptions(o);
  const std::map<std::string, Valued> valued = valuedOptions(o);
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // Only a name that starts with two dashes is split, and only at its first '=': "--join=a=b"
    // gives the name "--join" and the value "a=b". A plain "a=b" stays whole and is reported as an
    // unexpected argument.
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (auto f = flags.find(name); f != flags.end()) {
      // Even an empty value counts: "--headless=" is refused like "--headless=1".
      if (inlineValue) {
        result.error = "option '" + name + "' takes no value";
        return result;
      }
      f->second();
      continue;
    }
    auto v = valued.find(name);
    if (v == valued.end()) {
      // A leading dash decides the wording only: "-h" is an unknown option, "level3" an unexpected
      // argument.
      result.error = name.rfind('-', 0) == 0 ? "unknown option '" + name + "'"
                                             : "unexpected argument '" + name + "'";
      return result;
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, and the index moves past it so the loop
      // does not read it again. In "--level --bike 2" the level's value is "--bike", which fails
      // the number check and is quoted in the error.
      value = args[++i];
    } else {
      result.error = "option '" + name + "' needs a value";
      return result;
    }
    if (std::string why = v->second(value); !why.empty()) {
      result.error = "option '" + name + "' " + why + " (got '" + value + "')";
      return result;
    }
  }
  // An empty text here means success. --help and --version do not end the loop early, so a
  // conflict among the other options is still reported beside them.
  result.error = modeConflict(o);
  return result;
}

bool pacedByDisplay(const CliOptions& o) {
  // One of these is enough to turn pacing off: --no-vsync, a headless run, a benchmark or a
  // script.
  return o.vsync && !o.headless && o.benchFrames == 0 && o.script.empty();
}

std::string usageText() {
  const std::string levels = std::to_string(kLevelCount);
  // The level count comes from kLevelCount, but the other ranges and defaults are typed into the
  // text. A changed limit in valuedOptions, such as bikes 1 to 3 or frame counts, has to be
  // changed here too.
  return "Usage: ridgeline [OPTION]...\n"
         "Ride a motorbike with a jointed rider through " +
         levels +
         " levels.\n"
         "\n"
         "  --help             show this help and exit\n"
         "  --version          print the version and exit\n"
         "  --fullscreen       start fullscreen (F11 or Alt+Enter switches)\n"
         "  --size WxH         window size in pixels (default 1280x720)\n"
         "  --no-vsync         do not wait for the display's refresh between frames (for\n"
         "                     benchmarks; the level's frame rate cap still holds). By\n"
         "                     default a window draws at most one frame per refresh\n"
         "  --data-dir DIR     keep progress in DIR/progress.db\n"
         "                     (default $XDG_DATA_HOME/ridgeline or ~/.local/share/ridgeline)\n"
         "  --level N          start in level N (1-" +
         levels +
         "), skipping the consent screen\n"
         "  --bike B           store bike B (1-3) as the selected bike first\n"
         "  --headless         run without a window or sound device, 60 frames a second\n"
         "                     of game time as fast as possible (progress is kept in the\n"
         "                     same place as in a window: the default or --data-dir)\n"
         "  --frames N         stop after N frames\n"
         "  --screenshot FILE  write the last frame as a PNG image\n"
         "  --bench-frames N   ride N frames in a level (level 1, or --level N, or the file of\n"
         "                     --level-file) holding accelerate, then print frames per\n"
         "                     second, the 99th percentile frame time, triangles per frame,\n"
         "                     the time to the first drawn frame and peak memory; never\n"
         "                     waits for the display\n"
         "  --dump-store       print the store as one JSON object and exit\n"
         "  --autopilot        ride --level N (on --bike B) with the autopilot, headless, one\n"
         "                     physics step a frame; print {\"level\", \"bike\", \"result\",\n"
         "                     \"time\", \"score\", \"steps\"} as one JSON line. A finish is "
         "stored\n"
         "                     as a player's; a new best ride goes to DATA_DIR/replays/\n"
         "  --rider R          ride --level N (on --bike B) as --autopilot does, by rider R:\n"
         "                     autopilot; throttle (holds accelerate, nothing else); or\n"
         "                     sloppy:SEED (the autopilot pressing and releasing each button\n"
         "                     0 to 4 frames late, at random from SEED: 0 to 4294967295);\n"
         "                     sloppy:SEED:FRAMES, 0 to FRAMES (0-60) frames late;\n"
         "                     sighted:SEED[:REACTION_MS] (as sloppy:SEED, seeing only what\n"
         "                     an 844x390 view shows and acting on a hazard REACTION_MS\n"
         "                     (0-5000, default 250) after it first shows)\n"
         "  --replay FILE      play a replay file back the same way, with a store in memory,\n"
         "                     and print the same line with \"replay\": \"exact\" or \"diverged\"\n"
         "  --check-levels     check every level file and every hazard's sight time, print\n"
         "                     a summary; exit 1 on any error\n"
         "  --level-file PATH  play the level file PATH (from anywhere), with the selected\n"
         "                     bike and a store in memory: nothing it does is kept\n"
         "  --watch            with --level-file: saving the file restarts the level on its\n"
         "                     new contents within a second; a file with errors shows them\n"
         "                     on screen and the last good level goes on\n"
         "  --server URL       the ride server for the world tables (docs/server.md); with\n"
         "                     none given or stored, the game makes no network request\n"
         "  --join NAME        say yes to the world tables under the display name NAME\n"
         "                     (as the joining screen does); needs a server\n"
         "  --leave-world      leave the world tables: the server (--server URL, or the one\n"
         "                     joined at) removes your player, rides and places, and this\n"
         "                     store forgets the token; print one line and exit\n"
         "\n"
         "Keys: Right/D accelerate, Left/A brake, Up/W lean back, Down/S lean forward,\n"
         "Escape pause, R replay, Enter next level, F11 fullscreen.\n";
}

std::string versionText() {
#ifdef RIDGELINE_VERSION
  // The macro must expand to something a std::string can append, such as a quoted string; a bare
  // number would not do.
  return std::string("ridgeline ") + RIDGELINE_VERSION + "\n";
#else
  return "ridgeline\n";
#endif
}

}  // namespace rl::app
