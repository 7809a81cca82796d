#include "app/script.h"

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

namespace rl::app {
namespace {

const std::set<std::string>& verbsWithArgument() {
  static const std::set<std::string> verbs = {
      "wait",   "tap",          "touch",      "hold",   "release", "key",        "expect-scene",
      "expect", "expect-ahead", "screenshot", "finger", "lift",    "expect-held"};
  return verbs;
}

// A shown, interactive widget whose object is called `name` or whose caption is it.
const Widget* findWidget(Engine& engine, const std::string& name) {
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
  return engine.ui().hit(w.canvasCentre()) == &w;
}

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

float bikeX(Engine& engine) {
  SceneObject* bike = engine.findWithTag("bikebody");
  return bike ? bike->position().x : 0.0f;
}

}  // namespace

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
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    ScriptCommand c;
    c.line = number;
    if (!(words >> c.verb)) continue;
    std::getline(words >> std::ws, c.argument);
    while (!c.argument.empty() && std::isspace(static_cast<unsigned char>(c.argument.back())))
      c.argument.pop_back();
    const bool needs = verbsWithArgument().count(c.verb) > 0;
    if (!needs && c.verb != "focus-lost" && c.verb != "mark" && c.verb != "tap-ad-close")
      return fail("unknown command '" + c.verb + "'");
    if (needs && c.argument.empty()) return fail("'" + c.verb + "' needs an argument");
    if (c.verb == "wait" || c.verb == "expect-ahead") {
      double v = 0;
#ifdef __EMSCRIPTEN__
      // The web build's C++ library has no floating-point from_chars.
      char* end = nullptr;
      v = std::strtod(c.argument.c_str(), &end);
      const bool bad = std::isspace(static_cast<unsigned char>(c.argument[0])) ||
                       !std::isfinite(v) || end != c.argument.c_str() + c.argument.size();
#else
      auto [p, ec] = std::from_chars(c.argument.data(), c.argument.data() + c.argument.size(), v);
      const bool bad = ec != std::errc() || p != c.argument.data() + c.argument.size();
#endif
      if (bad || v < 0) return fail("'" + c.verb + "' needs a number");
    }
    if ((c.verb == "finger" || c.verb == "lift") &&
        (c.argument[0] < '1' || c.argument[0] > '9' ||
         (c.argument.size() > 1 && c.argument[1] != ' ') ||
         (c.verb == "finger") != (c.argument.size() > 2)))
      return fail("'" + c.verb + "' needs a finger number from 1 to 9" +
                  (c.verb == "finger" ? " and a widget" : ""));
    if (c.verb == "expect-held") {
      std::istringstream names(c.argument);
      for (std::string n; names >> n;) {
        if (n != "none" && n != "accelerate" && n != "brake" && n != "leanback" &&
            n != "leanforward")
          return fail("unknown input '" + n + "'");
      }
    }
    if ((c.verb == "hold" || c.verb == "release" || c.verb == "key") &&
        SDL_GetScancodeFromName(c.argument.c_str()) == SDL_SCANCODE_UNKNOWN)
      return fail("unknown key '" + c.argument + "'");
    static const std::set<std::string> expectations = {"paused", "riding", "clock-running",
                                                       "still",  "ad",     "no-ad"};
    if (c.verb == "expect" && expectations.count(c.argument) == 0)
      return fail("unknown expectation '" + c.argument + "'");
    out.push_back(std::move(c));
  }
  return out;
}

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
  if (!pendingKeyUp_.empty()) {
    SDL_Event e = keyEvent(SDL_GetScancodeFromName(pendingKeyUp_.c_str()), false);
    SDL_PushEvent(&e);
    pendingKeyUp_.clear();
  }
  // Commands that take no frame run back to back; one that needs frames returns.
  while (!failed() && next_ < commands_.size()) {
    const ScriptCommand& c = commands_[next_];
    if (!runOne(engine, input, c)) return;
    ++next_;
    waited_ = 0;
    phase_ = 0;
    // The picture shows the frame after the commands before it, not those after.
    if (c.verb == "screenshot") return;
  }
}

// True when the command is done; false to be called again next frame.
bool ScriptRunner::runOne(Engine& engine, const InputRouter& input, const ScriptCommand& c) {
  const std::string& arg = c.argument;
  if (c.verb == "wait") {
    return waited_++ >= std::stoi(arg);
  }
  if (c.verb == "tap" || c.verb == "touch") {
    if (phase_ == 0) {
      const Widget* w = findWidget(engine, arg);
      if (!w || !reachable(engine, *w)) {
        if (++waited_ > kPatienceFrames)
          fail(c, "no widget '" + arg + "' to " + c.verb + " in scene " + engine.sceneName());
        return false;
      }
      pressPoint_ = c.verb == "tap" ? input.canvasToWindowPoint(w->canvasCentre())
                                    : input.canvasToNormalized(w->canvasCentre());
      SDL_Event e = pointerEvent(c.verb == "touch", true, pressPoint_);
      SDL_PushEvent(&e);
      phase_ = 1;
      return false;
    }
    SDL_Event up = pointerEvent(c.verb == "touch", false, pressPoint_);
    SDL_PushEvent(&up);
    return true;
  }
  if (c.verb == "finger") {
    const int finger = arg[0] - '0';
    const std::string name = arg.substr(2);
    const Widget* w = findWidget(engine, name);
    if (!w || !reachable(engine, *w)) {
      if (++waited_ > kPatienceFrames)
        fail(c, "no widget '" + name + "' to touch in scene " + engine.sceneName());
      return false;
    }
    if (phase_ > 0) return true;
    fingers_[finger] = input.canvasToNormalized(w->canvasCentre());
    SDL_Event e = pointerEvent(true, true, fingers_[finger], finger);
    SDL_PushEvent(&e);
    phase_ = 1;
    return false;
  }
  if (c.verb == "lift") {
    if (phase_ > 0) return true;
    const int finger = arg[0] - '0';
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) {
      fail(c, "finger " + arg + " is not down");
      return false;
    }
    SDL_Event e = pointerEvent(true, false, it->second, finger);
    SDL_PushEvent(&e);
    fingers_.erase(it);
    phase_ = 1;
    return false;
  }
  if (c.verb == "expect-held") {
    std::set<std::string> want;
    std::istringstream names(arg);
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
    if (++waited_ > 30) {
      std::string got;
      for (const std::string& h : held) got += (got.empty() ? "" : " ") + h;
      fail(c, "held: " + (got.empty() ? std::string("none") : got));
    }
    return false;
  }
  if (c.verb == "hold" || c.verb == "release" || c.verb == "key") {
    if (phase_ > 0) return true;
    SDL_Event e = keyEvent(SDL_GetScancodeFromName(arg.c_str()), c.verb != "release");
    SDL_PushEvent(&e);
    if (c.verb == "key") pendingKeyUp_ = arg;
    // A press is routed in the next frame; the command ends after that frame.
    phase_ = 1;
    return c.verb == "release";
  }
  if (c.verb == "focus-lost") {
    if (phase_ > 0) return true;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    phase_ = 1;
    return false;
  }
  if (c.verb == "expect-scene") {
    if (engine.sceneName() == arg) return true;
    if (++waited_ > kPatienceFrames)
      fail(c, "scene '" + arg + "' did not load (the scene is " + engine.sceneName() + ")");
    return false;
  }
  if (c.verb == "expect" && (arg == "ad" || arg == "no-ad")) {
    const SimulatedAdsSdk* ads = input.ads();
    const bool shown = ads && ads->view().interstitialVisible;
    if (shown == (arg == "ad")) return true;
    // An ad that is still loading may take a while to appear.
    if (++waited_ > kPatienceFrames)
      fail(c, arg == "ad" ? "no full-screen ad was shown" : "the full-screen ad is still shown");
    return false;
  }
  if (c.verb == "tap-ad-close") {
    const SimulatedAdsSdk* ads = input.ads();
    if (phase_ == 0 && (!ads || !ads->view().interstitialVisible)) {
      fail(c, "no full-screen ad to close");
      return false;
    }
    if (phase_ == 0) pressPoint_ = input.canvasToWindowPoint(ads->view().closeBox.centre);
    SDL_Event e = pointerEvent(false, phase_ == 0, pressPoint_);
    SDL_PushEvent(&e);
    return phase_++ > 0;
  }
  if (c.verb == "expect" && arg == "still") {
    if (!mark_) {
      fail(c, "no mark to measure from");
      return false;
    }
    const float moved = bikeX(engine) - *mark_;
    if (std::fabs(moved) < 1e-4f) return true;
    fail(c, "the bike moved " + std::to_string(moved) + " units since the mark");
    return false;
  }
  if (c.verb == "expect") {
    const SceneConrtoller* level = engine.findComponent<SceneConrtoller>();
    if (!level) {
      fail(c, "no level is loaded");
      return false;
    }
    bool ok = false;
    if (arg == "paused") ok = level->paused() && engine.time().timeScale == 0.0f;
    if (arg == "riding") ok = input.riding() && engine.time().timeScale > 0.0f;
    if (arg == "clock-running") ok = level->timerIsRunning();
    if (ok) return true;
    // State changes land in the frame after the input; allow a few frames.
    if (++waited_ > 30) fail(c, "expected " + arg);
    return false;
  }
  if (c.verb == "screenshot") {
    screenshot_ = arg;
    return true;
  }
  if (c.verb == "mark") {
    mark_ = bikeX(engine);
    return true;
  }
  if (c.verb == "expect-ahead") {
    if (!mark_) {
      fail(c, "no mark to measure from");
      return false;
    }
    const float ahead = bikeX(engine) - *mark_;
    if (ahead >= std::stof(arg)) return true;
    fail(c, "the bike is only " + std::to_string(ahead) + " units ahead of the mark");
    return false;
  }
  fail(c, "unknown command");
  return false;
}

}  // namespace rl::app
