// Box2D shapes from free outlines (world units, any winding). Shared by the
// physics files only.
#pragma once

#include <box2d/box2d.h>

#include <vector>

namespace rl::shapes {

// Drops points closer than Box2D's weld distance to their predecessor (and the
// closing point of a loop), so shape construction never meets a degenerate edge.
std::vector<b2Vec2> weld(const std::vector<b2Vec2>& in, bool loop);

// Removes vertices that lie on the line through their neighbours (closed outline).
std::vector<b2Vec2> dropCollinear(std::vector<b2Vec2> pts);

// A piece Box2D accepts: convex, counter-clockwise, 3..8 vertices, real area.
bool usablePiece(const std::vector<b2Vec2>& pts);

// Convex counter-clockwise pieces of a simple polygon of either winding; a
// self-intersecting outline gives the pieces of its convex hull.
std::vector<std::vector<b2Vec2>> convexPieces(const std::vector<b2Vec2>& input);

}  // namespace rl::shapes
