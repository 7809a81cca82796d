// Level files (assets/levels/levelN.json, format in docs/levels.md): data in, a
// checked LevelDef out. Every field is checked for its kind and range, numbers must
// be finite in single precision, ids must be unique and every reference must name
// an existing id. An error names the file, the field path ("props.crates[3].size")
// and the offending value; a file with errors gives no level.
//
// Units: world units, degrees counter-clockwise, seconds of game time; the nine
// tuning values are in the bike controller's own units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bike/rig.h"
#include "level/rider_hints.h"
#include "platform/color.h"
#include "platform/math.h"
#include "progress/levels.h"
#include "progress/medals.h"
#include "props/placement.h"

namespace rl {

inline constexpr int kLevelFormatVersion = 1;

struct LevelStart {
  Vec2 position;          // the scene bike's origin
  float rotation = 0.0f;  // degrees
};

struct LevelFinish {
  Vec2 position;                  // foot of the flag pole, on the ground
  Vec2 triggerSize{2.0f, 10.0f};  // finish area, standing on `position`
};

// An optional camera that keeps the view inside fixed bounds (CameraFollow).
struct LevelCameraBounds {
  Vec2 min;  // smallest x and y of the view centre
  Vec2 max;  // largest x and y
  Vec2 margin{1.0f, 1.0f};
  Vec2 smooth{8.0f, 8.0f};  // per second
};

struct LevelCamera {
  float followSpeed = 40.0f;   // units per second
  float easing = 6.0f;         // per second
  float halfHeight = 7.0f;     // units from the view centre to its top edge
  Vec2 lookAhead{4.0f, 1.0f};  // units, added to the followed position
  std::optional<LevelCameraBounds> bounds;
};

struct LevelBackground {
  Color skyTop{120, 180, 235, 255};     // the camera's clear colour
  Color skyBottom{200, 225, 245, 255};  // the horizon end of the sky layer
  std::vector<BackgroundLayerDef> layers;
};

struct LevelGround {
  std::string id;  // empty: none
  GroundDef def;
  bool hidden = false;  // out of the world until a show/hide trigger shows it
};

struct LevelLoop {
  std::string id;
  LoopDef def;
};

struct LevelCrate {
  std::string id;
  CrateDef def;
};

struct LevelExplosive {
  std::string id;
  ExplosiveDef def;
};

struct LevelArch {
  std::string id;
  ArchDef def;
  std::vector<ArchTriggerDef> triggers;  // start this arch's motion
};

struct LevelShowHide {
  ShowHideTriggerDef def;
  std::string target;  // id of the shown or hidden object
};

struct LevelProps {
  std::vector<LevelGround> ground;
  std::vector<LevelLoop> loops;
  std::vector<LevelCrate> crates;
  std::vector<LevelExplosive> explosives;
  std::vector<ChainDef> chains;
  std::vector<LevelArch> arches;
  std::vector<SlowZoneDef> slowZones;
  std::vector<LevelShowHide> showHide;
  std::optional<SnowDef> snow;  // none: no snow
};

// A prompt in the world: a short text on a sign at a spot of the road, saying what
// to do there, shown until the level's first finish. `keys` names the keyboard's
// keys (the desktop), `touch` the on-screen buttons (a touch screen).
struct LevelPrompt {
  Vec2 position;  // world units: the sign's foot, on the road
  std::string keys;
  std::string touch;
};

struct LevelDef {
  std::string source;  // the file it came from, for messages
  // FNV-1a (64 bits) of the file's bytes: a replay names the contents it was ridden on.
  uint64_t contentHash = 0;
  int version = kLevelFormatVersion;
  std::string name;
  int chapter = 1;  // chapterOf(the level's number) (progress/levels.h)
  LevelStart start;
  LevelFinish finish;
  Vec2 gravity{0.0f, -9.81f};               // units per second squared
  int maximumScore = 1200;                  // score of a ride of at most 20 whole seconds
  BikeTuning tuning;                        // the scene bike's nine values
  std::optional<MedalTimes> medals;         // none: the level awards no medal
  std::vector<SpeedLimitHint> speedLimits;  // the autopilot's hints ("autopilot" in the file)
  LevelCamera camera;
  LevelBackground background;
  LevelProps props;
  std::vector<LevelPrompt> prompts;  // left to right as given
};

struct LevelLoad {
  LevelDef level;
  std::vector<std::string> errors;  // each "file: field: problem (got value)"
  bool ok() const { return errors.empty(); }
  // The errors, one a line.
  std::string message() const;
};

// The longest shipped level is under 30 KiB; outlines are capped at 2000 points.
// A larger file is refused unread past this.
inline constexpr size_t kMaxLevelBytes = size_t{16} * 1024 * 1024;

// Reads and checks a level file through the capped input reader: a file that is
// missing, not a regular file (a FIFO, a device, a folder) or over kMaxLevelBytes is
// one error naming it and its kind.
LevelLoad loadLevelFile(const std::filesystem::path& file);
// The same from text; `source` names it in messages.
LevelLoad parseLevelFile(const std::string& text, const std::string& source);
// LevelDef::contentHash of a level file's text.
uint64_t levelContentHash(std::string_view text);

// assets/levels/levelN.json under `assetDir`.
std::filesystem::path levelFilePath(const std::filesystem::path& assetDir, int levelNumber);

struct LevelCheckReport {
  int checked = 0;      // files looked at (levels 1 .. kLevelCount)
  int failed = 0;       // missing or with errors
  int bikesFailed = 0;  // bike files (bikes/bike1..3.json) missing or with errors
  std::string text;     // one line per level and bike, then the errors
  bool ok() const { return failed == 0 && bikesFailed == 0 && checked > 0; }
};

// Loads every level file 1 .. kLevelCount under `assetDir` and checks it, also that its
// chapter fits its number. For `ridgeline --check-levels`.
LevelCheckReport checkAllLevels(const std::filesystem::path& assetDir);

}  // namespace rl
