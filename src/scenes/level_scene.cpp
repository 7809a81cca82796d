/*
 * Turns a checked level into a scene of engine objects. buildLevelSceneFromFile loads the file and
 * either hands the result to buildLevelScene or, when the load fails or a bike template is
 * missing, builds a notice that leads back to the main menu. buildLevelScene runs the place
 * helpers in a fixed order and collects their handles in one LevelScene, which later helpers read:
 * the flag needs the camera, the buttons need the interface, and the signs need the hazards,
 * arches and crates. Changing that order can hand a helper a null handle or an empty list.
 */
#include "scenes/level_scene.h"

#include "bike/bike_controller.h"
#include "bike/control_button.h"
#include "bike/controls_layout.h"
#include "bike/crash_feedback.h"
#include "bike/ride_sounds.h"
#include "level/checker_flag.h"
#include "level/panel_guard.h"
#include "level/ride_hints.h"
#include "level/scene_controller.h"
#include "level/world_prompt.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/physics/physics.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "props/camera_shake.h"
#include "scenes/game_scenes.h"
#include "scenes/ghost_ride.h"
#include "scenes/level_hazards.h"
#include "scenes/level_tells.h"
#include "scenes/replay/ride_recorder.h"

namespace rl {

namespace {

// The flag as drawn: a pole and a cloth at its top. World units.
constexpr float kPoleHeight = 5.0f;
constexpr float kPoleWidth = 0.15f;
constexpr Vec2 kClothSize{1.6f, 1.0f};

// Corners run counter-clockwise from the lower left when x0 < x1 and y0 < y1, in the local space
// of the object that takes the outline.
std::vector<Vec2> rect(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

void placeBackground(Engine& engine, const LevelDef& level) {
  // The sky's lower band, carried along with the camera (its full movement,
  // applied in every step). The camera's clear colour is the top of the sky.
  // Wide and deep enough for the sight's widest view (SpeedSight: 1.3 times the
  // zoom, 10 units ahead, 3 up or down) on any window up to 2.6 times as wide as high.
  const float h = level.camera.halfHeight * 1.3f + 3.0f;
  // With a half height of 10, h is 10 * 1.3 + 3 = 16 and w is 16 * 2.6 + 10 = 51.6, both measured
  // from the centre to one side.
  const float w = h * 2.6f + 10.0f;
  BackgroundLayerDef sky;
  sky.name = "sky";
  // The same start point plus look-ahead that placeCamera uses, so the band is centred on the view
  // from the first frame.
  sky.position = {level.start.position.x + level.camera.lookAhead.x,
                  level.start.position.y + level.camera.lookAhead.y, 20.0f};
  sky.sortingLayer = "sky";
  sky.style = "sky";
  sky.fill = level.background.skyBottom;
  // Reaches far below the centre but only a little above it, so the clear colour shows over the
  // rest. With a half height of 10 (h = 16) the band runs from -24 to +2.
  sky.outline = rect(-w, -h * 1.5f, w, level.camera.halfHeight * 0.2f);
  sky.parallaxScale = 1.0f;
  sky.parallaxReductionFactor = 0.0f;
  // One over the step length, so smoothing times the step is exactly 1 and no part of the camera's
  // movement is left for a later step.
  sky.smoothing = 1.0f / GameTime::kPhysicsStep;
  placeBackgroundLayer(engine, sky);
  for (const BackgroundLayerDef& layer : level.background.layers)
    placeBackgroundLayer(engine, layer);
}

// Starts the camera where the look-ahead would put it for a bike at the start, so the ride does
// not open with the view catching up. The bike must already exist, since the rig is built around
// it.
PlacedCameraRig placeCamera(Engine& engine, const LevelDef& level, SceneObject* bike) {
  CameraRigDef def;
  const Vec2 view = level.start.position + level.camera.lookAhead;
  def.position = {view.x, view.y, -10.0f};
  def.followSpeed = level.camera.followSpeed;
  def.easing = level.camera.easing;
  def.lookAhead = level.camera.lookAhead;
  def.halfHeight = level.camera.halfHeight;
  def.background = level.background.skyTop;
  def.speedSight = true;
  // Bounds are optional. Without them the margins, smoothing and limits keep the defaults of
  // CameraRigDef.
  if (level.camera.bounds) {
    const LevelCameraBounds& b = *level.camera.bounds;
    def.cameraFollow = true;
    def.xMargin = b.margin.x;
    def.yMargin = b.margin.y;
    def.xSmooth = b.smooth.x;
    def.ySmooth = b.smooth.y;
    def.minXAndY = b.min;
    def.maxXAndY = b.max;
  }
  PlacedCameraRig rig = placeCameraRig(engine, def, bike);
  // The bounded camera follows the holder, not the bike: the scene's bike may be
  // replaced at start-up, the holder stays for the whole level.
  if (rig.cameraFollow != nullptr) rig.cameraFollow->player = rig.holder;
  return rig;
}

// Builds the trigger area and, as a child of it, the banner that swings. Reads scene.camera, so
// placeCamera must have filled it first.
void placeFlag(Engine& engine, const LevelDef& level, int levelNumber,
               const LevelSceneAssets& assets, LevelScene& scene) {
  const Vec2 foot = level.finish.position;
  SceneObject& flag =
      engine.createObject("FinishFlag", "Untagged", nullptr, {foot.x, foot.y, 0.0f});
  const Vec2 area = level.finish.triggerSize;
  // Raised by half its height so that the area stands on the foot of the pole: one 6 units high is
  // centred 3 above the foot and covers 0 to 6.
  flag.add<BoxCollider>(area, Vec2{0.0f, area.y * 0.5f}, 0.0f, /*trigger=*/true);
  flag.add<AudioPlayer>(assets.clips.finish);

  // The banner swings about the foot of the pole; the trigger area stays put.
  SceneObject& banner = engine.createObject("FlagBanner", "Untagged", &flag);
  banner.setLocalPosition({});
  SceneObject& pole = engine.createObject("FlagPole", "Untagged", &banner);
  pole.setLocalPosition({});
  pole.add<Visual>("flagpole", Color{235, 235, 235, 255}, "props").outlinePoints =
      rect(-kPoleWidth * 0.5f, 0.0f, kPoleWidth * 0.5f, kPoleHeight);
  SceneObject& cloth = engine.createObject("FlagCloth", "Untagged", &banner);
  cloth.setLocalPosition({});
  // The cloth starts at the pole's right edge and ends level with its top: x from 0.075 to 1.675,
  // y from 4 to 5.
  cloth.add<Visual>("flag", Color{20, 20, 20, 255}, "props").outlinePoints = rect(
      kPoleWidth * 0.5f, kPoleHeight - kClothSize.y, kPoleWidth * 0.5f + kClothSize.x, kPoleHeight);

  Animator& animator = banner.add<Animator>();
  AnimationClip swing;
  swing.name = "swing";
  // A swing that dies away: the angles change sign at each key and shrink from 14 to 9, 5 and 2
  // before coming to rest at 0 after 1.4. The first and last keys match, so the banner ends as it
  // began.
  swing.keys = {{0.0f, {}, 0.0f},   {0.25f, {}, -14.0f}, {0.55f, {}, 9.0f},
                {0.85f, {}, -5.0f}, {1.15f, {}, 2.0f},   {1.4f, {}, 0.0f}};
  // The clip is registered as "touched", though its own name is "swing".
  animator.addClip("touched", swing);

  CheckerFlagScript& script = flag.add<CheckerFlagScript>();
  script.animator = &animator;
  script.cam = scene.camera.follow;
  script.myLevel = levelNumber;
  scene.flag = &flag;
  scene.flagScript = &script;
}

// Needs scene.hud to be built, as the canvas, the layout and the guard all come from it. The
// buttons get no position here; the layout's apply() places them once all four are registered.
void placeButtons(Engine& engine, LevelScene& scene) {
  struct ButtonLayout {
    const char* name;
    const char* style;
    ControlAction action;
  };
  const ButtonLayout layouts[] = {
      {"LeanBackButton", "control-leanback", ControlAction::leanBack},
      {"LeanForwardButton", "control-leanforward", ControlAction::LeanForward},
      {"BrakeButton", "control-brake", ControlAction::Brake},
      {"AccelerateButton", "control-accelerate", ControlAction::Accelerate},
  };
  ControlsLayout& placement = *scene.hud.controls;
  for (size_t i = 0; i < 4; ++i) {
    const ButtonLayout& layout = layouts[i];
    SceneObject& o = engine.createObject(layout.name, "Untagged", scene.hud.canvas);
    Image& image =
        o.add<Image>(Vec2{kControlButtonSize, kControlButtonSize}, Color{255, 255, 255, 170});
    image.style = layout.style;
    ControlButtonScript& button = o.add<ControlButtonScript>();
    button.action = layout.action;
    scene.buttons[i] = &button;
    // Two orders are in play: scene.buttons follows the table above, while the layout is indexed
    // by the value of the action. Reordering the table changes only the first.
    placement.buttons[static_cast<size_t>(layout.action)] = &o;
    scene.hud.guard->controls.push_back(&image);
  }
  // The bottom corners, at the size and hand the store keeps.
  placement.apply();
}

// Builds the props and records those with an id in scene.byId, which the show/hide triggers at the
// end look up. A repeated id would leave the last one built in the map.
void placeProps(Engine& engine, const LevelProps& props, LevelScene& scene) {
  for (const LevelGround& g : props.ground) {
    SceneObject& o = placeGround(engine, g.def);
    // Hidden before the builder returns: no collider until it is shown.
    if (g.hidden) o.setActive(false);
    // Recorded even when hidden, because a show trigger has to find it.
    if (!g.id.empty()) scene.byId[g.id] = &o;
  }
  for (const LevelLoop& l : props.loops) {
    PlacedLoop placed = placeLoop(engine, l.def);
    if (!l.id.empty()) scene.byId[l.id] = placed.object;
  }
  for (const LevelCrate& c : props.crates) {
    SceneObject& o = placeCrate(engine, c.def);
    scene.crates.push_back(&o);
    if (!c.id.empty()) scene.byId[c.id] = &o;
  }
  for (const ChainDef& c : props.chains) placeChain(engine, c);
  for (const LevelArch& a : props.arches) {
    PlacedArch placed = placeMovingArch(engine, a.def);
    // Pushed once per arch in file order; placeTracks in level_tells.cpp pairs scene.arches[i]
    // with props.arches[i] by index.
    scene.arches.push_back(placed.script);
    if (!a.id.empty()) scene.byId[a.id] = placed.object;
    for (const ArchTriggerDef& t : a.triggers) placeArchTrigger(engine, t, placed.script);
  }
  for (const SlowZoneDef& z : props.slowZones) placeSlowZone(engine, z);
  // Explosives after the crates they push; triggers after their targets.
  for (const LevelExplosive& e : props.explosives) {
    SceneObject& o = placeExplosive(engine, e.def);
    if (!e.id.empty()) scene.byId[e.id] = &o;
  }
  for (const LevelShowHide& t : props.showHide) {
    const auto it = scene.byId.find(t.target);
    // An id that is not in the map reaches the trigger as a null target.
    placeShowHideTrigger(engine, t.def, it != scene.byId.end() ? it->second : nullptr);
  }
  if (props.snow) placeSnow(engine, *props.snow);
}

}  // namespace

// All three bike templates must be set, since the first is dereferenced without a check;
// buildLevelSceneFromFile tests them beforehand.
LevelScene buildLevelScene(Engine& engine, const LevelDef& level, int levelNumber,
                           const LevelSceneAssets& assets) {
  LevelScene scene;
  engine.physics().setGravity(level.gravity);

  // The scene's bike: bike 1 with this level's tuning, knowing all three variants.
  const Vec2 start = level.start.position;
  SceneObject& bike =
      engine.instantiate(*assets.bikes[0], {start.x, start.y, 0.0f}, level.start.rotation);
  BikeController* controller = bike.get<BikeController>();
  controller->myBikeNumber = 1;
  controller->bike1 = assets.bikes[0];
  controller->bike2 = assets.bikes[1];
  controller->bike3 = assets.bikes[2];
  // Applied to the new bike after it is instantiated, so the level's values go on top of those
  // from the template.
  applyTuning(*controller, level.tuning);
  scene.bike = &bike;
  scene.bikeController = controller;

  scene.camera = placeCamera(engine, level, &bike);
  placeBackground(engine, level);
  placeProps(engine, level.props, scene);
  placeFlag(engine, level, levelNumber, assets, scene);

  LevelHudOptions hud;
  hud.maximumScore = level.maximumScore;
  hud.maximumLevels = kLevelCount;
  hud.clickSound = assets.clips.click;
  scene.hud = buildLevelHud(engine, hud);
  scene.hud.controller->medalTimes = level.medals;
  if (!level.speedLimits.empty())
    engine.createObject("RiderHints").add<RiderHints>().speedLimits = level.speedLimits;
  for (const LevelPrompt& p : level.prompts) {
    WorldPrompt& prompt =
        engine.createObject("Prompt", "Untagged", nullptr, {p.position.x, p.position.y, 0.0f})
            .add<WorldPrompt>();
    prompt.keysText = p.keys;
    prompt.touchText = p.touch;
  }
  scene.hazards = &engine.createObject("LevelHazards").add<LevelHazards>();
  // Must be filled before placeLevelTells, which puts up its signs from this list.
  scene.hazards->hazards = findLevelHazards(level);
  placeLevelTells(engine, level, scene);
  placeButtons(engine, scene);

  // The ride's feel around the Parts: a crash's dust, shake and thud, the idle and
  // rolling sounds and the landing thump, the level's intro and the hints.
  scene.shake = &scene.camera.cameraObject->add<CameraShake>();
  // Takes the shake by pointer, so the component has to be on the camera first.
  scene.crash = placeCrashFeedback(engine, assets.clips.thud, scene.shake).feedback;
  scene.rideSounds =
      &placeRideSounds(engine, assets.clips.idle, assets.clips.rolling, assets.clips.landing);
  // Gathered from scene.buttons, so this can only come after placeButtons.
  std::array<Widget*, 4> buttonWidgets{};
  for (size_t i = 0; i < 4; ++i) buttonWidgets[i] = scene.buttons[i]->object().get<Widget>();
  scene.hints = &placeRideHints(engine, scene.hud, levelNumber, level.name, buttonWidgets);
  scene.hints->hazards = scene.hazards;
  // Every ride's inputs, and the level's best ride.
  placeRideRecorder(engine).levelHash = level.contentHash;
  // Level and assets are copied into shared objects, because the caller's may be short-lived:
  // buildLevelSceneFromFile's loaded level is gone as soon as it returns, while the scene plays
  // on.
  placeGhostRide(engine, std::make_shared<const LevelDef>(level), levelNumber,
                 std::make_shared<const LevelSceneAssets>(assets),
                 &scene.hud.pauseBackground->object(), scene.hud.canvas);
  return scene;
}

bool buildLevelSceneFromFile(Engine& engine, const std::filesystem::path& file, int levelNumber,
                             const LevelSceneAssets& assets) {
  const LevelLoad load = loadLevelFile(file);
  if (!load.ok()) {
    std::string reason = load.message();
    buildLevelLoadFailure(engine, levelNumber, reason);
    return false;
  }
  // Checked after the file, so when both are bad the file's problems are the ones reported.
  if (assets.bikes[0] == nullptr || assets.bikes[1] == nullptr || assets.bikes[2] == nullptr) {
    buildLevelLoadFailure(engine, levelNumber, "the bike templates are missing");
    return false;
  }
  buildLevelScene(engine, load.level, levelNumber, assets);
  return true;
}

void buildLevelLoadFailure(Engine& engine, int levelNumber, const std::string& reason) {
  engine.log().error("level " + std::to_string(levelNumber) +
                     " cannot be played, back to the main menu:\n" + reason);
  SceneObject& canvas = engine.createObject("LevelCanvas");
  SceneObject& notice = engine.createObject("LoadFailure", "Untagged", &canvas);
  notice.setLocalPosition({});
  Label& label = notice.add<Label>("Level " + std::to_string(levelNumber) + " could not be loaded",
                                   56, Vec2{1400, 120});
  label.interactive = false;
  // The scene change waits for this component's start-up, so it is not requested while the scene
  // is still being built.
  notice.add<ReturnToMainMenu>();
}

void ReturnToMainMenu::onStart() {
  engine().setTimeScale(1.0f);
  engine().loadScene("mainmenu");
}

}  // namespace rl
