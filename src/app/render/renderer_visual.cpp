// Picks how a visual is drawn from its style, its outline or its colliders'
// shapes, and culls what is out of view.
#include <algorithm>
#include <cmath>

#include "app/render/render_geometry.h"
#include "app/render/renderer.h"
#include "platform/physics/physics.h"
#include "platform/visual.h"

namespace rl::app {

using namespace render;

// Takes one of two routes: a visual with its own outline is drawn once from it and the colliders
// are ignored; otherwise each collider of the object is drawn in turn with the same visual. An
// object with neither an outline nor a collider paints nothing.
void Renderer::drawVisual(const SceneObject& object, const Visual& v, const WorldView& view,
                          double clock) {
  const Pose pose = Pose::of(object);
  // An outline given with the visual replaces the colliders' shapes.
  if (!v.outlinePoints.empty()) {
    drawOutlineVisual(pose, v, view, clock);
    return;
  }
  for (const auto& component : object.components()) {
    const Component* c = component.get();
    // A cast to a type the component does not have gives null, so components that are none of the
    // four collider kinds fall through without drawing.
    if (auto* edge = dynamic_cast<const EdgeCollider*>(c)) {
      drawEdgeVisual(*edge, pose, v, view);
    } else if (auto* poly = dynamic_cast<const PolygonCollider*>(c)) {
      drawPolygonVisual(*poly, pose, v, view);
    } else if (auto* box = dynamic_cast<const BoxCollider*>(c)) {
      drawBoxVisual(*box, object, pose, v, view, clock);
    } else if (auto* circle = dynamic_cast<const CircleCollider*>(c)) {
      drawCircleVisual(*circle, pose, v, view);
    }
  }
}

void Renderer::drawOutlineVisual(const Pose& pose, const Visual& v, const WorldView& view,
                                 double clock) {
  const Style style = styleOf(v.style);
  const std::vector<Vec2> world = toWorld(pose, v.outlinePoints);
  const Bounds b = boundsOf(world);
  // The margin is wider than for collider shapes because some styles paint past their outline; the
  // fuse of drawExplosive, for one, rises 0.32 units above its box.
  if (!inView(b, view, 2.0f)) return;
  if (style == Style::Sky) {
    drawSkyBand(toPixels(view, world), v, view);
  } else if (style == Style::Flag) {
    // Measured in the object's own frame, not from the world bounds `b`, since drawFlag applies
    // the pose itself. World bounds would count the position and rotation twice.
    const Bounds lb = boundsOf(v.outlinePoints);
    drawFlag(pose, {lb.maxX - lb.minX, lb.maxY - lb.minY},
             {(lb.minX + lb.maxX) * 0.5f, (lb.minY + lb.maxY) * 0.5f}, v, view, clock);
  } else if (style == Style::Flagpole) {
    drawFlagpole(pose, v, view);
  } else if (style == Style::Tnt) {
    drawExplosive(pose, {b.maxX - b.minX, b.maxY - b.minY}, {}, v, view, clock);
  } else if (style == Style::RiderHead) {
    float r = 0.0f;
    // The radius is the distance from the object's origin to the farthest outline point: points
    // (0.3, 0.4) and (0.1, 0) give 0.5. The helmet is centred on that origin, not on the middle of
    // the outline.
    for (const Vec2& p : v.outlinePoints) r = std::max(r, p.length());
    drawHelmet(pose, {}, r, v, view);
  } else if (style == Style::Frame) {
    drawFrame(&v, pose, v.outlinePoints, v, view);
  } else if (style == Style::Ground) {
    drawGroundPolygon(&v, pose, v.outlinePoints, v, view);
  } else if (style == Style::Arch) {
    drawPlatform(&v, pose, v.outlinePoints, v, view);
  } else if (style == Style::Ghost) {
    drawGhostPart(&v, pose, v.outlinePoints, v, view);
  } else if (style == Style::GhostEdge) {
    drawGhostEdge(pose, v.outlinePoints, v, view);
  } else if (isSign(style)) {
    // The name after the first five characters is passed as a view into v.style, so it is valid
    // while the visual is. substr throws when the string is shorter than five, so isSign must not
    // accept such a style.
    drawSign(pose, v, view, std::string_view(v.style).substr(5));
  } else if (style == Style::Track) {
    drawTrack(pose, v, view);
  } else if (style == Style::Plate) {
    drawPlate(pose, v, view);
  } else if (style == Style::SlowTint) {
    drawSlowTint(pose, v, view, clock);
  } else if (style == Style::CrateMark) {
    drawCrateMark(pose, v, view);
  } else if (v.sortingLayer == "far" || v.sortingLayer == "background" || v.sortingLayer == "sky") {
    drawBackdropShape(&v, pose, v.outlinePoints, v, view);
  } else {
    drawShape(&v, pose, v.outlinePoints, v.fill, v.outline, view);
  }
}

// A closed loop is filled as ground whatever the style says; the style matters for open chains
// alone. The local points go to drawGroundPolygon, which does its own transform.
void Renderer::drawEdgeVisual(const EdgeCollider& edge, const Pose& pose, const Visual& v,
                              const WorldView& view) {
  const std::vector<Vec2> world = toWorld(pose, edge.points);
  if (edge.closedLoop) {
    drawGroundPolygon(&edge, pose, edge.points, v, view);
  } else if (styleOf(v.style) == Style::Ground) {
    drawGroundChain(&edge, world, v, view);
  } else if (inView(boundsOf(world), view, 1.0f)) {
    paint_.polyline(toPixels(view, world), std::max(2.0f, 0.12f * view.pixelsPerUnit), v.fill);
  }
}

void Renderer::drawPolygonVisual(const PolygonCollider& poly, const Pose& pose, const Visual& v,
                                 const WorldView& view) {
  const Style style = styleOf(v.style);
  const std::vector<Vec2> world = toWorld(pose, poly.points);
  // Culling uses the world outline, while the calls below take the local points: the fill keeps
  // its triangulation by the collider's address and the object-frame shape.
  if (!inView(boundsOf(world), view, 1.0f)) return;
  if (style == Style::Frame) {
    drawFrame(&poly, pose, poly.points, v, view);
  } else if (style == Style::Ground) {
    drawGroundPolygon(&poly, pose, poly.points, v, view);
  } else if (style == Style::Arch) {
    drawPlatform(&poly, pose, poly.points, v, view);
  } else if (v.sortingLayer == "far" || v.sortingLayer == "background") {
    drawBackdropShape(&poly, pose, poly.points, v, view);
  } else {
    drawShape(&poly, pose, poly.points, v.fill, v.outline, view);
  }
}

void Renderer::drawBoxVisual(const BoxCollider& box, const SceneObject& object, const Pose& pose,
                             const Visual& v, const WorldView& view, double clock) {
  const Style style = styleOf(v.style);
  // The corners stay in the object's frame so that a box can be filled like a polygon; the world
  // copy serves the culling and the loop segment.
  const std::vector<Vec2> corners = boxCorners(box.size, box.offset, box.angle);
  const std::vector<Vec2> world = toWorld(pose, corners);
  if (!inView(boundsOf(world), view, 1.0f)) return;
  if (style == Style::Crate) {
    drawCrate(pose, box.size, box.offset, box.angle, v, view);
  } else if (style == Style::Tnt) {
    drawExplosive(pose, box.size, box.offset, v, view, clock);
  } else if (style == Style::Chain) {
    // Odd numbers are seen side on and even ones as rings, so "chain7" and "chain8" alternate. A
    // name without a number gives -1, and -1 % 2 is -1, not 1, so it is a ring.
    drawChainLink(pose, box.size, box.offset, trailingNumber(object.name()) % 2 == 1, v, view);
  } else if (style == Style::Ground) {
    drawLoopSegment(world, pose.origin, v, view);
  } else if (style == Style::Flag) {
    drawFlag(pose, box.size, box.offset, v, view, clock);
  } else if (style == Style::Arch) {
    drawPlatform(&box, pose, corners, v, view);
  } else if (style == Style::Swingarm || style == Style::RiderTorso || style == Style::RiderArm ||
             style == Style::RiderLeg) {
    drawCapsule(pose, box.size, box.offset, box.angle, v.fill, v.outline, view);
  } else if (style == Style::RiderHead) {
    // Half the shorter side, so the round helmet fits inside the box: 0.5 by 0.4 gives a radius of
    // 0.2.
    drawHelmet(pose, box.offset, std::min(box.size.x, box.size.y) * 0.5f, v, view);
  } else {
    drawShape(&box, pose, corners, v.fill, v.outline, view);
  }
}

void Renderer::drawCircleVisual(const CircleCollider& circle, const Pose& pose, const Visual& v,
                                const WorldView& view) {
  const Vec2 centre = pose.apply(circle.offset);
  Bounds b;
  // Two opposite corners of the enclosing square are enough for the bounds, and the object's
  // rotation cannot change them.
  b.add(centre - Vec2{circle.radius, circle.radius});
  b.add(centre + Vec2{circle.radius, circle.radius});
  if (!inView(b, view, 0.5f)) return;
  const Style style = styleOf(v.style);
  if (style == Style::Wheel) {
    drawWheel(pose, circle.offset, circle.radius, v, view);
  } else if (style == Style::RiderHead) {
    drawHelmet(pose, circle.offset, circle.radius, v, view);
  } else {
    const Vec2 px = view.toPixel(centre);
    const float r = circle.radius * view.pixelsPerUnit;
    paint_.circle(px, r, v.outline);
    // The fill is a smaller disc over the outline disc, leaving a border of 0.04 units but at
    // least one pixel. With radius 0.5 at 50 pixels per unit, 25 pixels of outline hold 23 of
    // fill; the outer max stops a tiny circle from getting a negative radius.
    paint_.circle(px, std::max(0.0f, r - std::max(1.0f, 0.04f * view.pixelsPerUnit)), v.fill);
  }
}

}  // namespace rl::app
