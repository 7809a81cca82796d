// The animator: named boolean parameters, and clips that start when their
// parameter is set to true. A clip moves its object along keyframes relative to
// the pose the object had when the clip was added: a kinematic body is driven by
// velocity so that what stands on it is carried; other objects are set directly.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/object.h"

namespace rl {

struct Keyframe {
  float time = 0.0f;      // seconds of game time from the clip's start
  Vec2 offset;            // world units from the rest pose
  float rotation = 0.0f;  // degrees from the rest pose
};

struct AnimationClip {
  std::string name;
  std::vector<Keyframe> keys;  // ascending time; the first at time 0
  bool reverse = false;        // played from the last key back to the first
  bool loop = false;
};

class Animator : public Component {
 public:
  void addClip(std::string parameter, AnimationClip clip);
  // Setting a parameter to true starts its clip (from the pose where the previous
  // clip left the object); setting it to false only records the value.
  void setBool(const std::string& name, bool value);
  bool getBool(const std::string& name) const;
  bool playing() const { return current_ >= 0; }
  const std::string& currentClip() const;

 protected:
  void onAttached() override;
  void onPhysicsStep() override;

 private:
  struct Entry {
    std::string parameter;
    AnimationClip clip;
  };
  void apply(Vec2 offset, float rotation, bool lastStep);
  Vec2 sample(const AnimationClip& clip, float t, float* rotation) const;
  std::vector<Entry> clips_;
  std::unordered_map<std::string, bool> params_;
  int current_ = -1;
  float clipTime_ = 0.0f;
  Vec2 restPosition_;
  float restRotation_ = 0.0f;
  Vec2 currentOffset_;
  float currentRotation_ = 0.0f;
  Vec2 startOffset_;            // gap between the pose at the start and the path, blended out
  float startRotation_ = 0.0f;  // the same for the rotation, degrees
  float startTime_ = 0.0f;      // clip time at which the current clip joined its path
  bool driving_ = false;        // a kinematic body was given a velocity to stop later
};

}  // namespace rl
