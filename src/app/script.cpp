/*
 * Reads a text script, one command per line, and plays it against a running engine as synthetic
 * SDL input mixed with checks of the game's state. A single verb table serves both halves: parsing
 * uses its argument check, and running uses its member function. beforeFrame resumes at the
 * current command and runs on until one returns false, which hands a frame to the engine and has
 * the same command called again next time. waited_ and phase_ carry a command's progress between
 * those calls and are cleared when it completes. A failure stores a message with the script's
 * source and line, and no further command is run.
 */
#include "app/script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "app/input.h"
#include "bike/bike_controller.h"
#include "level/scene_controller.h"
#include "platform/input_file.h"
#include "platform/ui.h"
#include "progress/world_rides.h"
#include "progress/world_tables.h"
#include "scenes/ghost_ride.h"

namespace rl::app {
namespace {

// A shown, interactive widget whose object is called `name` or whose caption is it.
const Widget* findWidget(Engine& engine, const std::string& name) {
  // Null when nothing matches. A widget that is neither a button nor a toggle keeps an empty
  // caption, so it is matched by its object's name.
  const Widget* found = nullptr;
  for (Widget* w : engine.ui().widgets()) {
    if (!w->interactive) continue;
    std::string caption;
    if (auto* b = dynamic_cast<Button*>(w)) caption = b->caption;
    if (auto* t = dynamic_cast<Toggle*>(w)) caption = t->caption;
    if (w->object().name() == name || caption == name) found = w;  // the topmost wins
  }
  return found;
}

// Whether nothing above the widget's centre would take the press instead.
bool reachable(Engine& engine, const Widget& w) {
  // The same centre point is used for the later press, so what is tested here is what the event
  // will hit. Callers treat a covered widget like a missing one and keep waiting for it.
  return engine.ui().hit(w.canvasCentre()) == &w;
}

// Fills both the scancode and the keycode, since a handler may read either. The rest of the event
// is zero: no modifiers and no repeat.
SDL_Event keyEvent(SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  return e;
}

// A left mouse button at a window point, or a finger at a normalised point.
SDL_Event pointerEvent(bool touch, bool down, Vec2 p, SDL_FingerID finger = 1) {
  // The unit of `p` depends on `touch`: SDL gives finger positions as fractions of the window from
  // 0 to 1, but mouse positions as whole window coordinates, so the fraction is cut off there. A
  // "touch" command uses the default finger, which is the same id as "finger 1".
  SDL_Event e{};
  if (touch) {
    e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = p.x;
    e.tfinger.y = p.y;
    e.tfinger.pressure = down ? 1.0f : 0.0f;
  } else {
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(p.x);
    e.button.y = static_cast<Sint32>(p.y);
  }
  return e;
}

// Without a bike the position reads as 0 and is not an error, for the mark as well as for the
// later measurements.
float bikeX(Engine& engine) {
  SceneObject* bike = engine.findWithTag("bikebody");
  return bike ? bike->position().x : 0.0f;
}

// Names and words from the script, as its messages quote them.
std::string shownName(const std::string& text) {
  return "'" + excerpt(text) + "'";
}

// A decimal number, the whole text and nothing else, finite and in [lo, hi]; none
// otherwise ("nan", "inf", "1e39" and twenty nines are all refused here).
std::optional<double> numberIn(const std::string& text, double lo, double hi, bool whole) {
  // strtod skips leading white space and from_chars does not; refusing it first makes both builds
  // agree.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  double v = 0.0;
#ifdef __EMSCRIPTEN__
  // The web build's C++ library has no floating-point from_chars.
  char* end = nullptr;
  v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
#else
  // The end pointer must reach the end of the text, so "12x" is refused although 12 was read.
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
#endif
  // The finite test is needed besides the range: a NaN compares false with both bounds and would
  // pass them.
  if (!std::isfinite(v) || v < lo || v > hi || (whole && v != std::floor(v))) return std::nullopt;
  return v;
}

// Stays well inside an int, which runWait casts the count to.
constexpr double kMostWaitFrames = 10'000'000;  // about 46 hours at 60 frames a second
constexpr double kFarthestAhead = 1'000'000;    // world units

// These are the names runExpectHeld can report as held, plus "none". A name added only here would
// parse but could never be matched.
bool isInputName(const std::string& n) {
  return n == "none" || n == "accelerate" || n == "brake" || n == "leanback" || n == "leanforward";
}

// The finger number of "finger N NAME" and "lift N": a digit 1-9, then a space and
// a widget for finger, nothing for lift.
bool fingerArgument(const std::string& arg, bool withWidget) {
  // Reading arg[0] relies on the parser having refused an empty argument first. "2 Brake" has size
  // 7 and fits finger; "2" has size 1 and fits lift; "12" fits neither, as its second character is
  // not a space.
  return arg[0] >= '1' && arg[0] <= '9' && (arg.size() == 1 || arg[1] == ' ') &&
         withWidget == (arg.size() > 2);
}

// Parse-time checks of an argument: "" when good, else what is wrong. May fill
// c.number.
using Check = std::string (*)(ScriptCommand& c);

// For verbs whose argument can only be judged while running, such as a widget or scene name, and
// for those that take none, where extra words are ignored.
std::string anyArgument(ScriptCommand&) {
  return "";
}
std::string frameCount(ScriptCommand& c) {
  const auto v = numberIn(c.argument, 0, kMostWaitFrames, true);
  if (!v)
    return "'wait' needs a number: whole frames from 0 to 10000000, got " + shownName(c.argument);
  c.number = *v;
  return "";
}
// Fractions are allowed here, unlike in frameCount, but a negative distance is refused.
std::string distance(ScriptCommand& c) {
  const auto v = numberIn(c.argument, 0, kFarthestAhead, false);
  if (!v)
    return "'expect-ahead' needs a number: world units from 0 to 1000000, got " +
           shownName(c.argument);
  c.number = *v;
  return "";
}
std::string fingerAndWidget(ScriptCommand& c) {
  return fingerArgument(c.argument, true)
             ? ""
             : "'finger' needs a finger number from 1 to 9 and a widget";
}
std::string fingerOnly(ScriptCommand& c) {
  return fingerArgument(c.argument, false) ? "" : "'lift' needs a finger number from 1 to 9";
}
// Only checks the words; runExpectHeld splits the argument again to build its set.
std::string inputNames(ScriptCommand& c) {
  std::istringstream names(c.argument);
  for (std::string n; names >> n;) {
    if (!isInputName(n)) return "unknown input " + shownName(n);
  }
  return "";
}
// runKey and beforeFrame turn the name into a scancode again without testing it, and rely on this
// check.
std::string keyName(ScriptCommand& c) {
  return SDL_GetScancodeFromName(c.argument.c_str()) == SDL_SCANCODE_UNKNOWN
             ? "unknown key " + shownName(c.argument)
             : "";
}
std::string typedText(ScriptCommand& c) {
  // runType pushes up to three events per character, all in one call, so this bounds a burst to
  // 768 events.
  constexpr size_t kMaxTypedBytes = 256;
  if (c.argument.size() > kMaxTypedBytes) return "'type' takes at most 256 bytes of text";
  return codePoints(c.argument) > 0 ? "" : "'type' needs text";
}
// Each word here has a branch in runExpect. A word added only here would fall through to the level
// checks there and end as a timeout.
std::string expectation(ScriptCommand& c) {
  static const std::set<std::string> known = {"paused", "riding", "clock-running", "still",
                                              "ad",     "no-ad",  "world-settled", "world-ghost"};
  return known.count(c.argument) ? "" : "unknown expectation " + shownName(c.argument);
}

}  // namespace

// The parser tests needsArgument before it calls check, so a check for a verb that needs an
// argument may index its first character. Several verbs can share one run function, which tells
// them apart by c.verb.
struct ScriptRunner::Verb {
  bool needsArgument;
  Check check;  // of the argument, when the script is read
  Run run;
};

// Built on the first call and then shared by the parser and the runner, so a verb that parses has
// a function to run it.
const std::map<std::string, ScriptRunner::Verb, std::less<>>& ScriptRunner::verbs() {
  static const std::map<std::string, Verb, std::less<>> table = {
      {"wait", {true, frameCount, &ScriptRunner::runWait}},
      {"tap", {true, anyArgument, &ScriptRunner::runTap}},
      {"touch", {true, anyArgument, &ScriptRunner::runTap}},
      {"finger", {true, fingerAndWidget, &ScriptRunner::runFinger}},
      {"lift", {true, fingerOnly, &ScriptRunner::runLift}},
      {"expect-held", {true, inputNames, &ScriptRunner::runExpectHeld}},
      {"hold", {true, keyName, &ScriptRunner::runKey}},
      {"release", {true, keyName, &ScriptRunner::runKey}},
      {"key", {true, keyName, &ScriptRunner::runKey}},
      {"type", {true, typedText, &ScriptRunner::runType}},
      {"focus-lost", {false, anyArgument, &ScriptRunner::runFocusLost}},
      {"expect-scene", {true, anyArgument, &ScriptRunner::runExpectScene}},
      {"expect", {true, expectation, &ScriptRunner::runExpect}},
      {"tap-ad-close", {false, anyArgument, &ScriptRunner::runTapAdClose}},
      {"mark", {false, anyArgument, &ScriptRunner::runMark}},
      {"expect-ahead", {true, distance, &ScriptRunner::runExpectAhead}},
      {"screenshot", {true, anyArgument, &ScriptRunner::runScreenshot}},
  };
  return table;
}

// Stops at the first bad line and returns none of the commands before it, so a script is either
// wholly valid or not run at all. `error` may be null.
std::optional<std::vector<ScriptCommand>> parseScript(const std::string& text, std::string* error) {
  std::vector<ScriptCommand> out;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) -> std::optional<std::vector<ScriptCommand>> {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    // A '#' starts a comment wherever it stands, so no argument can contain one, not even the text
    // of "type".
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    ScriptCommand c;
    c.line = number;
    // Blank and comment-only lines give no command but have been counted, so messages keep the
    // file's own numbering.
    if (!(words >> c.verb)) continue;
    // The argument is the rest of the line, so names may hold spaces: "tap Play Again  # go" gives
    // "Play Again" once the end is trimmed. With nothing after the verb the read fails and the
    // argument stays empty. Trimming also drops the '\r' of a file with Windows line ends.
    std::getline(words >> std::ws, c.argument);
    while (!c.argument.empty() && std::isspace(static_cast<unsigned char>(c.argument.back())))
      c.argument.pop_back();
    const auto verb = ScriptRunner::verbs().find(c.verb);
    if (verb == ScriptRunner::verbs().end()) return fail("unknown command " + shownName(c.verb));
    if (verb->second.needsArgument && c.argument.empty())
      return fail("'" + c.verb + "' needs an argument");
    // Must come before the move below, because the check may store the parsed value in c.number.
    if (const std::string why = verb->second.check(c); !why.empty()) return fail(why);
    out.push_back(std::move(c));
  }
  return out;
}

// Unlike in parseScript, `error` must not be null. A bad command is reported as the path, then the
// line number, then the reason.
std::optional<std::vector<ScriptCommand>> readScriptFile(const std::string& path,
                                                         std::string* error) {
  const InputFile in = readInputFile(path, kMaxScriptBytes);
  if (!in.ok()) {
    *error = in.error;
    return std::nullopt;
  }
  std::string why;
  auto commands = parseScript(in.text, &why);
  if (!commands) *error = path + ": " + why;
  return commands;
}

void ScriptRunner::fail(const ScriptCommand& c, const std::string& why) {
  error_ = source_ + ": line " + std::to_string(c.line) + ": " + why;
}

void ScriptRunner::beforeFrame(Engine& engine, const InputRouter& input) {
  // The "key" command leaves its release to this point, one call later, so the key is down for a
  // whole frame. It is pushed before any command runs, so the release comes ahead of the input of
  // the next command.
  if (!pendingKeyUp_.empty()) {
    SDL_Event e = keyEvent(SDL_GetScancodeFromName(pendingKeyUp_.c_str()), false);
    SDL_PushEvent(&e);
    pendingKeyUp_.clear();
  }
  // Commands that take no frame run back to back; one that needs frames returns.
  while (!failed() && next_ < commands_.size()) {
    const ScriptCommand& c = commands_[next_];
    const auto verb = verbs().find(c.verb);
    if (verb == verbs().end()) {
      fail(c, "unknown command " + shownName(c.verb));
      return;
    }
    // False means either that the command needs another frame or that it has failed; next_ stays
    // on it in both cases.
    if (!(this->*verb->second.run)(engine, input, c)) return;
    // The counters are shared by all commands, so the next one must find them at zero, or it would
    // start in the middle of its phases.
    ++next_;
    waited_ = 0;
    phase_ = 0;
    // The picture shows the frame after the commands before it, not those after.
    if (c.verb == "screenshot") return;
  }
}

// Each of these returns true when the command is done, false to be called again
// next frame.

bool ScriptRunner::runWait(Engine&, const InputRouter&, const ScriptCommand& c) {
  // Compares before counting: "wait 3" returns false at 0, 1 and 2 and true at 3, so three frames
  // pass. "wait 0" passes none.
  return waited_++ >= static_cast<int>(c.number);
}

// The first phase waits up to kPatienceFrames for the widget and presses it; the next call
// releases. The command completes in the call that pushes the release, so the next command starts
// without a frame in between.
bool ScriptRunner::runTap(Engine& engine, const InputRouter& input, const ScriptCommand& c) {
  const bool touch = c.verb == "touch";
  if (phase_ == 0) {
    const Widget* w = findWidget(engine, c.argument);
    if (!w || !reachable(engine, *w)) {
      if (++waited_ > kPatienceFrames)
        fail(c, "no widget " + shownName(c.argument) + " to " + c.verb + " in scene " +
                    engine.sceneName());
      return false;
    }
    // Kept for the release, which must land on the same point even if the press moved or removed
    // the widget.
    pressPoint_ = touch ? input.canvasToNormalized(w->canvasCentre())
                        : input.canvasToWindowPoint(w->canvasCentre());
    SDL_Event e = pointerEvent(touch, true, pressPoint_);
    SDL_PushEvent(&e);
    phase_ = 1;
    return false;
  }
  SDL_Event up = pointerEvent(touch, false, pressPoint_);
  SDL_PushEvent(&up);
  return true;
}

// Presses without releasing, so several fingers can be down at once; each stays down until "lift"
// names it. The digit and the name after the space are cut out by position, as fingerArgument has
// checked the form.
bool ScriptRunner::runFinger(Engine& engine, const InputRouter& input, const ScriptCommand& c) {
  const int finger = c.argument[0] - '0';
  const std::string name = c.argument.substr(2);
  const Widget* w = findWidget(engine, name);
  if (!w || !reachable(engine, *w)) {
    if (++waited_ > kPatienceFrames)
      fail(c, "no widget " + shownName(name) + " to touch in scene " + engine.sceneName());
    return false;
  }
  if (phase_ > 0) return true;
  // runLift needs this point, and finds out from the entry that the finger is down.
  fingers_[finger] = input.canvasToNormalized(w->canvasCentre());
  SDL_Event e = pointerEvent(true, true, fingers_[finger], finger);
  SDL_PushEvent(&e);
  phase_ = 1;
  return false;
}

// Releases at the point where the finger went down. The entry is then erased, so lifting the same
// finger twice fails the script. One frame passes before the command ends.
bool ScriptRunner::runLift(Engine&, const InputRouter&, const ScriptCommand& c) {
  if (phase_ > 0) return true;
  const int finger = c.argument[0] - '0';
  auto it = fingers_.find(finger);
  if (it == fingers_.end()) {
    fail(c, "finger " + c.argument + " is not down");
    return false;
  }
  SDL_Event e = pointerEvent(true, false, it->second, finger);
  SDL_PushEvent(&e);
  fingers_.erase(it);
  phase_ = 1;
  return false;
}

// The match is exact: an input held but not named fails as surely as one named but not held.
// "none" adds nothing to the set, so alone it asks that no input is held.
bool ScriptRunner::runExpectHeld(Engine& engine, const InputRouter&, const ScriptCommand& c) {
  std::set<std::string> want;
  std::istringstream names(c.argument);
  for (std::string n; names >> n;) {
    if (n != "none") want.insert(n);
  }
  SceneObject* bike = engine.findWithTag("bikebody");
  const BikeController* b = bike ? bike->get<BikeController>() : nullptr;
  if (!b) {
    fail(c, "no bike in scene " + engine.sceneName());
    return false;
  }
  std::set<std::string> held;
  if (b->accelerating()) held.insert("accelerate");
  if (b->brakeHeld()) held.insert("brake");
  if (b->leaningBack()) held.insert("leanback");
  if (b->leaningForward()) held.insert("leanforward");
  if (held == want) return true;
  // Input takes effect in a later frame, so a mismatch gets 30 more frames before it counts as a
  // failure.
  if (++waited_ > 30) {
    std::string got;
    for (const std::string& h : held) got += (got.empty() ? "" : " ") + h;
    fail(c, "held: " + (got.empty() ? std::string("none") : got));
  }
  return false;
}

// "hold" leaves the key down until a "release" of the same name. "release" ends in the call that
// pushes it, so several can go into one frame, while "hold" and "key" each take a frame.
bool ScriptRunner::runKey(Engine&, const InputRouter&, const ScriptCommand& c) {
  if (phase_ > 0) return true;
  SDL_Event e = keyEvent(SDL_GetScancodeFromName(c.argument.c_str()), c.verb != "release");
  SDL_PushEvent(&e);
  if (c.verb == "key") pendingKeyUp_ = c.argument;
  // A press is routed in the next frame; the command ends after that frame.
  phase_ = 1;
  return c.verb == "release";
}

namespace {

// The key a person presses for a character: letters, digits and the space bar; none
// for the rest (typed through an input method, they come as text alone).
SDL_Scancode keyOfCharacter(const std::string& character) {
  // The text comes as UTF-8, where a character outside ASCII has more than one byte and so gets no
  // key.
  if (character.size() != 1) return SDL_SCANCODE_UNKNOWN;
  // A capital maps to the same key as its small letter; no shift key is sent, and the case comes
  // through in the text event.
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(character[0])));
  if (c >= 'a' && c <= 'z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a'));
  // SDL's digit scancodes run from 1 to 9 with 0 after them, so 0 cannot be reached by counting
  // from '1'.
  if (c >= '1' && c <= '9') return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
  if (c == '0') return SDL_SCANCODE_0;
  if (c == ' ') return SDL_SCANCODE_SPACE;
  return SDL_SCANCODE_UNKNOWN;
}

}  // namespace

// Sends the whole text in one frame. Each character goes as key down, text, key up, so code that
// listens for keys and code that listens for text both see it.
bool ScriptRunner::runType(Engine&, const InputRouter&, const ScriptCommand& c) {
  if (phase_ > 0) return true;
  const std::string& text = c.argument;
  for (size_t i = 0; i < text.size();) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character. For "é", the bytes C3 A9, `end` moves
    // on from i + 1 to i + 2 and both go into one text event.
    size_t end = i + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) ++end;
    const std::string character = text.substr(i, end - i);
    i = end;
    const SDL_Scancode key = keyOfCharacter(character);
    if (key != SDL_SCANCODE_UNKNOWN) {
      SDL_Event down = keyEvent(key, true);
      SDL_PushEvent(&down);
    }
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    SDL_strlcpy(typed.text.text, character.c_str(), sizeof typed.text.text);
    SDL_PushEvent(&typed);
    if (key != SDL_SCANCODE_UNKNOWN) {
      SDL_Event up = keyEvent(key, false);
      SDL_PushEvent(&up);
    }
  }
  phase_ = 1;
  return false;
}

// The frame spent after the event lets the game react before the next command looks at it.
bool ScriptRunner::runFocusLost(Engine&, const InputRouter&, const ScriptCommand&) {
  if (phase_ > 0) return true;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  phase_ = 1;
  return false;
}

bool ScriptRunner::runExpectScene(Engine& engine, const InputRouter&, const ScriptCommand& c) {
  if (engine.sceneName() == c.argument) return true;
  if (++waited_ > kPatienceFrames)
    fail(c, "scene " + shownName(c.argument) + " did not load (the scene is " + engine.sceneName() +
                ")");
  return false;
}

// Expectations differ in patience: the ad and level states get a limited number of frames, the
// world ones wait on their components, and "still" is decided at once.
bool ScriptRunner::runExpect(Engine& engine, const InputRouter& input, const ScriptCommand& c) {
  const std::string& arg = c.argument;
  if (arg == "ad" || arg == "no-ad") {
    const SimulatedAdsSdk* ads = input.ads();
    // Without an ads SDK nothing counts as shown, so "no-ad" passes at once and "ad" runs out of
    // patience.
    const bool shown = ads && ads->view().interstitialVisible;
    if (shown == (arg == "ad")) return true;
    // An ad that is still loading may take a while to appear.
    if (++waited_ > kPatienceFrames)
      fail(c, arg == "ad" ? "no full-screen ad was shown" : "the full-screen ad is still shown");
    return false;
  }
  if (arg == "world-settled") {
    // Waits for the ride server's answers; each request ends by its own timeout.
    const WorldRides* world = engine.findComponent<WorldRides>();
    if (world == nullptr) {
      fail(c, "no ride server is set");
      return false;
    }
    const WorldTables* tables = engine.findComponent<WorldTables>();
    // No frame limit applies here. The tables are optional: a scene without them waits for the
    // rides alone.
    return world->settled() && (tables == nullptr || tables->settled());
  }
  if (arg == "world-ghost") {
    // Waits for the world record's ghost: asked for, fetched and checked.
    const GhostRide* ghost = engine.findComponent<GhostRide>();
    if (ghost != nullptr && ghost->showsWorldRecord() && ghost->visible()) return true;
    // There is no frame limit here either; the wait ends when the ghost appears or stops being on
    // its way, and the latter fails the script.
    if (ghost == nullptr || !ghost->worldRecordComing())
      fail(c, "no world record ghost is shown or on its way (the log says why)");
    return false;
  }
  if (arg == "still") {
    if (!mark_) {
      fail(c, "no mark to measure from");
      return false;
    }
    const float moved = bikeX(engine) - *mark_;
    // A small tolerance, in world units and in either direction, so float noise does not count as
    // movement.
    if (std::fabs(moved) < 1e-4f) return true;
    fail(c, "the bike moved " + std::to_string(moved) + " units since the mark");
    return false;
  }
  const SceneConrtoller* level = engine.findComponent<SceneConrtoller>();
  if (!level) {
    fail(c, "no level is loaded");
    return false;
  }
  bool ok = false;
  // Needs both signs: the level says it is paused and the engine's time has really stopped.
  // "riding" likewise asks for running time besides the input state.
  if (arg == "paused") ok = level->paused() && engine.time().timeScale == 0.0f;
  if (arg == "riding") ok = input.riding() && engine.time().timeScale > 0.0f;
  if (arg == "clock-running") ok = level->timerIsRunning();
  if (ok) return true;
  // State changes land in the frame after the input; allow a few frames.
  if (++waited_ > 30) fail(c, "expected " + arg);
  return false;
}

// Does not wait for the ad, so a script puts "expect ad" before it. Visibility is tested only
// before the press, since the press itself may close the ad and the release must still be sent.
bool ScriptRunner::runTapAdClose(Engine&, const InputRouter& input, const ScriptCommand& c) {
  const SimulatedAdsSdk* ads = input.ads();
  if (phase_ == 0 && (!ads || !ads->view().interstitialVisible)) {
    fail(c, "no full-screen ad to close");
    return false;
  }
  if (phase_ == 0) pressPoint_ = input.canvasToWindowPoint(ads->view().closeBox.centre);
  SDL_Event e = pointerEvent(false, phase_ == 0, pressPoint_);
  SDL_PushEvent(&e);
  // The first call presses and returns false with phase_ at 1; the second releases and returns
  // true.
  return phase_++ > 0;
}

// Takes no frame. The mark stays until another "mark" replaces it, so several checks can measure
// from one place.
bool ScriptRunner::runMark(Engine& engine, const InputRouter&, const ScriptCommand&) {
  mark_ = bikeX(engine);
  return true;
}

// Decided in a single call, so the script must give the bike its time with "wait" first. With the
// mark at 12 and the bike at 20, "expect-ahead 5" passes, as 8 is at least 5.
bool ScriptRunner::runExpectAhead(Engine& engine, const InputRouter&, const ScriptCommand& c) {
  if (!mark_) {
    fail(c, "no mark to measure from");
    return false;
  }
  const float ahead = bikeX(engine) - *mark_;
  if (ahead >= static_cast<float>(c.number)) return true;
  fail(c, "the bike is only " + std::to_string(ahead) + " units ahead of the mark");
  return false;
}

// Only records the request. beforeFrame stops after this command although it is done, so the frame
// is drawn before later commands can change it.
bool ScriptRunner::runScreenshot(Engine&, const InputRouter&, const ScriptCommand& c) {
  screenshot_ = c.argument;
  return true;
}
}  // namespace rl::app
