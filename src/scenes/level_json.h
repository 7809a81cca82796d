// Reading level files' JSON with the path of every field at hand: the document
// builder reports syntax errors, repeated fields and bad numbers where they are;
// Fields checks each value's type and range and reports fields nobody asked about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/math.h"

namespace rl::levelfile {

using json = nlohmann::json;

// Limits shared by many fields. Coordinates stay well inside the range where
// single precision still resolves a centimetre.
constexpr double kCoord = 100000.0;
constexpr double kAngle = 360.0;

constexpr bool kRequired = true;
constexpr bool kOptional = false;

// A value as it is written in the file, cut short for messages.
std::string shown(const json& value);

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
  bool start_object(std::size_t) override;
  bool key(string_t& value) override;
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override;
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string& lastToken,
                   const nlohmann::detail::exception& ex) override;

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
  std::string currentPath() const;
  json* place(json value);
  bool put(json value) {
    place(std::move(value));
    return true;
  }
  std::string lineColumn(std::size_t position) const;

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
         std::vector<std::string>& errors);
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;
  ~Fields();

  bool valid() const { return valid_; }
  const std::string& path() const { return path_; }
  std::string at(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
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
    std::string line =
        source_ + ": " + (path.empty() ? std::string("(top)") : path) + ": " + problem;
    if (value != nullptr) line += ", got " + shown(*value);
    errors_.push_back(std::move(line));
  }

  // ---- typed reads; each leaves `out` unchanged when the field is bad ----

  bool number(const std::string& key, float& out, double lo, double hi, bool required) {
    const json* item = required ? require(key) : find(key);
    return item != nullptr && numberValue(*item, at(key), out, lo, hi);
  }
  bool integer(const std::string& key, int32_t& out, int64_t lo, int64_t hi, bool required);
  bool boolean(const std::string& key, bool& out, bool required);
  bool text(const std::string& key, std::string& out, bool required, size_t maxLength = 64);
  bool vec2(const std::string& key, Vec2& out, double lo, double hi, bool required) {
    const json* item = required ? require(key) : find(key);
    return item != nullptr && vec2Value(*item, at(key), out, lo, hi);
  }
  bool color(const std::string& key, Color& out, bool required);
  // A list of [x, y] points, consecutive ones at least 0.01 apart.
  bool points(const std::string& key, std::vector<Vec2>& out, size_t minCount, bool required) {
    const json* item = required ? require(key) : find(key);
    return item != nullptr && pointsValue(*item, at(key), out, minCount);
  }
  bool pointsValue(const json& item, const std::string& path, std::vector<Vec2>& out,
                   size_t minCount);
  bool numberValue(const json& item, const std::string& path, float& out, double lo, double hi);
  bool vec2Value(const json& item, const std::string& path, Vec2& out, double lo, double hi);

  // Calls `read` with the fields of every object in the list under `key`.
  void list(const std::string& key, const std::function<void(Fields&, size_t)>& read);
  // The list of segment numbers under `key`, each below `count`.
  bool indices(const std::string& key, std::vector<int>& out, int count);

  static bool parseColor(const std::string& text, Color& out);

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

}  // namespace rl::levelfile
