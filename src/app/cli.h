// The program's command line: parsed into plain options, nothing run here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rl::app {

struct CliOptions {
  bool help = false;
  bool version = false;
  bool fullscreen = false;
  bool headless = false;               // no window, no sound device
  bool dumpStore = false;              // print the store as JSON and exit
  std::optional<std::string> dataDir;  // the store is DATA_DIR/progress.db
  int level = 0;                       // 1 .. kLevelCount; 0: start at the consent screen
  int bike = 0;                        // 1..3; 0: leave the stored choice alone
  long frames = -1;                    // stop after this many frames; < 0: run until closed
  long benchFrames = 0;                // > 0: ride this many frames in a level and print timings
  std::string screenshot;              // PNG of the last drawn frame; empty: none
  int width = 1280;                    // window size in pixels
  int height = 720;
  std::string script;        // scripted input (tests); not in the usage text
  bool traceStore = false;   // print each durable store write (kill test); not in the usage text
  bool autopilot = false;    // ride --level with the autopilot, headless; print the result line
  std::string rider;         // --rider: "autopilot", "throttle" or "sloppy:SEED"; implies a ride
  std::string replay;        // play this replay file back, headless; print the result line
  bool checkLevels = false;  // check every level file, print the summary and exit
  std::string levelFile;     // play this level file (from anywhere); empty: none
  bool watch = false;        // with levelFile: restart the level when the file is saved
  std::string server;        // --server URL: the ride server; empty: the stored one, if any
  std::string joinName;      // --join NAME: take part in the world tables under NAME
  bool leaveWorld = false;   // --leave-world: remove the player from the server, then exit
  bool vsync = true;         // --no-vsync: presents are not held for the display's refresh
};

struct CliResult {
  CliOptions options;
  std::string error;  // one line; empty when the command line is good
  bool ok() const { return error.empty(); }
};

// `args` excludes the program name.
CliResult parseCommandLine(const std::vector<std::string>& args);

// Whether a windowed run's frames wait for the display (vsync, else a timer at its
// refresh rate): by default; not with --no-vsync, nor in runs that take fixed frames
// back to back (headless, scripted) or time frames (--bench-frames).
bool pacedByDisplay(const CliOptions& options);

std::string usageText();
std::string versionText();

}  // namespace rl::app
