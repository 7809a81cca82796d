// The program: reads the command line, opens the store, finds the assets, starts SDL,
// makes the engine's services and runs the outer frame loop around the engine's own frame
// (platform/object.h). Exit status: 0, 1 for a failure at run time (no window, a failed
// script, an unwritable screenshot, progress that could not be saved), 2 for a bad
// command line.
//
// Start-up (Program::run, program.cpp), in this order; each step may end the run:
//   --check-levels   checks the level files and leaves (no store, no SDL)
//   openStore        the store file (a replay: one in memory) and its wrappers, --bike
//   --dump-store     prints the store and leaves
//   assets, config   the asset folder found, config/game.json read
//   ride modes       --autopilot and --replay ride headless and leave (app/ride_modes.h)
//   level source     --level-file: a scratch store and the file; otherwise best rides kept
//   readScript       a scripted run's commands, all read before anything opens
//   startSdl         SDL's events (also headless) and the fonts
//   makeServices     the window, the sound device, the ads, privacy and browser services
//   makeEngine       the engine on them, the input router, the renderer, the script runner
//   loadFirstScene   the game's scenes registered; the level file, --level's level or the
//                    consent scene loaded
//   frames           frame() until it returns false (in a page the browser calls it)
//   finish           the benchmark's summary, --screenshot, the store flushed
//
// The outer frame (Program::frame, program_frame.cpp), once per displayed frame, in order:
//   1. view          the drawing surface's size and safe area to the canvas layout, the
//                    ads and the input (a changed shape places the anchored widgets again)
//   2. script        a scripted run pushes the events this frame's commands make
//   3. events        SDL's events to the input router; closing the window ends the loop
//                    (in a page, a phone turned upright pauses a ride, as a lost focus does)
//   4. held keys     held controls let go under a panel or an ad, pressed afresh after
//   5. clocks        the simulated ads and privacy services advance by the frame's time
//   6. engine frame  engine.runFrame(dt), whose own order platform/object.h gives
//   7. store notice  once, when the store turns out not to be writable
//   8. draw          the renderer draws the frame and presents it (with a window only);
//                    after the first, game controllers are started
//   9. screenshot    one the script asked for, of the frame just drawn
// then the stop conditions (the script's end or failure, Quit, --frames) and the frame
// cap's wait: the rest of 1 / the scene's frame rate, or of nearly one display refresh
// when paced by the display (vsync).
//
// dt is the real time since the last frame's start, at most 0.1 s. Headless and scripted
// runs count every frame as 1/60 s and run them back to back, so they play the same on
// any machine. Headless: no window and no sound device.
#pragma once

#include <string>
#include <vector>

namespace rl::app {

// `args` excludes the program name.
int runProgram(const std::vector<std::string>& args);

}  // namespace rl::app
