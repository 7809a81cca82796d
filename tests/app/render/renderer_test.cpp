// The renderer draws every kind of scene object where it stands, and nothing for
// an object that is hidden. Drawn with SDL's software renderer into memory; set
// RIDGELINE_RENDER_DUMP=DIR to keep the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/render/offscreen.h"
#include "app/render/png.h"
#include "app/view.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/particles.h"
#include "platform/physics/physics.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "props/placement.h"

namespace rl::app {
namespace {

// Builds small scenes in an Engine, draws them offscreen and judges the result by its pixels. The
// usual pattern is to draw a frame, switch one object off, draw again and count the pixels that
// changed around a world point, which WorldView turns into pixel coordinates. The engine runs a
// frame after objects are created and before they are drawn. Between two compared frames the scene
// is mostly left unstepped, so that the change under test is the one difference.
constexpr int kWidth = 640;
constexpr int kHeight = 360;

// Owns the offscreen renderer and the two helpers the tests share. GoogleTest makes a new fixture
// for each test, so nothing the renderer keeps passes from one test to the next, while frames
// within a test share it.
class RendererTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test draws with a renderer
  // that did not start.
  void SetUp() override { ASSERT_TRUE(out_.ok()) << out_.error(); }

  // Draws a frame and returns its pixels (RGBA).
  std::vector<uint8_t> frame(Engine& engine, const std::string& dumpName = "") {
    std::vector<uint8_t> pixels = out_.draw(engine);
    EXPECT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
    // Pictures are kept just for frames that were given a name; the comparison frames with an
    // object hidden pass none and are not written.
    if (const char* dir = std::getenv("RIDGELINE_RENDER_DUMP"); dir && !dumpName.empty()) {
      std::string error;
      writePngFile(std::string(dir) + "/" + dumpName + ".png", kWidth, kHeight, pixels.data(),
                   kWidth * 4, &error);
    }
    return pixels;
  }

  // Pixels that differ between two frames inside a box around a world point.
  static int changedAround(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                           const WorldView& view, Vec2 world, float halfUnits) {
    // World y points up and pixel y down, so the upper left corner of the box takes y + halfUnits
    // and the lower right one y - halfUnits. The loops clamp the box to the frame, which keeps the
    // index within both pixel arrays.
    const Vec2 lo = view.toPixel({world.x - halfUnits, world.y + halfUnits});
    const Vec2 hi = view.toPixel({world.x + halfUnits, world.y - halfUnits});
    int changed = 0;
    for (int y = std::max(0, static_cast<int>(lo.y)); y < std::min(kHeight, static_cast<int>(hi.y));
         ++y) {
      for (int x = std::max(0, static_cast<int>(lo.x));
           x < std::min(kWidth, static_cast<int>(hi.x)); ++x) {
        const size_t i = static_cast<size_t>((y * kWidth + x) * 4);
        // The differences of red, green and blue are added and alpha is ignored. The sum must
        // exceed 30, so a pixel that moves by 10 in each channel does not count. The bytes are
        // promoted to int before the subtraction, so negative differences are handled by abs.
        if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) >
            30)
          ++changed;
      }
    }
    return changed;
  }

  OffscreenRenderer out_{kWidth, kHeight};
};

TEST_F(RendererTest, EveryKindOfPropDrawsWhereItStandsAndNothingWhenHidden) {
  Engine engine;
  CameraRigDef camera;
  // With a half height of 7, the view is 14 units high over 360 pixels, about 25.7 pixels to a
  // unit, and reaches 12.4 units to either side of x = 8. The props from x = 0 to x = 17 therefore
  // fit in one frame.
  camera.position = {8.0f, 3.0f, -10.0f};
  camera.halfHeight = 7.0f;
  placeCameraRig(engine, camera);
  placeGround(engine, GroundDef{"ground", {-20.0f, 0.0f}, {{0, 0}, {60, 0}}});

  // Pairs an object that can be switched off with a world point it covers, which need not be its
  // origin.
  struct Case {
    const char* kind;
    SceneObject* object;
    Vec2 at;
  };
  std::vector<Case> cases;
  CrateDef crate;
  crate.position = {0.0f, 0.5f};
  cases.push_back({"crate", &placeCrate(engine, crate), crate.position});
  ExplosiveDef tnt;
  tnt.position = {3.0f, 1.5f};
  tnt.solid = true;
  cases.push_back({"explosive", &placeExplosive(engine, tnt), tnt.position});
  ChainDef chain;
  chain.start = {5.0f, 4.0f};
  chain.end = {9.0f, 4.0f};
  chain.links = 6;
  PlacedChain links = placeChain(engine, chain);
  // The position is read back from the placed link, because the chain's placement decides where
  // its links lie.
  cases.push_back({"chain link", links.links[2], links.links[2]->position().xy()});
  LoopDef loop;
  loop.centre = {13.0f, 4.0f};
  loop.radius = 2.5f;
  // The point is the bottom of the ring, 4.0 - 2.5 = 1.5, since the centre of a loop is not a
  // place where its track can be seen.
  cases.push_back({"loop", placeLoop(engine, loop).object, {13.0f, 1.5f}});
  ArchDef arch;
  arch.position = {17.0f, 6.0f};
  arch.size = {3.0f, 0.5f};
  cases.push_back({"moving arch", placeMovingArch(engine, arch).object, arch.position});
  SceneObject& wheel = engine.createObject("wheel", "tire", nullptr, {2.0f, 6.0f, 0.0f});
  wheel.add<CircleCollider>(0.6f);
  wheel.add<Visual>("wheel", Color{35, 35, 40, 255}, "bike");
  cases.push_back({"wheel", &wheel, {2.0f, 6.0f}});
  SceneObject& flag = engine.createObject("cloth", "Untagged", nullptr, {8.0f, 7.0f, 0.0f});
  // The outline starts at the object's origin instead of surrounding it, so the point checked is
  // its middle: 8 + 0.75 and 7 + 0.5.
  flag.add<Visual>("flag", Color{20, 20, 20, 255}, "props").outlinePoints = {
      {0, 0}, {1.5f, 0}, {1.5f, 1}, {0, 1}};
  cases.push_back({"flag", &flag, {8.75f, 7.5f}});

  engine.runFrame(0.0f);  // creation and start-up; nothing moves yet
  const Camera* main = engine.mainCamera();
  ASSERT_NE(main, nullptr);
  const WorldView view =
      WorldView::of(kWidth, kHeight, main->object().position().xy(), main->halfHeight);
  const std::vector<uint8_t> all = frame(engine, "props");
  for (const Case& c : cases) {
    // The object is switched back on before the next case, so each frame differs from the full
    // picture by one object. The engine is not stepped in between, so nothing else can have moved.
    c.object->setActive(false);
    const std::vector<uint8_t> without = frame(engine);
    c.object->setActive(true);
    // A box of 0.8 units is about 20 pixels on a side, some 400 in all. Asking for more than 20
    // changed ones leaves room for thin shapes and for edges.
    EXPECT_GT(changedAround(all, without, view, c.at, 0.4f), 20)
        << c.kind << " draws nothing where it stands";
    // Far from it, hiding it changes nothing.
    EXPECT_EQ(changedAround(all, without, view, {c.at.x, c.at.y + 20.0f}, 0.4f), 0) << c.kind;
  }
}

// Objects out of view are passed over before drawing looks at them, by the farthest
// reach of their shapes from their origin: a shape that reaches into the view from an
// origin far outside it is still drawn, whatever makes it reach (an offset, its size,
// its points, its outline); an open ground chain off to the side still lays its earth
// under the view.
TEST_F(RendererTest, ShapesReachingIntoTheViewFromFarOutsideAreDrawn) {
  Engine engine;
  CameraRigDef camera;
  camera.position = {0.0f, 0.0f, -10.0f};
  camera.halfHeight = 5.0f;  // the view: x within 8.9, y within 5 of the centre
  placeCameraRig(engine, camera);
  const Color red{220, 30, 30, 255};
  // Makes a red object with a visual but no shape. Each case below adds its own collider or
  // outline, which is what has to bring it into view.
  const auto object = [&](const char* name, Vec2 at) -> SceneObject& {
    SceneObject& o = engine.createObject(name, "Untagged", nullptr, {at.x, at.y, 0.0f});
    o.add<Visual>("solid", red, "props");
    return o;
  };
  struct Case {
    const char* kind;
    SceneObject* object;
    Vec2 seenAt;  // a world point in view that it covers
  };
  std::vector<Case> cases;
  SceneObject& offsetBox = object("box by its offset", {16.0f, 3.0f});
  // The origin at x = 16 is well outside the view's edge at 8.9, but the offset of -8 puts the box
  // around x = 8.
  offsetBox.add<BoxCollider>(Vec2{1.0f, 1.0f}, Vec2{-8.0f, 0.0f});
  cases.push_back({"box by its offset", &offsetBox, {8.0f, 3.0f}});
  SceneObject& longBox = object("box by its size", {16.0f, 0.0f});
  // Here there is no offset: a width of 18 around x = 16 reaches left to 16 - 9 = 7, inside the
  // view.
  longBox.add<BoxCollider>(Vec2{18.0f, 1.0f});
  cases.push_back({"box by its size", &longBox, {8.0f, 0.0f}});
  SceneObject& circle = object("circle by its offset", {-16.0f, 0.0f});
  circle.add<CircleCollider>(0.6f, Vec2{8.0f, 0.0f});
  cases.push_back({"circle by its offset", &circle, {-8.0f, 0.0f}});
  SceneObject& polygon = object("polygon by its points", {0.0f, 14.0f});
  // The points lie 9 to 11 below an origin at y = 14, so the shape covers y = 3 to 5, just under
  // the top of the view.
  polygon.add<PolygonCollider>(std::vector<Vec2>{{-1, -11}, {1, -11}, {1, -9}, {-1, -9}});
  cases.push_back({"polygon by its points", &polygon, {0.0f, 4.0f}});
  SceneObject& outline = object("outline", {0.0f, -16.0f});
  // This object has no collider at all; its outline alone covers y = -16 + 11 = -5 to -3 and x = 3
  // to 5.
  outline.get<Visual>()->outlinePoints = {{3, 11}, {5, 11}, {5, 13}, {3, 13}};
  cases.push_back({"outline", &outline, {4.0f, -4.0f}});
  SceneObject& chain =
      engine.createObject("ground chain far left", "Untagged", nullptr, {-45.0f, 0.0f, 0.0f});
  // The chain ends at x = -45 + 15 = -30, far left of the view. The point checked, (5, -4), is
  // beyond that end and below the chain's height of -2, where just the earth it lays can be seen.
  chain.add<EdgeCollider>(std::vector<Vec2>{{-15, -2}, {15, -2}});
  chain.add<Visual>("ground", Color{90, 160, 70, 255}, "default");
  cases.push_back({"ground chain far left", &chain, {5.0f, -4.0f}});

  engine.runFrame(0.0f);
  const Camera* main = engine.mainCamera();
  ASSERT_NE(main, nullptr);
  const WorldView view =
      WorldView::of(kWidth, kHeight, main->object().position().xy(), main->halfHeight);
  // 5 × 640 / 360 = 8.89. The positions above were chosen for this width; with a wider view some
  // origins could come into sight and the cases would no longer test their reach.
  ASSERT_NEAR(view.halfWidthUnits(), 8.89f, 0.01f);
  const std::vector<uint8_t> all = frame(engine, "reaching");
  for (const Case& c : cases) {
    c.object->setActive(false);
    const std::vector<uint8_t> without = frame(engine);
    c.object->setActive(true);
    EXPECT_GT(changedAround(all, without, view, c.seenAt, 0.3f), 20)
        << c.kind << " is not drawn where it reaches into the view";
  }
  // What an object draws is looked at again when its components change.
  SceneObject& late = engine.createObject("late", "Untagged", nullptr, {-3.0f, 2.0f, 0.0f});
  late.add<BoxCollider>(Vec2{1.0f, 1.0f});
  engine.runFrame(0.0f);
  // This frame has to be drawn while the object has a collider and no visual. Without it the
  // renderer would first meet the object complete, and a stale record of what it draws could not
  // show.
  const std::vector<uint8_t> bare = frame(engine);
  late.add<Visual>("solid", red, "props");
  engine.runFrame(0.0f);
  EXPECT_GT(changedAround(frame(engine), bare, view, {-3.0f, 2.0f}, 0.3f), 20)
      << "a visual added to an object already drawn is not drawn";
}

TEST_F(RendererTest, SnowIsDrawnInItsOwnLayerOverTheWorld) {
  Engine engine;
  CameraRigDef camera;
  camera.position = {0.0f, 0.0f, -10.0f};
  placeCameraRig(engine, camera);
  SnowDef snow;
  snow.particles.ratePerSecond = 400.0f;
  // Equal limits give all flakes one size, so the small box checked around each one below means
  // the same for all of them.
  snow.particles.sizeMin = snow.particles.sizeMax = 0.3f;
  snow.particles.area = {30.0f, 14.0f};
  SceneObject& flakes = placeSnow(engine, snow);
  // A crate in the "props" layer, behind the snow's layer wherever both are.
  CrateDef crate;
  crate.position = {0.0f, 0.0f};
  crate.size = {20.0f, 12.0f};
  // The crate is made static so that it stays behind the flakes during the second of physics that
  // follows.
  placeCrate(engine, crate).get<RigidBody>()->setType(BodyType::Static);
  // Thirty steps of 1/30 s make one second, enough at a rate of 400 per second for plenty of
  // flakes to be in the air.
  for (int i = 0; i < 30; ++i) engine.runFrame(1.0f / 30.0f);
  const ParticleSystem* system = flakes.get<ParticleSystem>();
  ASSERT_NE(system, nullptr);
  ASSERT_FALSE(system->particles().empty());
  EXPECT_EQ(system->object().get<ParticleRenderer>()->sortingLayerName(), "snow");

  const Camera* main = engine.mainCamera();
  const WorldView view =
      WorldView::of(kWidth, kHeight, main->object().position().xy(), main->halfHeight);
  const std::vector<uint8_t> with = frame(engine, "snow");
  // Hiding the flakes without stepping the engine leaves the particle positions as they were
  // drawn, so the loop below can look each one up in both frames.
  flakes.setActive(false);
  const std::vector<uint8_t> without = frame(engine);
  int seen = 0, inView = 0;
  for (const Particle& p : system->particles()) {
    // The crate covers 10 units to either side and 6 up and down. Staying within 5 and 4 keeps to
    // flakes that have it behind them, clear of its edges.
    if (std::fabs(p.position.x) > 5.0f || std::fabs(p.position.y) > 4.0f)
      continue;  // over the crate
    ++inView;
    if (changedAround(with, without, view, p.position, 0.05f) > 0) ++seen;
  }
  ASSERT_GT(inView, 5);
  // Integer arithmetic: with 6 flakes in view, 48 / 10 is 4, so at least 5 must show. The margin
  // allows for flakes that change no pixel by more than the threshold.
  EXPECT_GT(seen, inView * 8 / 10) << "flakes over the crate are drawn on top of it";
}

TEST_F(RendererTest, WidgetsAreDrawnOnTheLetterboxedCanvasInDrawingOrder) {
  Engine engine;
  SceneObject& canvas = engine.createObject("canvas");
  SceneObject& back = engine.createObject("back", "Untagged", &canvas);
  // The back image is 400 wide around x = 0 and so covers -200 to 200; the front one, 200 wide
  // around x = 100, covers 0 to 200. The point at -150 therefore meets the back alone, and the one
  // at 100 meets both.
  back.add<Image>(Vec2{400, 300}, Color{200, 30, 30, 255}).style = "plain";
  SceneObject& front = engine.createObject("front", "Untagged", &canvas);
  front.setLocalPosition({100, 0, 0});
  front.add<Image>(Vec2{200, 200}, Color{30, 30, 200, 255}).style = "plain";
  engine.runFrame(0.0f);
  const std::vector<uint8_t> px = frame(engine, "widgets");
  const Letterbox box = Letterbox::fit(kWidth, kHeight);
  // Takes a point on the canvas through the letterbox to a pixel. Going through Letterbox matters
  // because the canvas is scaled and centred in the frame, so its units are not pixels.
  auto colourAt = [&](Vec2 canvasPoint) {
    const Vec2 p = box.toPixel(canvasPoint);
    const size_t i =
        static_cast<size_t>((static_cast<int>(p.y) * kWidth + static_cast<int>(p.x)) * 4);
    return Color{px[i], px[i + 1], px[i + 2], px[i + 3]};
  };
  const Color onlyBack = colourAt({-150, 0});
  const Color both = colourAt({100, 0});
  EXPECT_GT(onlyBack.r, 150);
  EXPECT_LT(onlyBack.b, 80);
  EXPECT_GT(both.b, 150) << "the later widget is drawn over the earlier one";
  EXPECT_LT(both.r, 80);
}

// A label fading out (the level's intro) is drawn fainter in step, both texts that
// are kept as pictures and clocks drawn glyph by glyph.
TEST_F(RendererTest, AFadedLabelIsDrawnFainter) {
  for (const char* text : {"First Ride", "00:12:34"}) {
    SCOPED_TRACE(text);
    int brightest[2] = {0, 0};
    // Each pass has an Engine of its own, so one label is in the picture at a time. The renderer
    // is shared by both passes, so anything it keeps from the opaque text must not make the faded
    // one bright.
    for (int faded = 0; faded < 2; ++faded) {
      Engine engine;
      SceneObject& canvas = engine.createObject("canvas");
      Label& label =
          engine.createObject("label", "Untagged", &canvas).add<Label>(text, 120, Vec2{1200, 200});
      label.color = Color{255, 255, 255, static_cast<uint8_t>(faded ? 64 : 255)};
      engine.runFrame(0.0f);
      const std::vector<uint8_t> px = frame(engine);
      // Looks at the red byte alone, which is enough for white text, and keeps the brightest pixel
      // so that the soft edges of the glyphs do not matter.
      for (size_t i = 0; i < px.size(); i += 4)
        brightest[faded] = std::max<int>(brightest[faded], px[i]);
    }
    // The opaque pass tells whether text was drawn at all. Skipping returns from the whole test,
    // so the second text is not tried either.
    if (brightest[0] < 200) GTEST_SKIP() << "no fonts: text is left out";
    // An alpha of 64 out of 255 is about 0.25, so white text should peak near 64 on a dark ground.
    // The bounds of 30 and 120 leave room for blending, yet exclude both full brightness and no
    // text.
    EXPECT_LT(brightest[1], 120) << "a quarter of the alpha shows about a quarter as bright";
    EXPECT_GT(brightest[1], 30);
  }
}

}  // namespace
}  // namespace rl::app
