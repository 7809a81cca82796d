// The level reader: a checked JSON document in, a LevelDef out, every problem
// reported with its field path. Shared by the level file's reading files only.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scenes/game_scenes.h"
#include "scenes/level_file.h"
#include "scenes/level_json.h"

namespace rl::levelfile {

// Ids of objects that others refer to, with where each was declared.
struct IdTable {
  std::map<std::string, std::string> declared;  // id -> field path
  bool add(Fields& f, std::string& out);
};

// A polygon's signed area (counter-clockwise positive).
float polygonArea(const std::vector<Vec2>& p);

// Decides, for each open ground line the file leaves undecided, whether both of
// its sides matter: something of the level (another surface, a loop, a prop, the
// start or the flag) lies behind its upper side.
void chooseGroundSides(LevelDef& level);

void readTriggerBox(Fields& f, TriggerBoxDef& box, const std::string& name, size_t index);

class LevelReader {
 public:
  LevelReader(const std::string& source, std::vector<std::string>& errors)
      : source_(source), errors_(errors) {}

  void read(const json& root, LevelDef& level);

 private:
  void readCameraSection(const json& value, LevelCamera& camera);

  void readBackground(const json& value, LevelBackground& background);

  void readProps(const json& value, LevelProps& props);
  void readGround(Fields& g, size_t i, LevelProps& props);
  void readLoop(Fields& l, size_t i, LevelProps& props);
  void readCrate(Fields& c, size_t i, LevelProps& props);
  void readExplosive(Fields& e, size_t i, LevelProps& props);
  void readChain(Fields& c, size_t i, LevelProps& props);
  void readArch(Fields& a, size_t i, LevelProps& props);
  void readSlowZone(Fields& z, size_t i, LevelProps& props);
  void readShowHide(Fields& s, size_t i, LevelProps& props);
  void readSnow(const json& value, LevelProps& props);

  // Every show/hide target names an id; a hidden prop must be shown by one.
  void checkReferences(const LevelDef& level);

  const std::string& source_;
  std::vector<std::string>& errors_;
  IdTable ids_;
  std::vector<std::string> targetPaths_;  // per show/hide trigger; empty when bad
  std::vector<std::pair<std::string, std::string>> hidden_;  // id and field path of hidden props
};

}  // namespace rl::levelfile
