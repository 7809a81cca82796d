#include "autopilot/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "bike/bike_controller.h"
#include "bike/check_for_ground.h"
#include "level/checker_flag.h"
#include "level/level_hazards.h"
#include "level/rider_hints.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"

namespace rl {

namespace {

float wrapDegrees(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a < -180.0f) a += 360.0f;
  return a;
}

bool rideableTag(std::string_view tag) {
  return tag == "ground" || tag == "loop" || tag == "box" || tag == "chain" ||
         tag == "archplatform";
}

// Surfaces a wheel can stand on: by the tag of the collider's object or its body's.
bool rideable(const Collider& c) {
  if (rideableTag(c.object().tag())) return true;
  const RigidBody* body = c.attachedBody();
  return body != nullptr && rideableTag(body->object().tag());
}

bool isLoop(const Collider& c) {
  const RigidBody* body = c.attachedBody();
  return c.object().tag() == "loop" || (body != nullptr && body->object().tag() == "loop");
}

// Steepest surface to land on: a normal at most 60 degrees from straight up.
constexpr float kLandableNormal = 0.5f;

// Degrees of a surface from its normal: 0 flat, positive rising to the right.
float slopeOfNormal(Vec2 n) {
  return std::atan2(-n.x, n.y) * kRadToDeg;
}

}  // namespace

// The bike's two wheels: the driven one and the other part tagged "tire". The walk
// over the bike's parts is done again only when the scene has changed (parts,
// tags, bodies and components come and go only so) or the bike or its driven wheel
// is another; the radii are read each time.
void Autopilot::findWheels(const BikeController& bike, Wheel* back, Wheel* front) {
  const RigidBody* driven = bike.backTireBody();
  const uint64_t now = engine().sceneChanges();
  WheelParts& w = wheelParts_;
  if (w.bike != &bike || w.at != now || w.driven != driven) {
    w = WheelParts{};
    w.bike = &bike;
    w.at = now;
    w.driven = driven;
    std::vector<const SceneObject*> parts{&bike.object()};
    for (size_t i = 0; i < parts.size(); ++i) {
      for (const SceneObject* child : parts[i]->children()) parts.push_back(child);
      const SceneObject* o = parts[i];
      if (o->tag() != "tire" || o->body() == nullptr) continue;
      const auto* circle = o->get<CircleCollider>();
      if (o->body() == driven) {
        if (circle) w.backCircle = circle;
      } else if (w.front == nullptr) {
        w.front = o->body();
        w.frontCircle = circle;
      }
    }
  }
  back->body = driven;
  if (w.backCircle) back->radius = w.backCircle->radius;
  front->body = w.front;
  if (w.frontCircle) front->radius = w.frontCircle->radius;
}

namespace {

// Whether the hole in the road ahead of `from` (a point on the road) closes again
// within `t.pitReach` of its near edge, no more than `t.pitDepth` below `from`: a
// pit to fly over, not a drop to brake for. The hole is looked for up to `scan`
// ahead; rays every half unit.
template <typename Accept>
bool pitToJump(const Physics& physics, Vec2 from, float dir, float scan, const AutopilotTuning& t,
               const Accept& accept) {
  constexpr float kStep = 0.5f;
  constexpr float kAbove = 2.0f;  // the rays start this far above the road (a gentle rise)
  std::optional<float> edge;
  for (float dx = kStep; dx <= scan + t.pitReach; dx += kStep) {
    const Vec2 top{from.x + dir * dx, from.y + kAbove};
    if (physics.raycast(top, top + Vec2{0.0f, -(kAbove + t.pitDepth)}, accept)) {
      if (edge) return true;
    } else if (!edge) {
      edge = dx;
    } else if (dx - *edge > t.pitReach) {
      return false;
    }
  }
  return false;
}

}  // namespace

// What the view shows this frame, and which hazards it has shown for the first time.
void Autopilot::look() {
  view_ = sampleSight(engine());
  if (!hazardsLooked_) {
    hazards_ = engine().findComponent<LevelHazards>();
    hazardsLooked_ = true;
    if (hazards_) hazardSeen_.assign(hazards_->hazards.size(), std::nullopt);
  }
  if (!view_) return;
  const double clock = engine().time().clock;
  if (hazards_) {
    for (size_t i = 0; i < hazardSeen_.size() && i < hazards_->hazards.size(); ++i) {
      if (!hazardSeen_[i] && inView(*view_, sightPoint(hazards_->hazards[i])))
        hazardSeen_[i] = clock;
    }
  }
  if (hints_) {
    limitSeen_.resize(hints_->speedLimits.size());
    for (size_t i = 0; i < limitSeen_.size(); ++i) {
      const float end = hints_->speedLimits[i].to;
      if (!limitSeen_[i] && end >= view_->viewMin.x && end <= view_->viewMax.x)
        limitSeen_[i] = clock;
    }
  }
}

// Whether a hazard met between fromX and toX has been in view for the reaction time;
// true also where the level has no hazard there (nothing to have seen).
bool Autopilot::seen(float fromX, float toX) const {
  if (!sighted || hazards_ == nullptr) return true;
  const double clock = engine().time().clock;
  bool any = false;
  for (size_t i = 0; i < hazards_->hazards.size() && i < hazardSeen_.size(); ++i) {
    const float x = hazards_->hazards[i].reachX;
    if (x < fromX || x > toX) continue;
    any = true;
    if (hazardSeen_[i] && clock - *hazardSeen_[i] >= sighted->reactionSeconds) return true;
  }
  return !any;
}

void Autopilot::onFrame() {
  if (!hintsLooked_) {
    hints_ = engine().findComponent<RiderHints>();
    hintsLooked_ = true;
  }
  if (sighted) look();
  Reading r;
  InputMask mask = decide(r);
  if (sloppy) mask = thumb_.late(mask, *sloppy);
  r.mask = mask;
  reading_ = r;
  if (done_ && mask == 0) {
    fingers_.liftAll(engine());
    return;
  }
  fingers_.hold(engine(), mask);
}

void Autopilot::onDestroy() {
  fingers_.liftAll(engine());
}

InputMask SloppyThumb::late(InputMask wanted, const Sloppiness& how) {
  if (random_ == 0) random_ = how.seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E5ull;
  const auto next = [this] {  // xorshift64*: the same on every platform
    random_ ^= random_ >> 12;
    random_ ^= random_ << 25;
    random_ ^= random_ >> 27;
    return (random_ * 0x2545F4914F6CDD1Dull) >> 33;
  };
  const auto span = static_cast<uint64_t>(std::max(0, how.maxDelayFrames) + 1);
  for (int i = 0; i < 4; ++i) {
    const auto bit = static_cast<InputMask>(1 << i);
    const bool want = (wanted & bit) != 0;
    if (want != aim_[i]) {
      aim_[i] = want;
      wait_[i] = static_cast<int>(next() % span);
    }
    if (((held_ & bit) != 0) == aim_[i]) continue;
    if (wait_[i] > 0) {
      --wait_[i];
    } else {
      held_ = static_cast<InputMask>(aim_[i] ? (held_ | bit) : (held_ & ~bit));
    }
  }
  return held_;
}

void ThrottleRider::onFrame() {
  BikeController* bike = bike_.get(engine());
  if (bike != nullptr && bike->crashed()) {
    fingers_.liftAll(engine());
    return;
  }
  fingers_.hold(engine(), kAccelerateBit);
}

void ThrottleRider::onDestroy() {
  fingers_.liftAll(engine());
}

// The flag is looked up once; again only when it is gone, and then at most once
// a second of game time, so no frame searches the scene.
const CheckerFlagScript* Autopilot::finishFlag() {
  const double clock = engine().time().clock;
  if (!flag_.alive() && clock >= nextFlagSearch_) {
    flag_ = engine().findComponent<CheckerFlagScript>();
    nextFlagSearch_ = clock + 1.0;
  }
  const CheckerFlagScript* flag = flag_.get();
  return flag != nullptr && flag->object().activeInHierarchy() ? flag : nullptr;
}

InputMask Autopilot::decide(Reading& r) {
  BikeController* bike = bike_.get(engine());
  if (bike == nullptr || bike->bikeBody == nullptr || !bike->started()) return 0;
  if (bike->crashed()) {
    done_ = true;
    return 0;
  }
  if (const CheckerFlagScript* flag = finishFlag();
      flag != nullptr && flag->animator != nullptr && flag->animator->getBool("touched")) {
    done_ = true;  // over the line: stop the bike as a rider would
    return kBrakeBit;
  }
  Wheel back, front;
  findWheels(*bike, &back, &front);
  const std::optional<RaycastHit> underBack = readBike(*bike, back, front, r);
  if (!r.grounded) return inTheAir(back, front, r);
  const InputMask mask = leanOnTheGround(r);
  return heedSpeedLimits(r, brakeForADrop(r, underBack, mask));
}

// The bike's pose and the surface under each wheel along the bike's own down: the
// slope it rides on, whether it is on the ground or on a loop, and how fast the
// surface turns under it. Returns the surface under the back wheel, if in reach.
std::optional<RaycastHit> Autopilot::readBike(const BikeController& bike, const Wheel& back,
                                              const Wheel& front, Reading& r) {
  const Physics& physics = engine().physics();
  const RigidBody& body = *bike.bikeBody;
  r.valid = true;
  r.position = body.position();
  r.velocity = body.linearVelocity();
  r.angle = wrapDegrees(body.rotation());
  r.spin = body.angularVelocity();
  const float a = r.angle * kDegToRad;
  const Vec2 down{std::sin(a), -std::cos(a)};  // the bike's own down
  const auto accept = [](const Collider& c) { return rideable(c); };

  std::optional<RaycastHit> hits[2];
  const Wheel* wheels[2] = {&back, &front};
  bool wheelDown = false;
  for (int i = 0; i < 2; ++i) {
    if (wheels[i]->body == nullptr) continue;
    const Vec2 c = wheels[i]->body->position();
    hits[i] = physics.raycast(c, c + down * (wheels[i]->radius + 1.2f), accept);
    if (hits[i]) {
      if ((hits[i]->point - c).length() < wheels[i]->radius + 0.15f) wheelDown = true;
      if (isLoop(*hits[i]->collider)) r.onLoop = true;
    }
  }
  if (hits[0] && hits[1]) {
    const Vec2 d = hits[1]->point - hits[0]->point;
    r.slope = std::atan2(d.y, d.x) * kRadToDeg;
  } else if (hits[0] || hits[1]) {
    r.slope = slopeOfNormal((hits[0] ? hits[0] : hits[1])->normal);
  }
  const bool sensor = bike.groundChecker != nullptr && bike.groundChecker->isOnGroundCheck();
  r.grounded = sensor || wheelDown;

  // How fast the surface turns under the bike: on a loop the bike must turn as fast
  // to stay along it, so the lean rule is given this as its feed-forward.
  const double clock = engine().time().clock;
  if (r.grounded && r.slope && lastSlope_ && clock > lastClock_) {
    const float rate = wrapDegrees(*r.slope - *lastSlope_) / static_cast<float>(clock - lastClock_);
    slopeRate_ = 0.5f * slopeRate_ + 0.5f * std::clamp(rate, -400.0f, 400.0f);
  } else if (!r.grounded || !r.slope) {
    slopeRate_ = 0.0f;
  }
  if (clock > lastClock_ || !r.slope) {
    lastSlope_ = r.grounded ? r.slope : std::nullopt;
    lastClock_ = clock;
  }
  r.slopeRate = slopeRate_;
  return hits[0];
}

// On the ground: the throttle on unless a wheelie grows too steep, and the bike's
// angle kept near the slope under its wheels by leaning.
InputMask Autopilot::leanOnTheGround(Reading& r) {
  const AutopilotTuning& t = tuning;
  InputMask mask = 0;
  r.target = r.slope ? *r.slope : r.angle;
  const float lift = wrapDegrees(r.angle - r.target);  // nose above the surface
  // A wheelie that grows too steep: throttle off until it settles (not on a loop,
  // where speed is what holds the bike to the surface).
  // (wheelieRelease < wheelieLimit: the two bounds never hold at once.)
  if (r.onLoop || lift < t.wheelieRelease) {
    wheelieEase_ = false;
  } else if (lift > t.wheelieLimit) {
    wheelieEase_ = true;
  }
  if (!wheelieEase_) mask |= kAccelerateBit;

  const float error = wrapDegrees(r.target - r.angle);
  if (r.onLoop) {
    const float wanted =
        r.slopeRate + std::clamp(t.groundGain * error, -t.groundMaxRate, t.groundMaxRate);
    if (error > t.loopBackZone && r.spin < wanted - t.groundBand)
      mask |= kLeanBackBit;
    else if (error < -t.loopForwardZone && r.spin > wanted + t.groundBand)
      mask |= kLeanForwardBit;
  } else if (std::fabs(error) > t.groundDeadZone || lift < t.noseDownLimit) {
    const float wanted = std::clamp(t.groundGain * error, -t.groundMaxRate, t.groundMaxRate);
    if (r.spin < wanted - t.groundBand)
      mask |= kLeanBackBit;
    else if (r.spin > wanted + t.groundBand)
      mask |= kLeanForwardBit;
  }
  if (lift > t.wheelieLimit && r.spin > -t.groundBand) {
    mask = static_cast<InputMask>((mask & ~kLeanBackBit) | kLeanForwardBit);
  }
  return mask;
}

// A steep drop just ahead, taken too fast: brake (never on a loop or a ramp up, and
// not at a gap that is meant to be jumped: the ground must go on below, and not come
// back on the far side of a pit, where braking only lands the bike in it).
InputMask Autopilot::brakeForADrop(Reading& r, const std::optional<RaycastHit>& underBack,
                                   InputMask mask) {
  const AutopilotTuning& t = tuning;
  const float speed = r.velocity.length();
  if (!(!r.onLoop && speed > t.dropSafeSpeed && r.slope && *r.slope < 5.0f && underBack))
    return mask;
  const Physics& physics = engine().physics();
  const auto accept = [](const Collider& c) { return rideable(c); };
  const float here = underBack->point.y;
  const float dir = r.velocity.x >= 0.0f ? 1.0f : -1.0f;
  constexpr std::array<float, 3> kAhead{3.0f, 5.0f, 7.0f};  // units from the bike's middle
  bool drop = false;
  for (float dx : kAhead) {
    const Vec2 from{r.position.x + dir * dx, here + 2.0f};
    auto h = physics.raycast(from, from + Vec2{0.0f, -(t.dropDepth + 6.0f)}, accept);
    if (h && here - h->point.y > t.dropDepth) {
      drop = true;
      break;  // the probes further on cannot change the answer
    }
  }
  r.pitAhead = drop && pitToJump(physics, {r.position.x, here}, dir, kAhead.back(), t, accept);
  // The sighted rider brakes only for a drop it has had time to take in.
  if (drop && !r.pitAhead && seen(r.position.x - 2.0f, r.position.x + 15.0f))
    mask = static_cast<InputMask>((mask & ~kAccelerateBit) | kBrakeBit);
  return mask;
}

// The level's word: here a fast bike comes to grief. The sighted rider heeds it
// once it has seen what it is for (a hazard up to 20 units past its end, or else
// its end).
InputMask Autopilot::heedSpeedLimits(const Reading& r, InputMask mask) const {
  if (!hints_) return mask;
  const AutopilotTuning& t = tuning;
  const float speed = r.velocity.length();
  const double clock = engine().time().clock;
  for (size_t i = 0; i < hints_->speedLimits.size(); ++i) {
    const SpeedLimitHint& h = hints_->speedLimits[i];
    if (r.position.x < h.from || r.position.x > h.to) continue;
    if (sighted) {
      const bool forHazard = hazards_ != nullptr &&
                             std::any_of(hazards_->hazards.begin(), hazards_->hazards.end(),
                                         [&](const LevelHazard& z) {
                                           return z.reachX >= h.from && z.reachX <= h.to + 20.0f;
                                         });
      const bool known = forHazard ? seen(h.from, h.to + 20.0f)
                                   : i < limitSeen_.size() && limitSeen_[i] &&
                                         clock - *limitSeen_[i] >= sighted->reactionSeconds;
      if (!known) continue;
    }
    if (speed > h.speed) mask &= static_cast<InputMask>(~kAccelerateBit);
    if (speed > h.speed + t.hintBrakeMargin) mask |= kBrakeBit;
  }
  return mask;
}

// In the air: follow both wheels' flight and aim for the slope where the first one
// comes down.
InputMask Autopilot::inTheAir(const Wheel& back, const Wheel& front, Reading& r) const {
  const AutopilotTuning& t = tuning;
  const Physics& physics = engine().physics();
  const auto accept = [](const Collider& c) { return rideable(c); };
  const Wheel* wheels[2] = {&back, &front};
  const Vec2 g = physics.gravity();
  constexpr float kDt = 0.04f;
  float bestTime = t.predictSeconds + 1.0f;
  for (int i = 0; i < 2; ++i) {
    if (wheels[i]->body == nullptr) continue;
    const Vec2 start = wheels[i]->body->position() + Vec2{0.0f, -wheels[i]->radius};
    Vec2 prev = start;
    for (float time = kDt; time <= t.predictSeconds && time < bestTime; time += kDt) {
      const Vec2 next = start + r.velocity * time + g * (0.5f * time * time);
      if (auto h = physics.raycast(prev, next, accept)) {
        // Where the flight comes down out of view, the sighted rider cannot aim.
        if (sighted && view_ && !inView(*view_, h->point)) break;
        const float at = time - kDt * (1.0f - h->fraction);
        if (at < bestTime) {
          bestTime = at;
          // A wall or the underside of something is no slope to land on.
          if (h->normal.y >= kLandableNormal)
            r.landingSlope = slopeOfNormal(h->normal);
          else
            r.landingSlope.reset();
        }
        break;
      }
      prev = next;
    }
  }
  r.landingIn = std::min(bestTime, t.predictSeconds);
  if (r.landingSlope) {
    r.target = std::clamp(*r.landingSlope + t.landingBias, -t.airMaxAngle, t.airMaxAngle);
  } else {
    r.target =
        std::clamp(std::atan2(r.velocity.y, std::max(std::fabs(r.velocity.x), 0.1f)) * kRadToDeg,
                   -30.0f, 30.0f);
  }
  const float error = wrapDegrees(r.target - r.angle);
  // Turn so that the error is gone a little before touch-down.
  const float horizon = std::max(0.25f, 0.7f * r.landingIn);
  const float wanted = std::clamp(error / horizon, -t.airMaxRate, t.airMaxRate);
  InputMask mask = 0;
  if (r.spin < wanted - t.airBand)
    mask |= kLeanBackBit;
  else if (r.spin > wanted + t.airBand)
    mask |= kLeanForwardBit;
  mask |= kAccelerateBit;  // the drive acts only on the ground; ready at touch-down
  return mask;
}

Autopilot& placeAutopilot(Engine& engine) {
  return engine.createObject("Autopilot").add<Autopilot>();
}

ThrottleRider& placeThrottleRider(Engine& engine) {
  return engine.createObject("ThrottleRider").add<ThrottleRider>();
}

}  // namespace rl
