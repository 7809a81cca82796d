// The program: reads the command line, opens the store, the window and the sound
// device, registers the game's scenes and runs the frame loop of DESIGN.md:
//
//   engine.runFrame(real seconds since the last frame, at most 0.1 s), then draw,
//   then present, then wait out the rest of 1 / target frame rate (vsync is off,
//   so this cap is what limits the rate).
//
// Headless: no window and no sound device. Headless and scripted runs count every
// frame as 1/60 s of real time and run frames back to back, so they play the same
// on any machine. Exit status: 0, 1 for a failure at run time (no
// window, a failed script, an unwritable screenshot), 2 for a bad command line.
#pragma once

#include <string>
#include <vector>

namespace rl::app {

// `args` excludes the program name.
int runProgram(const std::vector<std::string>& args);

}  // namespace rl::app
