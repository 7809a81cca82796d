#include "scenes/level_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "scenes/game_scenes.h"
#include "platform/json_depth.h"

namespace rl {

namespace {

using json = nlohmann::json;

// Limits shared by many fields. Coordinates stay well inside the range where
// single precision still resolves a centimetre.
constexpr double kCoord = 100000.0;
constexpr double kAngle = 360.0;

std::string shown(const json& value) {
  std::string text = value.dump();
  constexpr size_t kMax = 80;
  if (text.size() > kMax) text = text.substr(0, kMax - 3) + "...";
  return text;
}

// Builds the document while it is read, so that a syntax error, a number out of
// range or a repeated field is reported with the field path where it happened.
class DocumentBuilder : public nlohmann::json_sax<json> {
 public:
  DocumentBuilder(const std::string& text, const std::string& source,
                  std::vector<std::string>& errors)
      : text_(text), source_(source), errors_(errors) {}

  json& root() { return root_; }

  bool null() override { return put(json(nullptr)); }
  bool boolean(bool value) override { return put(json(value)); }
  bool number_integer(number_integer_t value) override { return put(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(json(value)); }
  bool string(string_t& value) override { return put(json(value)); }
  bool binary(binary_t& value) override { return put(json::binary(value)); }
  bool start_object(std::size_t) override {
    std::string path = currentPath();  // before the new element counts in its parent
    json* made = place(json::object());
    stack_.push_back({made, std::move(path), {}, {}});
    return true;
  }
  bool key(string_t& value) override {
    Frame& top = stack_.back();
    if (!top.keys.insert(value).second) {
      errors_.push_back(source_ + ": " + join(top.path, value) +
                        ": the field appears twice (the last one would count)");
    }
    top.pendingKey = value;
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    std::string path = currentPath();  // before the new element counts in its parent
    json* made = place(json::array());
    stack_.push_back({made, std::move(path), {}, {}});
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string& lastToken,
                   const nlohmann::detail::exception& ex) override {
    // The library's text starts with its own "[json.exception...] " tag.
    std::string what = ex.what();
    if (const size_t close = what.find("] "); what.rfind("[json", 0) == 0 && close != std::string::npos) {
      what = what.substr(close + 2);
    }
    const std::string where = currentPath();
    errors_.push_back(source_ + ": " + lineColumn(position) + (where.empty() ? "" : ": " + where) +
                      ": not valid JSON: " + what + ", got '" + lastToken + "'");
    return false;
  }

 private:
  struct Frame {
    json* value;
    std::string path;
    std::set<std::string> keys;
    std::string pendingKey;
  };

  static std::string join(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
  }
  std::string currentPath() const {
    if (stack_.empty()) return {};
    const Frame& top = stack_.back();
    if (top.value->is_array()) return top.path + "[" + std::to_string(top.value->size()) + "]";
    return join(top.path, top.pendingKey);
  }
  json* place(json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    json& slot = parent[stack_.back().pendingKey];
    slot = std::move(value);
    return &slot;
  }
  bool put(json value) {
    place(std::move(value));
    return true;
  }
  std::string lineColumn(std::size_t position) const {
    int line = 1;
    int column = 1;
    for (size_t i = 0; i < position && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }

  const std::string& text_;
  const std::string& source_;
  std::vector<std::string>& errors_;
  json root_;
  std::vector<Frame> stack_;
};

// Reads the fields of one JSON object, checking each, and reports the fields it
// was never asked about (a misspelt name is an error, not a silent default).
class Fields {
 public:
  Fields(const json& value, std::string path, const std::string& source,
         std::vector<std::string>& errors)
      : value_(value), path_(std::move(path)), source_(source), errors_(errors) {
    if (!value_.is_object()) {
      fail(path_, "expected an object", &value_);
      valid_ = false;
    }
  }
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;
  ~Fields() {
    if (!valid_) return;
    for (const auto& [key, item] : value_.items()) {
      if (used_.count(key) == 0) fail(at(key), "unknown field", &item);
    }
  }

  bool valid() const { return valid_; }
  const std::string& path() const { return path_; }
  std::string at(const std::string& key) const {
    return path_.empty() ? key : path_ + "." + key;
  }
  bool has(const std::string& key) {
    used_.insert(key);
    return valid_ && value_.contains(key);
  }
  const json* find(const std::string& key) {
    if (!has(key)) return nullptr;
    return &value_.at(key);
  }
  // Required fields report their absence; optional ones return none quietly.
  const json* require(const std::string& key) {
    const json* item = find(key);
    if (item == nullptr && valid_) fail(at(key), "missing field", nullptr);
    return item;
  }

  void fail(const std::string& path, const std::string& problem, const json* value) {
    std::string line = source_ + ": " + (path.empty() ? std::string("(top)") : path) + ": " + problem;
    if (value != nullptr) line += ", got " + shown(*value);
    errors_.push_back(std::move(line));
  }

  // ---- typed reads; each leaves `out` unchanged when the field is bad ----

  bool number(const std::string& key, float& out, double lo, double hi, bool required) {
    const json* item = required ? require(key) : find(key);
    return item != nullptr && numberValue(*item, at(key), out, lo, hi);
  }
  bool integer(const std::string& key, int32_t& out, int64_t lo, int64_t hi, bool required) {
    const json* item = required ? require(key) : find(key);
    if (item == nullptr) return false;
    if (!item->is_number_integer()) {
      fail(at(key), item->is_number() ? "expected a whole number" : "expected a number", item);
      return false;
    }
    const int64_t v = item->is_number_unsigned()
                          ? static_cast<int64_t>(std::min<uint64_t>(item->get<uint64_t>(), INT64_MAX))
                          : item->get<int64_t>();
    if (v < lo || v > hi) {
      fail(at(key), "must be in " + std::to_string(lo) + " .. " + std::to_string(hi), item);
      return false;
    }
    out = static_cast<int32_t>(v);
    return true;
  }
  bool boolean(const std::string& key, bool& out, bool required) {
    const json* item = required ? require(key) : find(key);
    if (item == nullptr) return false;
    if (!item->is_boolean()) {
      fail(at(key), "expected true or false", item);
      return false;
    }
    out = item->get<bool>();
    return true;
  }
  bool text(const std::string& key, std::string& out, bool required, size_t maxLength = 64) {
    const json* item = required ? require(key) : find(key);
    if (item == nullptr) return false;
    if (!item->is_string()) {
      fail(at(key), "expected a text", item);
      return false;
    }
    const std::string v = item->get<std::string>();
    if (v.empty() || v.size() > maxLength) {
      fail(at(key), "must be 1 to " + std::to_string(maxLength) + " characters", item);
      return false;
    }
    out = v;
    return true;
  }
  bool vec2(const std::string& key, Vec2& out, double lo, double hi, bool required) {
    const json* item = required ? require(key) : find(key);
    return item != nullptr && vec2Value(*item, at(key), out, lo, hi);
  }
  bool color(const std::string& key, Color& out, bool required) {
    const json* item = required ? require(key) : find(key);
    if (item == nullptr) return false;
    if (!item->is_string() || !parseColor(item->get<std::string>(), out)) {
      fail(at(key), "expected a colour \"#rrggbb\" or \"#rrggbbaa\"", item);
      return false;
    }
    return true;
  }
  // A list of [x, y] points, consecutive ones at least 0.01 apart.
  bool points(const std::string& key, std::vector<Vec2>& out, size_t minCount, bool required) {
    const json* item = required ? require(key) : find(key);
    return item != nullptr && pointsValue(*item, at(key), out, minCount);
  }
  bool pointsValue(const json& item, const std::string& path, std::vector<Vec2>& out,
                   size_t minCount) {
    if (!item.is_array()) {
      fail(path, "expected a list of [x, y] points", &item);
      return false;
    }
    if (item.size() < minCount) {
      fail(path, "needs at least " + std::to_string(minCount) + " points", &item);
      return false;
    }
    // Far more than a level needs (the longest ground has about 600); a huge outline
    // would take seconds and hundreds of megabytes to split into convex pieces.
    constexpr size_t kMaxPoints = 2000;
    if (item.size() > kMaxPoints) {
      fail(path, "has " + std::to_string(item.size()) + " points; at most " + std::to_string(kMaxPoints),
           nullptr);
      return false;
    }
    std::vector<Vec2> list;
    bool good = true;
    for (size_t i = 0; i < item.size(); ++i) {
      Vec2 p;
      const std::string at = path + "[" + std::to_string(i) + "]";
      if (!vec2Value(item[i], at, p, -kCoord, kCoord)) {
        good = false;
        continue;
      }
      if (!list.empty() && (p - list.back()).length() < 0.01f) {
        fail(at, "repeats the point before it (points must be at least 0.01 apart)", &item[i]);
        good = false;
      }
      list.push_back(p);
    }
    if (good) out = std::move(list);
    return good;
  }
  bool numberValue(const json& item, const std::string& path, float& out, double lo, double hi) {
    if (!item.is_number()) {
      fail(path, "expected a number", &item);
      return false;
    }
    const double v = item.get<double>();
    if (!std::isfinite(v) || !std::isfinite(static_cast<float>(v))) {
      fail(path, "not a finite number", &item);
      return false;
    }
    if (v < lo || v > hi) {
      fail(path, "must be in " + range(lo) + " .. " + range(hi), &item);
      return false;
    }
    out = static_cast<float>(v);
    return true;
  }
  bool vec2Value(const json& item, const std::string& path, Vec2& out, double lo, double hi) {
    if (!item.is_array() || item.size() != 2) {
      fail(path, "expected [x, y]", &item);
      return false;
    }
    Vec2 v;
    const bool good = numberValue(item[0], path + "[0]", v.x, lo, hi) &
                      numberValue(item[1], path + "[1]", v.y, lo, hi);
    if (good) out = v;
    return good;
  }

  // Calls `read` with the fields of every object in the list under `key`.
  void list(const std::string& key, const std::function<void(Fields&, size_t)>& read) {
    const json* item = find(key);
    if (item == nullptr) return;
    if (!item->is_array()) {
      fail(at(key), "expected a list", item);
      return;
    }
    for (size_t i = 0; i < item->size(); ++i) {
      Fields element((*item)[i], at(key) + "[" + std::to_string(i) + "]", source_, errors_);
      if (element.valid()) read(element, i);
    }
  }
  // The list of segment numbers under `key`, each below `count`.
  bool indices(const std::string& key, std::vector<int>& out, int count) {
    const json* item = find(key);
    if (item == nullptr) return true;
    if (!item->is_array()) {
      fail(at(key), "expected a list of segment numbers", item);
      return false;
    }
    std::vector<int> v;
    bool good = true;
    for (size_t i = 0; i < item->size(); ++i) {
      const json& e = (*item)[i];
      const std::string p = at(key) + "[" + std::to_string(i) + "]";
      if (!e.is_number_integer() || e.get<int64_t>() < 0 || e.get<int64_t>() >= count) {
        fail(p, "no segment with this number (the loop has " + std::to_string(count) +
                    ", numbered 0 .. " + std::to_string(count - 1) + ")",
             &e);
        good = false;
        continue;
      }
      v.push_back(static_cast<int>(e.get<int64_t>()));
    }
    if (good) out = std::move(v);
    return good;
  }

  static bool parseColor(const std::string& text, Color& out) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    auto hex = [&](size_t i, uint8_t& v) {
      unsigned value = 0;
      for (size_t k = i; k < i + 2; ++k) {
        const char c = text[k];
        value <<= 4;
        if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
        else return false;
      }
      v = static_cast<uint8_t>(value);
      return true;
    };
    Color c{0, 0, 0, 255};
    if (!hex(1, c.r) || !hex(3, c.g) || !hex(5, c.b)) return false;
    if (text.size() == 9 && !hex(7, c.a)) return false;
    out = c;
    return true;
  }

 private:
  static std::string range(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
  }

  const json& value_;
  std::string path_;
  const std::string& source_;
  std::vector<std::string>& errors_;
  std::set<std::string> used_;
  bool valid_ = true;
};

constexpr bool kRequired = true;
constexpr bool kOptional = false;

// Ids of objects that others refer to, with where each was declared.
struct IdTable {
  std::map<std::string, std::string> declared;  // id -> field path
  bool add(Fields& f, std::string& out) {
    std::string id;
    if (!f.text("id", id, kOptional, 40)) return true;
    if (auto it = declared.find(id); it != declared.end()) {
      const json value = id;
      f.fail(f.at("id"), "the id is already used by " + it->second, &value);
      return false;
    }
    declared[id] = f.path();
    out = id;
    return true;
  }
};

void readTriggerBox(Fields& f, TriggerBoxDef& box, const std::string& name, size_t index) {
  box.name = name + std::to_string(index);
  f.vec2("position", box.position, -kCoord, kCoord, kRequired);
  f.vec2("size", box.size, 0.1, 1000.0, kOptional);
  f.number("rotation", box.rotation, -kAngle, kAngle, kOptional);
}

void readTuning(Fields& f, RigTuning& t) {
  f.integer("maxMotorSpeed", t.maxMotorSpeed, 0, 100000, kRequired);
  f.integer("maxBackTireTorque", t.maxBackTireTorque, -100000, 0, kRequired);
  f.integer("maxPiderSpeed", t.maxPiderSpeed, 0, 100000, kRequired);
  f.integer("speedStepPlus", t.speedStepPlus, 0, 100000, kRequired);
  f.number("BackTireTorqueStep", t.BackTireTorqueStep, -1.0e6, 0.0, kRequired);
  f.integer("speedStepMinus", t.speedStepMinus, 0, 100000, kRequired);
  f.integer("piderSpeedStepPlus", t.piderSpeedStepPlus, 0, 100000, kRequired);
  f.integer("brakeStep", t.brakeStep, 0, 10000, kRequired);
  f.number("torqgueForce", t.torqgueForce, 0.0, 1.0e7, kRequired);
}

// A polygon's signed area (counter-clockwise positive).
float polygonArea(const std::vector<Vec2>& p) {
  float twice = 0.0f;
  for (size_t i = 0; i < p.size(); ++i) {
    const Vec2 a = p[i];
    const Vec2 b = p[(i + 1) % p.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice * 0.5f;
}

class LevelReader {
 public:
  LevelReader(const std::string& source, std::vector<std::string>& errors)
      : source_(source), errors_(errors) {}

  void read(const json& root, LevelDef& level) {
    Fields top(root, "", source_, errors_);
    if (!top.valid()) return;

    int32_t version = 0;
    if (top.integer("version", version, 1, 1000, kRequired) && version != kLevelFormatVersion) {
      const json value = version;
      top.fail("version", "this game reads version " + std::to_string(kLevelFormatVersion), &value);
    }
    level.version = version;
    top.text("name", level.name, kRequired);
    top.integer("chapter", level.chapter, 1, 2, kRequired);
    top.integer("maximumScore", level.maximumScore, 800, 1000000, kRequired);
    if (top.vec2("gravity", level.gravity, -100.0, 100.0, kRequired) && level.gravity.y >= 0.0f) {
      const json value = {level.gravity.x, level.gravity.y};
      top.fail("gravity", "must point down (y below 0)", &value);
    }

    if (const json* s = top.require("start")) {
      Fields f(*s, "start", source_, errors_);
      f.vec2("position", level.start.position, -kCoord, kCoord, kRequired);
      f.number("rotation", level.start.rotation, -90.0, 90.0, kOptional);
    }
    if (const json* s = top.require("finish")) {
      Fields f(*s, "finish", source_, errors_);
      if (f.vec2("position", level.finish.position, -kCoord, kCoord, kRequired) &&
          level.finish.position.x <= level.start.position.x) {
        const json value = {level.finish.position.x, level.finish.position.y};
        f.fail("finish.position", "must lie to the right of start.position", &value);
      }
      f.vec2("triggerSize", level.finish.triggerSize, 0.5, 100.0, kOptional);
    }
    if (const json* t = top.require("tuning")) {
      Fields f(*t, "tuning", source_, errors_);
      if (f.valid()) readTuning(f, level.tuning);
    }
    if (const json* c = top.find("camera")) readCameraSection(*c, level.camera);
    if (const json* b = top.find("background")) readBackground(*b, level.background);
    if (const json* p = top.find("props")) readProps(*p, level.props);
    checkReferences(level);
  }

 private:
  void readCameraSection(const json& value, LevelCamera& camera) {
    Fields f(value, "camera", source_, errors_);
    if (!f.valid()) return;
    f.number("followSpeed", camera.followSpeed, 1.0, 1000.0, kOptional);
    f.number("easing", camera.easing, 0.0, 100.0, kOptional);
    f.number("halfHeight", camera.halfHeight, 2.0, 60.0, kOptional);
    f.vec2("lookAhead", camera.lookAhead, -50.0, 50.0, kOptional);
    if (const json* b = f.find("bounds")) {
      Fields bf(*b, "camera.bounds", source_, errors_);
      if (!bf.valid()) return;
      LevelCameraBounds bounds;
      const bool haveMin = bf.vec2("min", bounds.min, -kCoord, kCoord, kRequired);
      const bool haveMax = bf.vec2("max", bounds.max, -kCoord, kCoord, kRequired);
      bf.vec2("margin", bounds.margin, 0.0, 50.0, kOptional);
      bf.vec2("smooth", bounds.smooth, 0.0, 1000.0, kOptional);
      if (haveMin && haveMax && (bounds.min.x > bounds.max.x || bounds.min.y > bounds.max.y)) {
        const json got = {bounds.max.x, bounds.max.y};
        bf.fail("camera.bounds.max", "must not be below camera.bounds.min on either axis", &got);
      }
      camera.bounds = bounds;
    }
  }

  void readBackground(const json& value, LevelBackground& background) {
    Fields f(value, "background", source_, errors_);
    if (!f.valid()) return;
    f.color("skyTop", background.skyTop, kOptional);
    f.color("skyBottom", background.skyBottom, kOptional);
    f.list("layers", [&](Fields& lf, size_t i) {
      BackgroundLayerDef layer;
      layer.name = "background" + std::to_string(i);
      lf.text("name", layer.name, kOptional, 40);
      lf.text("style", layer.style, kOptional, 40);
      lf.color("color", layer.fill, kOptional);
      if (lf.text("sortingLayer", layer.sortingLayer, kOptional, 20) &&
          layer.sortingLayer != "far" && layer.sortingLayer != "background") {
        const json v = layer.sortingLayer;
        lf.fail(lf.at("sortingLayer"), "must be \"far\" or \"background\"", &v);
      }
      lf.integer("orderInLayer", layer.orderInLayer, -100, 100, kOptional);
      Vec2 position;
      lf.vec2("position", position, -kCoord, kCoord, kOptional);
      float z = layer.position.z;
      lf.number("z", z, -1000.0, 1000.0, kOptional);
      layer.position = {position.x, position.y, z};
      lf.points("outline", layer.outline, 3, kRequired);
      lf.number("parallaxScale", layer.parallaxScale, -2.0, 2.0, kOptional);
      lf.number("parallaxReductionFactor", layer.parallaxReductionFactor, -1.0, 10.0, kOptional);
      lf.number("smoothing", layer.smoothing, 0.0, 1000.0, kOptional);
      background.layers.push_back(std::move(layer));
    });
  }

  void readProps(const json& value, LevelProps& props) {
    Fields f(value, "props", source_, errors_);
    if (!f.valid()) return;

    f.list("ground", [&](Fields& g, size_t i) {
      LevelGround ground;
      ids_.add(g, ground.id);
      GroundDef& d = ground.def;
      d.name = "ground" + std::to_string(i);
      g.vec2("position", d.position, -kCoord, kCoord, kOptional);
      g.boolean("closed", d.polygon, kOptional);
      if (g.points("points", d.points, d.polygon ? 3 : 2, kRequired) && d.polygon &&
          std::fabs(polygonArea(d.points)) < 0.01f) {
        g.fail(g.at("points"), "a closed outline must enclose an area", g.find("points"));
      }
      g.number("friction", d.friction, 0.0, 2.0, kOptional);
      g.text("style", d.style, kOptional, 40);
      g.color("color", d.fill, kOptional);
      if (g.boolean("hidden", ground.hidden, kOptional) && ground.hidden) {
        hidden_.push_back({ground.id, g.at("hidden")});
      }
      props.ground.push_back(std::move(ground));
    });

    f.list("loops", [&](Fields& l, size_t i) {
      LevelLoop loop;
      ids_.add(l, loop.id);
      LoopDef& d = loop.def;
      d.name = "loop" + std::to_string(i);
      l.vec2("centre", d.centre, -kCoord, kCoord, kRequired);
      l.number("radius", d.radius, 1.0, 50.0, kRequired);
      l.number("thickness", d.thickness, 0.1, 5.0, kOptional);
      l.integer("segments", d.segments, 4, 256, kOptional);
      l.number("startAngle", d.startAngle, -kAngle, kAngle, kOptional);
      l.number("endAngle", d.endAngle, -kAngle, 2.0 * kAngle, kOptional);
      const float span = d.endAngle - d.startAngle;
      if (span <= 0.0f || span > 360.0f) {
        const json v = d.endAngle;
        l.fail(l.at("endAngle"), "must be above startAngle by at most 360", &v);
      }
      l.number("friction", d.friction, 0.0, 2.0, kOptional);
      l.color("color", d.fill, kOptional);
      l.indices("passable", d.passableAtStart, d.segments);
      if (const json* edges = l.find("edges")) {
        if (!edges->is_array()) {
          l.fail(l.at("edges"), "expected a list of point lists", edges);
        } else {
          for (size_t e = 0; e < edges->size(); ++e) {
            std::vector<Vec2> chain;
            if (l.pointsValue((*edges)[e], l.at("edges") + "[" + std::to_string(e) + "]", chain, 2)) {
              d.edges.push_back(std::move(chain));
            }
          }
        }
      }
      l.list("switches", [&](Fields& s, size_t) {
        LoopSwitchDef sw;
        s.vec2("position", sw.position, -kCoord, kCoord, kRequired);
        s.vec2("size", sw.size, 0.1, 100.0, kOptional);
        s.number("rotation", sw.rotation, -kAngle, kAngle, kOptional);
        s.indices("disable", sw.disable, d.segments);
        s.indices("enable", sw.enable, d.segments);
        if (!s.has("disable") && !s.has("enable")) {
          s.fail(s.path(), "a switch needs \"disable\" or \"enable\" segments", nullptr);
        } else if (sw.disable.empty() && sw.enable.empty() &&
                   (s.find("disable") == nullptr || s.find("disable")->is_array()) &&
                   (s.find("enable") == nullptr || s.find("enable")->is_array())) {
          const json v = json::array();
          s.fail(s.path(), "a switch that switches no segment does nothing", &v);
        }
        d.switches.push_back(std::move(sw));
      });
      props.loops.push_back(std::move(loop));
    });

    f.list("crates", [&](Fields& c, size_t i) {
      LevelCrate crate;
      ids_.add(c, crate.id);
      CrateDef& d = crate.def;
      d.name = "crate" + std::to_string(i);
      c.vec2("position", d.position, -kCoord, kCoord, kRequired);
      c.number("rotation", d.rotation, -kAngle, kAngle, kOptional);
      c.vec2("size", d.size, 0.1, 20.0, kOptional);
      c.number("density", d.density, 0.01, 100.0, kOptional);
      c.number("friction", d.friction, 0.0, 2.0, kOptional);
      c.number("linearDrag", d.linearDrag, 0.0, 100.0, kOptional);
      props.crates.push_back(std::move(crate));
    });

    f.list("explosives", [&](Fields& e, size_t i) {
      LevelExplosive explosive;
      ids_.add(e, explosive.id);
      ExplosiveDef& d = explosive.def;
      d.name = "explosive" + std::to_string(i);
      e.vec2("position", d.position, -kCoord, kCoord, kRequired);
      e.number("radius", d.radius, 0.1, 1000.0, kRequired);
      e.number("power", d.power, 0.0, 1.0e7, kRequired);
      e.vec2("size", d.size, 0.1, 20.0, kOptional);
      e.boolean("solid", d.solid, kOptional);
      if (e.boolean("hidden", d.hiddenAtStart, kOptional) && d.hiddenAtStart) {
        hidden_.push_back({explosive.id, e.at("hidden")});
      }
      props.explosives.push_back(std::move(explosive));
    });

    f.list("chains", [&](Fields& c, size_t i) {
      ChainDef d;
      d.name = "chain" + std::to_string(i) + "link";
      const bool ends = c.vec2("from", d.start, -kCoord, kCoord, kRequired) &
                        c.vec2("to", d.end, -kCoord, kCoord, kRequired);
      if (c.integer("links", d.links, 1, 200, kRequired) && ends) {
        const float linkLength = (d.end - d.start).length() / static_cast<float>(d.links);
        if (linkLength < 0.1f || linkLength > 10.0f) {
          const json v = d.links;
          c.fail(c.at("links"),
                 "gives links of " + std::to_string(linkLength) + " units; each must be 0.1 .. 10",
                 &v);
        }
      }
      c.number("thickness", d.thickness, 0.05, 2.0, kOptional);
      c.number("density", d.density, 0.01, 100.0, kOptional);
      c.number("friction", d.friction, 0.0, 2.0, kOptional);
      c.boolean("anchorFrom", d.anchorStart, kOptional);
      c.boolean("anchorTo", d.anchorEnd, kOptional);
      props.chains.push_back(d);
    });

    f.list("arches", [&](Fields& a, size_t i) {
      LevelArch arch;
      ids_.add(a, arch.id);
      ArchDef& d = arch.def;
      d.name = "arch" + std::to_string(i);
      a.vec2("position", d.position, -kCoord, kCoord, kRequired);
      a.number("rotation", d.rotation, -kAngle, kAngle, kOptional);
      a.vec2("size", d.size, 0.1, 100.0, kOptional);
      if (a.points("points", d.points, 3, kOptional) && std::fabs(polygonArea(d.points)) < 0.01f) {
        a.fail(a.at("points"), "the outline must enclose an area", a.find("points"));
      }
      a.number("friction", d.friction, 0.0, 2.0, kOptional);
      if (const json* path = a.require("path")) {
        if (!path->is_array() || path->size() < 2) {
          a.fail(a.at("path"), "expected at least 2 keyframes", path);
        } else {
          d.path.clear();
          a.list("path", [&](Fields& k, size_t n) {
            ArchKeyDef key;
            if (k.number("time", key.time, 0.0, 600.0, kRequired)) {
              if (n == 0 && key.time != 0.0f) {
                k.fail(k.at("time"), "the first keyframe must be at time 0", k.find("time"));
              } else if (n > 0 && !d.path.empty() && key.time <= d.path.back().time) {
                k.fail(k.at("time"), "must be later than the keyframe before", k.find("time"));
              }
            }
            k.vec2("offset", key.offset, -1000.0, 1000.0, kRequired);
            k.number("rotation", key.rotation, -720.0, 720.0, kOptional);
            d.path.push_back(key);
          });
        }
      }
      a.list("triggers", [&](Fields& t, size_t n) {
        ArchTriggerDef trigger;
        readTriggerBox(t, trigger.box, d.name + "trigger", n);
        t.boolean("playInReverse", trigger.playInReverse, kOptional);
        arch.triggers.push_back(trigger);
      });
      if (arch.triggers.empty()) {
        a.fail(a.at("triggers"), "an arch needs at least one trigger to move", a.find("triggers"));
      }
      props.arches.push_back(std::move(arch));
    });

    f.list("slowZones", [&](Fields& z, size_t i) {
      SlowZoneDef zone;
      readTriggerBox(z, zone.box, "slowzone", i);
      z.boolean("slowTime", zone.slowTime, kRequired);
      props.slowZones.push_back(zone);
    });

    f.list("showHide", [&](Fields& s, size_t i) {
      LevelShowHide trigger;
      readTriggerBox(s, trigger.def.box, "showhide", i);
      s.boolean("activate", trigger.def.activate, kRequired);
      if (s.text("target", trigger.target, kRequired, 40)) targetPaths_.push_back(s.at("target"));
      else targetPaths_.push_back({});
      props.showHide.push_back(std::move(trigger));
    });

    if (const json* s = f.find("snow")) {
      Fields sf(*s, "props.snow", source_, errors_);
      if (!sf.valid()) return;
      bool enabled = false;
      sf.boolean("enabled", enabled, kRequired);
      SnowDef snow;
      ParticleSettings& p = snow.particles;
      sf.vec2("position", snow.position, -kCoord, kCoord, kOptional);
      sf.number("rate", p.ratePerSecond, 0.0, 2000.0, kOptional);
      sf.number("lifetime", p.lifetime, 0.1, 60.0, kOptional);
      sf.vec2("area", p.area, 0.0, 500.0, kOptional);
      const bool vmin = sf.vec2("velocityMin", p.velocityMin, -100.0, 100.0, kOptional);
      const bool vmax = sf.vec2("velocityMax", p.velocityMax, -100.0, 100.0, kOptional);
      if ((vmin || vmax) && (p.velocityMin.x > p.velocityMax.x || p.velocityMin.y > p.velocityMax.y)) {
        const json v = {p.velocityMax.x, p.velocityMax.y};
        sf.fail("props.snow.velocityMax", "must not be below velocityMin on either axis", &v);
      }
      sf.number("sizeMin", p.sizeMin, 0.01, 2.0, kOptional);
      if (sf.number("sizeMax", p.sizeMax, 0.01, 2.0, kOptional) && p.sizeMax < p.sizeMin) {
        sf.fail("props.snow.sizeMax", "must not be below sizeMin", sf.find("sizeMax"));
      }
      sf.integer("maxParticles", p.maxParticles, 0, 10000, kOptional);
      sf.boolean("followCamera", p.followCamera, kOptional);
      if (enabled) props.snow = snow;
    }
  }

  // Every show/hide target names an id; a hidden prop must be shown by one.
  void checkReferences(const LevelDef& level) {
    std::set<std::string> shownIds;
    for (size_t i = 0; i < level.props.showHide.size(); ++i) {
      const LevelShowHide& t = level.props.showHide[i];
      if (t.target.empty() || i >= targetPaths_.size() || targetPaths_[i].empty()) continue;
      if (ids_.declared.count(t.target) == 0) {
        const json v = t.target;
        errors_.push_back(source_ + ": " + targetPaths_[i] + ": no prop has this id, got " + shown(v));
      } else if (t.def.activate) {
        shownIds.insert(t.target);
      }
    }
    for (const auto& [id, path] : hidden_) {
      if (id.empty() || shownIds.count(id) == 0) {
        errors_.push_back(source_ + ": " + path +
                          ": a hidden prop needs an id that a show/hide trigger with "
                          "\"activate\": true names, got true");
      }
    }
  }

  const std::string& source_;
  std::vector<std::string>& errors_;
  IdTable ids_;
  std::vector<std::string> targetPaths_;  // per show/hide trigger; empty when bad
  std::vector<std::pair<std::string, std::string>> hidden_;  // id and field path of hidden props
};

// Far deeper than a level needs. Refused before parsing: the reader keeps a path
// per open level and printing a value recurses once per level, so a file of a
// million brackets would exhaust memory or the stack.
constexpr int kMaxNesting = 64;

}  // namespace

std::string LevelLoad::message() const {
  std::string text;
  for (const std::string& e : errors) {
    if (!text.empty()) text += '\n';
    text += e;
  }
  return text;
}

LevelLoad parseLevelFile(const std::string& text, const std::string& source) {
  LevelLoad load;
  load.level.source = source;
  if (jsonNestingDepth(text, kMaxNesting) > kMaxNesting) {
    load.errors.push_back(source + ": not valid JSON: nested deeper than " + std::to_string(kMaxNesting) +
                          " levels of [ ] and { }");
    return load;
  }
  DocumentBuilder builder(text, source, load.errors);
  const bool parsed = json::sax_parse(text, &builder, json::input_format_t::json, true);
  if (!parsed || !load.errors.empty()) {
    if (load.errors.empty()) load.errors.push_back(source + ": not valid JSON");
    return load;
  }
  LevelReader reader(source, load.errors);
  reader.read(builder.root(), load.level);
  return load;
}

LevelLoad loadLevelFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    LevelLoad load;
    load.level.source = file.string();
    load.errors.push_back(file.string() + ": cannot be read (missing or not readable)");
    return load;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parseLevelFile(text.str(), file.string());
}

int chapterOfLevel(int levelNumber) { return levelNumber <= 18 ? 1 : 2; }

std::filesystem::path levelFilePath(const std::filesystem::path& assetDir, int levelNumber) {
  return assetDir / "levels" / ("level" + std::to_string(levelNumber) + ".json");
}

LevelCheckReport checkAllLevels(const std::filesystem::path& assetDir) {
  LevelCheckReport report;
  std::string errors;
  for (int n = 1; n <= kLevelCount; ++n) {
    const std::filesystem::path file = levelFilePath(assetDir, n);
    LevelLoad load = loadLevelFile(file);
    ++report.checked;
    if (load.ok() && load.level.chapter != chapterOfLevel(n)) {
      load.errors.push_back(file.string() + ": chapter: level " + std::to_string(n) +
                            " belongs to chapter " + std::to_string(chapterOfLevel(n)) + ", got " +
                            std::to_string(load.level.chapter));
    }
    if (load.ok()) {
      report.text += "level" + std::to_string(n) + ": ok (" + load.level.name + ")\n";
    } else {
      ++report.failed;
      report.text += "level" + std::to_string(n) + ": " + std::to_string(load.errors.size()) +
                     (load.errors.size() == 1 ? " error\n" : " errors\n");
      errors += load.message() + "\n";
    }
  }
  report.text += errors;
  report.text += std::to_string(report.checked - report.failed) + " of " +
                 std::to_string(report.checked) + " level files are good\n";
  return report;
}

}  // namespace rl
