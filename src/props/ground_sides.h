// Which side of an open ground line faces play. A line stops the bike on one side
// only (one Box2D shape per edge); both sides are solid only where something can
// meet the line from behind: another surface, a prop or the start below a bridge.
#pragma once

#include <vector>

#include "platform/math.h"
#include "platform/physics/physics.h"

namespace rl {

// The side of an open line that faces up: the side whose normals point up on
// balance. Left for a line drawn left to right, whatever overhangs it makes on
// the way; Right for one drawn right to left.
EdgeSides upperSide(const std::vector<Vec2>& line);

// True when `p` lies behind the line seen from `side`: more than `clearance`
// units from the line, on the far side of its nearest edge (of both edges, when
// the nearest point is the corner they share).
bool liesBehind(Vec2 p, const std::vector<Vec2>& line, EdgeSides side, float clearance);

}  // namespace rl
