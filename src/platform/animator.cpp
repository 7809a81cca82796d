#include "platform/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/physics/physics.h"

namespace rl {

namespace {

// How much a degree of rotation counts against a world unit of offset when a
// started clip looks for the point of its path nearest to the current pose.
constexpr float kUnitsPerDegree = 0.05f;

float clipDuration(const AnimationClip& clip) {
  return clip.keys.empty() ? 0.0f : clip.keys.back().time;
}

// The keys in playing order, with times counted from the start of the playback.
std::vector<Keyframe> playedKeys(const AnimationClip& clip) {
  std::vector<Keyframe> keys = clip.keys;
  if (clip.reverse) {
    const float duration = clipDuration(clip);
    std::reverse(keys.begin(), keys.end());
    for (Keyframe& k : keys) k.time = duration - k.time;
  }
  return keys;
}

// The playback time at which the (non-looping) path comes nearest to a pose.
// Ties go to the earliest time, so a path that returns to its start begins there.
float nearestTime(const AnimationClip& clip, Vec2 offset, float rotation) {
  const std::vector<Keyframe> keys = playedKeys(clip);
  if (keys.size() < 2) return 0.0f;
  float bestTime = 0.0f;
  float bestDistance = -1.0f;
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    const Keyframe& a = keys[i];
    const Keyframe& b = keys[i + 1];
    const float dx = b.offset.x - a.offset.x;
    const float dy = b.offset.y - a.offset.y;
    const float dr = (b.rotation - a.rotation) * kUnitsPerDegree;
    const float px = offset.x - a.offset.x;
    const float py = offset.y - a.offset.y;
    const float pr = (rotation - a.rotation) * kUnitsPerDegree;
    const float len2 = dx * dx + dy * dy + dr * dr;
    float s = len2 > 0.0f ? (px * dx + py * dy + pr * dr) / len2 : 0.0f;
    s = std::clamp(s, 0.0f, 1.0f);
    const float ex = px - dx * s;
    const float ey = py - dy * s;
    const float er = pr - dr * s;
    const float d = ex * ex + ey * ey + er * er;
    if (bestDistance < 0.0f || d < bestDistance - 1e-9f) {
      bestDistance = d;
      bestTime = a.time + (b.time - a.time) * s;
    }
  }
  return bestTime;
}

}  // namespace

void Animator::onAttached() {
  const Vec3 p = object().body() != nullptr ? object().position() : object().localPosition();
  restPosition_ = p.xy();
  restRotation_ = object().body() != nullptr ? object().rotation() : object().localRotation();
}

void Animator::addClip(std::string parameter, AnimationClip clip) {
  // Keyframes are relative to the pose the object has when its first clip is added.
  if (clips_.empty() && current_ < 0) onAttached();
  clips_.push_back({std::move(parameter), std::move(clip)});
}

void Animator::setBool(const std::string& name, bool value) {
  const bool was = getBool(name);
  params_[name] = value;
  if (!value) return;
  // Setting a running clip's parameter again does not restart it.
  if (was && current_ >= 0 && clips_[static_cast<size_t>(current_)].parameter == name) return;
  int index = -1;
  for (size_t i = 0; i < clips_.size(); ++i) {
    if (clips_[i].parameter == name) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0) return;

  const AnimationClip& clip = clips_[static_cast<size_t>(index)].clip;
  current_ = index;
  // Join the path where it passes nearest to the present pose (a reverse clip
  // started half way runs back from there), and blend out whatever gap is left.
  clipTime_ = clip.loop ? 0.0f : nearestTime(clip, currentOffset_, currentRotation_);
  startTime_ = clipTime_;
  float rotationOnPath = 0.0f;
  const Vec2 onPath = sample(clip, clipTime_, &rotationOnPath);
  startOffset_ = currentOffset_ - onPath;
  startRotation_ = currentRotation_ - rotationOnPath;
}

bool Animator::getBool(const std::string& name) const {
  const auto it = params_.find(name);
  return it != params_.end() && it->second;
}

const std::string& Animator::currentClip() const {
  static const std::string none;
  return current_ >= 0 ? clips_[static_cast<size_t>(current_)].clip.name : none;
}

Vec2 Animator::sample(const AnimationClip& clip, float t, float* rotation) const {
  *rotation = 0.0f;
  if (clip.keys.empty()) return {};
  const float duration = clipDuration(clip);
  if (clip.loop && duration > 0.0f) t = std::fmod(t, duration);
  t = std::clamp(t, 0.0f, duration);
  if (clip.reverse) t = duration - t;
  const std::vector<Keyframe>& keys = clip.keys;
  if (t <= keys.front().time) {
    *rotation = keys.front().rotation;
    return keys.front().offset;
  }
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    const Keyframe& a = keys[i];
    const Keyframe& b = keys[i + 1];
    if (t <= b.time) {
      const float span = b.time - a.time;
      const float s = span > 0.0f ? (t - a.time) / span : 1.0f;
      *rotation = a.rotation + (b.rotation - a.rotation) * s;
      return a.offset + (b.offset - a.offset) * s;
    }
  }
  *rotation = keys.back().rotation;
  return keys.back().offset;
}

void Animator::onPhysicsStep() {
  RigidBody* body = object().body();
  if (current_ < 0) {
    // The step after a clip ends: the kinematic body has landed; stop it there.
    if (driving_ && body != nullptr) {
      body->setLinearVelocity({});
      body->setAngularVelocity(0.0f);
    }
    driving_ = false;
    return;
  }
  const AnimationClip& clip = clips_[static_cast<size_t>(current_)].clip;
  const float duration = clipDuration(clip);
  clipTime_ += engine().time().frameTime;
  const bool lastStep = !clip.loop && clipTime_ >= duration;
  if (lastStep) clipTime_ = duration;

  // The gap left at the start shrinks to nothing by the clip's end (its first
  // cycle, for a looping clip).
  float weight = 0.0f;
  if (clip.loop) {
    weight = duration > 0.0f ? std::max(0.0f, 1.0f - clipTime_ / duration) : 0.0f;
  } else if (duration > startTime_) {
    weight = std::max(0.0f, (duration - clipTime_) / (duration - startTime_));
  }
  float rotation = 0.0f;
  const Vec2 offset = sample(clip, clipTime_, &rotation) + startOffset_ * weight;
  apply(offset, rotation + startRotation_ * weight, lastStep);
  if (lastStep) current_ = -1;
}

void Animator::apply(Vec2 offset, float rotation, bool lastStep) {
  currentOffset_ = offset;
  currentRotation_ = rotation;
  const Vec2 position = restPosition_ + offset;
  const float angle = restRotation_ + rotation;
  RigidBody* body = object().body();
  if (body != nullptr && body->type() == BodyType::Kinematic) {
    // Driven by velocity so that this step's world step lands on the pose and
    // whatever stands on the body is carried along.
    const float dt = engine().time().frameTime;
    if (dt <= 0.0f) return;
    body->setLinearVelocity((position - body->position()) * (1.0f / dt));
    body->setAngularVelocity((angle - body->rotation()) / dt);
    driving_ = true;
  } else if (body != nullptr) {
    body->setPosition(position);
    body->setRotation(angle);
  } else {
    const Vec3 local = object().localPosition();
    object().setLocalPosition({position.x, position.y, local.z});
    object().setLocalRotation(angle);
  }
  (void)lastStep;  // a kinematic body is stopped in the step after its last
}

}  // namespace rl
