// Scripted input for end-to-end runs (the hidden --script FILE option): plain lines
// that push real SDL events, so a script takes the same path as a person.
//
//   # a comment
//   wait N             run N frames (a whole number, 0 to 10000000)
//   tap NAME           wait for a shown widget (object name or caption), click it
//   touch NAME         the same with a finger
//   finger N NAME      finger N (1-9) down on a shown widget, held
//   lift N             finger N up where it went down
//   expect-held A...   exactly these bike inputs are held: accelerate, brake,
//                      leanback, leanforward, or none
//   hold KEY           key down (SDL key names: Right, Escape, R, Return, ...)
//   release KEY        key up
//   key KEY            key down, and up in the next frame
//   type TEXT          types TEXT (UTF-8, at most 256 bytes) as a keyboard does: per
//                      character its key down (letters, digits and space by their
//                      key), its text and its key up, all in the next frame
//   focus-lost         the window loses the keyboard focus
//   expect-scene NAME  wait for the scene to be loaded
//   expect paused | riding | clock-running | ad | no-ad
//   expect world-settled  wait until the ride server has answered what was sent
//   expect world-ghost    wait for the world record's ghost to be shown; fails once
//                      none is on its way
//   tap-ad-close       click the close box of the full-screen ad
//   mark               remember the bike's position
//   expect still       the bike has not moved since the mark
//   expect-ahead D     the bike is at least D world units right of the mark
//                      (a finite number, 0 to 1000000)
//   screenshot FILE    write this frame as a PNG once it is drawn
//
// A "wait for" gives up after kPatienceFrames; a failed expectation stops the run.
// Numbers are read with their range checked when the script is read, so a bad one
// is an error naming its line; a script with no commands ends at once. Messages
// quote at most a short excerpt of a name or word they refuse.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace rl::app {

class InputRouter;

struct ScriptCommand {
  int line = 0;
  std::string verb;
  std::string argument;
  double number = 0.0;  // the argument of wait (frames) and expect-ahead (world units)
};

// None (with "line N: what") when a line is not understood.
std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, std::string* error);

// A script is a small text file: more than this is refused unread.
constexpr size_t kMaxScriptBytes = size_t{1024} * 1024;

// Reads and parses a script file through the capped input reader, so a directory,
// FIFO or device is refused like any other input file. None with "PATH: why" or
// "PATH: line N: what".
std::optional<std::vector<ScriptCommand>> readScriptFile(const std::string& path,
                                                         std::string* error);

class ScriptRunner {
 public:
  static constexpr int kPatienceFrames = 1200;

  // One verb of the language: what its argument must be, and how it runs.
  struct Verb;
  // Every verb, by name.
  static const std::map<std::string, Verb, std::less<>>& verbs();

  ScriptRunner(std::vector<ScriptCommand> commands, std::string source)
      : commands_(std::move(commands)), source_(std::move(source)) {}

  // Runs before each frame's events are polled: pushes that frame's events.
  void beforeFrame(Engine& engine, const InputRouter& input);
  bool finished() const { return next_ >= commands_.size() && !failed(); }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // A screenshot asked for by the command just run; empty when none. Cleared by
  // the caller once written.
  std::string& screenshotRequest() { return screenshot_; }

 private:
  // Each runs one command for this frame: true when it is done, false to be
  // called again next frame.
  using Run = bool (ScriptRunner::*)(Engine&, const InputRouter&, const ScriptCommand&);
  bool runWait(Engine&, const InputRouter&, const ScriptCommand& c);
  bool runTap(Engine&, const InputRouter&, const ScriptCommand& c);  // tap, touch
  bool runFinger(Engine&, const InputRouter&, const ScriptCommand& c);
  bool runLift(Engine&, const InputRouter&, const ScriptCommand& c);
  bool runExpectHeld(Engine&, const InputRouter&, const ScriptCommand& c);
  bool runKey(Engine&, const InputRouter&, const ScriptCommand& c);  // hold, release, key
  bool runType(Engine&, const InputRouter&, const ScriptCommand& c);
  bool runFocusLost(Engine&, const InputRouter&, const ScriptCommand& c);
  bool runExpectScene(Engine&, const InputRouter&, const ScriptCommand& c);
  bool runExpect(Engine&, const InputRouter&, const ScriptCommand& c);
  bool runTapAdClose(Engine&, const InputRouter&, const ScriptCommand& c);
  bool runMark(Engine&, const InputRouter&, const ScriptCommand& c);
  bool runExpectAhead(Engine&, const InputRouter&, const ScriptCommand& c);
  bool runScreenshot(Engine&, const InputRouter&, const ScriptCommand& c);
  void fail(const ScriptCommand& c, const std::string& why);

  std::vector<ScriptCommand> commands_;
  std::string source_;
  size_t next_ = 0;
  int waited_ = 0;  // frames spent on the current command
  int phase_ = 0;   // step within a command that spans frames
  std::string pendingKeyUp_;
  Vec2 pressPoint_;              // where a tap pressed: window point, or normalised for a touch
  std::map<int, Vec2> fingers_;  // held fingers: normalised points
  std::optional<float> mark_;
  std::string error_;
  std::string screenshot_;
};

}  // namespace rl::app
