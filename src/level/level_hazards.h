// The places on a level's road where a ride can end, by kind and position: what a
// rider must see in time, what the signs before them warn of, and what a fall there
// is put down to. Found once from the level's data when the scene is built (see
// scenes/level_hazards.h) and kept on one object of the level scene.
//
// World units. `reachX` is where the bike meets the hazard; `at` is the point of it
// that must be in view to be seen (the edge of a drop or a pit, the lower front
// corner of a rock, the centre of a prop); `from` .. `to` is its extent along x.
#pragma once

#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace rl {

enum class HazardKind {
  drop,       // a cliff the road falls down and does not climb back from
  overhang,   // a rock (a roof, or the face past a drop) low enough for the rider's head
  pit,        // the road falls down and climbs back: to be jumped
  bridge,     // a pit that a moving platform closes once its trigger is passed
  explosive,  // a charge that throws crates about
  arch,       // a moving platform (not a bridge)
};

// "drop", "overhang", ... as the level check and the tables print them.
std::string_view hazardKindName(HazardKind kind);

struct LevelHazard {
  HazardKind kind = HazardKind::drop;
  Vec2 at;              // the point that must be in view
  float reachX = 0.0f;  // where the bike meets it
  float from = 0.0f;    // extent along x
  float to = 0.0f;
  float top = 0.0f;  // extent along y
  float bottom = 0.0f;
  // A bridge: where its trigger is (the bike passes it to lower the platform).
  float triggerX = 0.0f;
};

// Kept on one object of a level scene; read by the fall tips and the signs.
class LevelHazards : public Component {
 public:
  std::vector<LevelHazard> hazards;  // ordered by reachX
};

}  // namespace rl
