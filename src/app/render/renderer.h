// Draws one frame of the engine's state; never changes it. The world is drawn
// through the main camera, filling the window: sky, then every object that has a
// Visual (from its colliders' shapes, or its outline) and every particle system,
// sorted by sorting layer, order in layer and creation. The user interface is
// drawn on top, from the 1920 x 1080 canvas letterboxed into the window, then the
// simulated ads.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/render/painter.h"
#include "app/render/text.h"
#include "app/view.h"
#include "platform/ads_sdk.h"
#include "platform/engine.h"
#include "platform/ref.h"
#include "platform/styles.h"

namespace rl {
class Visual;
class Widget;
class Label;
class Button;
class Toggle;
class TextField;
class Image;
class ParticleSystem;
class Camera;
class EdgeCollider;
class PolygonCollider;
class BoxCollider;
class CircleCollider;
}  // namespace rl

namespace rl::app {

// A rigid placement: object frame to world.
struct Pose {
  Vec2 origin;
  float c = 1.0f, s = 0.0f;  // cos and sin of the rotation
  static Pose of(const SceneObject& object);
  Vec2 apply(Vec2 local) const {
    return {origin.x + c * local.x - s * local.y, origin.y + s * local.x + c * local.y};
  }
  Vec2 rotate(Vec2 v) const { return {c * v.x - s * v.y, s * v.x + c * v.y}; }
};

// Triangles in world units, built once and drawn by the pieces that touch the
// view (the ground's strata, pebbles and tufts).
struct StaticMesh {
  struct Piece {
    float minX, maxX;  // world units
    int firstPoint, pointCount, firstIndex, indexCount;
  };
  std::vector<Vec2> points;  // world units
  std::vector<Color> colors;
  std::vector<int> indices;  // into points, relative to a piece's first point
  std::vector<Piece> pieces;
  void beginPiece(float minX, float maxX);
  int add(Vec2 p, Color c);  // index relative to the current piece
  void triangle(int a, int b, int c);
  void endPiece();
};

class Renderer {
 public:
  Renderer(SDL_Renderer* renderer, TextCache& text);
  ~Renderer();  // before the SDL renderer goes
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Clears and draws the whole frame (not presented). `ads` may be null.
  void draw(const Engine& engine, const AdsView* ads);
  // The canvas mapping for the current output size.
  Letterbox letterbox() const { return Letterbox::fit(width_, height_); }
  int trianglesLastFrame() const { return triangles_; }

 private:
  // The style a widget or a visual names; a name outside platform/styles.h's set is an
  // error on the engine's log, once per name, and drawn plainly.
  Style styleOf(const std::string& name);
  Log* log_ = nullptr;  // this frame's engine's
  std::unordered_set<std::string> unknownStyles_;

  struct GroundDecor;
  struct Drawable {
    int layer;
    int order;
    size_t sequence;
    const SceneObject* object;
    const Visual* visual;  // or
    const ParticleSystem* particles;
  };

  // What an object draws and the shapes that bound it, found once by type: on a long
  // level the casts and name comparisons of every object in every frame cost more
  // than drawing what is on screen. Which component is what is kept while the object
  // (by id) has the same components; the shapes themselves are read every frame.
  struct ObjectParts {
    uint64_t objectId = 0;
    size_t componentCount = 0;
    std::vector<const Visual*> visuals;  // with `particles`, in component order
    std::vector<const ParticleSystem*> particles;
    std::vector<bool> isParticles;  // per drawn component: which list it is next in
    std::vector<const BoxCollider*> boxes;
    std::vector<const CircleCollider*> circles;
    std::vector<const PolygonCollider*> polygons;
    std::vector<const EdgeCollider*> closedEdges;
    std::vector<const Widget*> widgets;
    // Never passed over: open chains (the ground's earth runs on past their ends)
    // and particles (they leave their emitter).
    bool alwaysDrawn = false;
    uint64_t lastUsed = 0;
  };
  const ObjectParts& partsOf(const SceneObject& object);
  // Whether anything the object draws can reach into the view: its shapes' farthest
  // point from its origin, plus the margin the drawing culls with.
  static bool mayBeInView(const SceneObject& object, const ObjectParts& parts,
                          const WorldView& view);

  // This frame's active objects in creation order, with their parts.
  struct Shown {
    const SceneObject* object;
    const ObjectParts* parts;
  };
  std::vector<Shown> shown_;
  void gatherShown(const Engine& engine);

  // World (renderer.cpp): what to draw, in order; objects out of `view` left out.
  std::vector<Drawable> collectDrawables(const WorldView& view);
  float skyCoveredFrom(const std::vector<Drawable>& list, const WorldView& view) const;
  void drawWorld(const Engine& engine, const WorldView& view, Color skyColor);
  // The level's prompt signs (WorldPrompt) over the world, renderer_prompts.cpp.
  void drawPrompts(const Engine& engine, const WorldView& view);
  void drawParticles(const ParticleSystem& system,
                     const WorldView& view);  // renderer_particles.cpp
  // A filled simple polygon in pixels with a colour per point; the triangulation
  // is kept per key while the object-frame outline `local` is unchanged.
  void fillPolygon(const void* key, const std::vector<Vec2>& local, const std::vector<Vec2>& pixels,
                   const std::vector<Color>& colors);

  // Sky (renderer_sky.cpp).
  void drawSkyBase(float coveredFrom);
  void drawSkyDecor(const WorldView& view, double clock);
  // One cloud of puffs around (x, y), `s` pixels its main puff's radius: from a
  // sprite drawn once per cloud and window height, where the renderer can
  // blend premultiplied textures; else puff by puff.
  void drawCloud(int slot, float x, float y, float s);
  // Shapes that look the same from frame to frame (a cloud, a control button),
  // drawn once into a texture of `width` x `height` pixels and copied from it
  // with its top left corner at (left, top) after that. `paint(dx, dy, alpha)`
  // draws them shifted by (dx, dy) pixels and faded to `alpha`; `key` tells
  // them apart (the same key, the same shapes). Kept while drawn and the layout
  // stays; drawn directly where the renderer cannot blend premultiplied
  // textures (the software renderer of headless screenshots). With `alpha`
  // < 255 the sprite is faded as a whole.
  void drawSprite(uint64_t key, int left, int top, int width, int height,
                  const std::function<void(float dx, float dy, uint8_t alpha)>& paint,
                  uint8_t alpha = 255);
  void drawCloudPuffs(float x, float y, float s);
  Color skyAt(float pixelY) const;  // the sky's own gradient at a height
  void drawSkyBand(const std::vector<Vec2>& pixels, const Visual& v, const WorldView& view);
  // The ground's top edge in pixels across the window, from the first opaque
  // ground chain (empty when there is none, or it folds back over itself):
  // nothing behind the ground is filled below it.
  void findGroundLine(const std::vector<Drawable>& list, const WorldView& view);
  // A vertical gradient across the window between rows `top` and `bottom`,
  // left out below the ground line.
  void fillAboveGround(float top, float bottom, Color topColor, Color bottomColor);
  float groundLineLowest() const;  // its lowest pixel row, or the window's height

  // Choosing how a visual is drawn (renderer_visual.cpp).
  void drawVisual(const SceneObject& object, const Visual& visual, const WorldView& view,
                  double clock);
  void drawOutlineVisual(const Pose& pose, const Visual& v, const WorldView& view, double clock);
  void drawEdgeVisual(const EdgeCollider& edge, const Pose& pose, const Visual& v,
                      const WorldView& view);
  void drawPolygonVisual(const PolygonCollider& poly, const Pose& pose, const Visual& v,
                         const WorldView& view);
  void drawBoxVisual(const BoxCollider& box, const SceneObject& object, const Pose& pose,
                     const Visual& v, const WorldView& view, double clock);
  void drawCircleVisual(const CircleCollider& circle, const Pose& pose, const Visual& v,
                        const WorldView& view);

  // Ground (renderer_ground.cpp).
  void drawGroundChain(const void* key, const std::vector<Vec2>& world, const Visual& v,
                       const WorldView& view);
  const GroundDecor& groundDecor(const void* key, const std::vector<Vec2>& world, Color fill);
  void drawGroundPolygon(const void* key, const Pose& pose, const std::vector<Vec2>& local,
                         const Visual& v, const WorldView& view);
  void drawLoopSegment(const std::vector<Vec2>& corners, Vec2 loopCentre, const Visual& v,
                       const WorldView& view);

  // Props and plain shapes (renderer_props.cpp).
  void drawCrate(const Pose& pose, Vec2 size, Vec2 offset, float angle, const Visual& v,
                 const WorldView& view);
  void drawExplosive(const Pose& pose, Vec2 size, Vec2 offset, const Visual& v,
                     const WorldView& view, double clock);
  void drawChainLink(const Pose& pose, Vec2 size, Vec2 offset, bool sideOn, const Visual& v,
                     const WorldView& view);
  void drawFlag(const Pose& pose, Vec2 size, Vec2 offset, const Visual& v, const WorldView& view,
                double clock);
  void drawFlagpole(const Pose& pose, const Visual& v, const WorldView& view);
  void drawPlatform(const void* key, const Pose& pose, const std::vector<Vec2>& local,
                    const Visual& v, const WorldView& view);
  void drawBackdropShape(const void* key, const Pose& pose, const std::vector<Vec2>& local,
                         const Visual& v, const WorldView& view);
  void drawShape(const void* key, const Pose& pose, const std::vector<Vec2>& local, Color fill,
                 Color outline, const WorldView& view);

  // The tells of what a level's devices do (renderer_tells.cpp): a warning sign on a
  // post ("sign-drop", "-overhang", "-pit", "-bridge", "-explosive", "-slow"), a
  // platform's rails and hinge pins, a trigger plate (its fill says whether it is lit),
  // a slow-motion stretch's tint and the hazard stripes on a crate a charge will throw.
  void drawSign(const Pose& pose, const Visual& v, const WorldView& view, std::string_view symbol);
  void drawTrack(const Pose& pose, const Visual& v, const WorldView& view);
  void drawPlate(const Pose& pose, const Visual& v, const WorldView& view);
  void drawSlowTint(const Pose& pose, const Visual& v, const WorldView& view, double clock);
  void drawCrateMark(const Pose& pose, const Visual& v, const WorldView& view);

  // The bike and rider (renderer_bike.cpp).
  void drawWheel(const Pose& pose, Vec2 offset, float radius, const Visual& v,
                 const WorldView& view);
  void drawFrame(const void* key, const Pose& pose, const std::vector<Vec2>& local, const Visual& v,
                 const WorldView& view);
  void drawCapsule(const Pose& pose, Vec2 size, Vec2 offset, float angle, Color fill, Color outline,
                   const WorldView& view);
  void drawHelmet(const Pose& pose, Vec2 centre, float radius, const Visual& v,
                  const WorldView& view);
  // A part of the ghost of the best ride (style "ghost"): a flat fill and one
  // outline strip, few triangles for a whole translucent bike and rider.
  void drawGhostPart(const void* key, const Pose& pose, const std::vector<Vec2>& local,
                     const Visual& v, const WorldView& view);
  // Its edge alone (style "ghost-edge"), drawn over the player's bike where the two meet.
  void drawGhostEdge(const Pose& pose, const std::vector<Vec2>& local, const Visual& v,
                     const WorldView& view);

  // Interface (renderer_ui.cpp).
  void drawUi();
  void drawWidget(const Widget& widget);
  void drawLabel(const Label& label, Style style, float x, float y, float w, float h);
  void drawButton(const Button& button, Style style, float x, float y, float w, float h);
  void drawToggle(const Toggle& toggle, Style style, float x, float y, float w, float h);
  void drawTextField(const TextField& field, float x, float y, float w, float h);
  void drawPauseSwitch(bool on, bool pressed, float x, float y, float w, float h);
  void drawImage(const Image& image, Style style, float x, float y, float w, float h);
  // The images by style (drawImage's cases).
  void drawPanel(Color c, float x, float y, float w, float h);
  void drawLockImage(const Image& image, float x, float y, float w, float h);
  void drawLockedButton(float x, float y, float w, float h);
  void drawMedal(Style style, float x, float y, float w, float h);
  void drawTick(Color color, float x, float y, float w, float h);
  void drawStrip(Color color, float x, float y, float w, float h);
  void drawMarker(Color color, float x, float y, float w, float h);
  void drawPlainBox(Color c, float x, float y, float w, float h);
  void drawControlButton(int action, bool pressed, bool inert, float x, float y, float w, float h);
  void drawMenuBackdrop(Color base);
  void drawBikeIcon(int number, float x, float y, float w, float h, Color tint);
  void drawLock(float x, float y, float w, float h, Color shadeColor);
  void drawAds(const AdsView& ads);
  // Text centred (or aligned) in a pixel box, with a soft shadow (renderer_text.cpp).
  void text(const std::string& s, float sizeCanvas, bool bold, float x, float y, float w, float h,
            Color color, int align = 0, bool shadow = true);

  SDL_Renderer* sdl_;
  TextCache& text_;
  Painter paint_;
  int width_ = 1, height_ = 1;
  Letterbox box_;
  int triangles_ = 0;
  Color skyColor_{120, 180, 235, 255};  // the main camera's colour this frame
  std::vector<Vec2> groundLine_;        // pixels, x rising, spanning the window
  struct Triangulation {
    uint64_t hash = 0;
    std::vector<int> indices;
    uint64_t lastUsed = 0;
  };
  std::unordered_map<const void*, Triangulation> triangulations_;
  // Scenery fixed to a ground chain, built once per chain and colour.
  struct GroundDecor {
    uint64_t hash = 0;
    StaticMesh earth;  // strata and pebbles, drawn over the earth
    StaticMesh tufts;  // grass along the surface, drawn over the surface band
    uint64_t lastUsed = 0;
  };
  std::unordered_map<const void*, GroundDecor> groundDecor_;
  std::unordered_map<const SceneObject*, ObjectParts> objectParts_;
  struct Sprite {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;  // pixels
    uint64_t lastUsed = 0;
  };
  std::unordered_map<uint64_t, Sprite> sprites_;  // by key, for one layout
  int spriteLayout_ = -1;                         // the layout version they were made for
  bool spritesWork_ = true;                       // false once the renderer cannot
  void dropSprites();
  std::vector<Vec2> meshPixels_;          // scratch for drawing a static mesh
  std::vector<TextCache::Glyph> glyphs_;  // scratch for laying out a text
  void drawStaticMesh(const StaticMesh& mesh, const WorldView& view, float left, float right);
  uint64_t frame_ = 0;
};

}  // namespace rl::app
