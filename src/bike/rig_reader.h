// Reading a rig file's JSON with the path of each field at hand. Shared by the
// rig reading files only.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/color.h"
#include "platform/math.h"
#include "platform/physics/physics_number.h"

namespace rl::rigfile {

using nlohmann::json;

// A value as it is written in the file, cut short for messages.
std::string shown(const json& value);

// Reading a JSON document with the path of each field at hand, so every error can
// say where it is. The first error wins; later reads return defaults.
class Reader {
 public:
  explicit Reader(std::string source) : source_(std::move(source)) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  void fail(const std::string& field, const std::string& what) {
    if (error_.empty()) error_ = source_ + ": field \"" + field + "\" " + what;
  }
  void failValue(const std::string& field, const json& value, const std::string& expected) {
    fail(field, "is " + shown(value) + ": " + expected);
  }

  const json* member(const json& obj, const std::string& path, const char* key, bool required);

  // Every number is checked by checkPhysicsNumber, within `range`.
  float number(const json& obj, const std::string& path, const char* key, float fallback,
               bool required = false, PhysicsRange range = kBikeNumberRange);

  int32_t integer(const json& obj, const std::string& path, const char* key, int32_t fallback,
                  bool required = false);
  // A tuning value: a whole number within its tuningRange.
  int32_t tuningInteger(const json& obj, const std::string& path, const char* key,
                        int32_t fallback);
  float tuningNumber(const json& obj, const std::string& path, const char* key, float fallback);

  bool boolean(const json& obj, const std::string& path, const char* key, bool fallback);

  std::string text(const json& obj, const std::string& path, const char* key,
                   const std::string& fallback, bool required = false);

  Vec2 vec2(const json& value, const std::string& field);

  Vec2 vec2(const json& obj, const std::string& path, const char* key, Vec2 fallback,
            bool required = false) {
    const json* v = member(obj, path, key, required);
    return v ? vec2(*v, path + key) : fallback;
  }

  std::vector<Vec2> points(const json& obj, const std::string& path, const char* key,
                           bool required);

  Color color(const json& obj, const std::string& path, const char* key, Color fallback);

  std::vector<std::string> names(const json& obj, const std::string& path, const char* key);

  bool object(const json& value, const std::string& field) {
    if (value.is_object()) return true;
    failValue(field, value, "expected an object");
    return false;
  }

 private:
  std::string source_;
  std::string error_;
};

}  // namespace rl::rigfile
