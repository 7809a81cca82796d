/*
 * Turns single JSON values into the types a rig needs, reporting a bad one under its full path.
 * The field readers go through member(), which tells an absent key from a present one, then test
 * the kind and range before converting. After a problem they record it and return a fallback or an
 * empty or partial result instead of throwing, so parsing code can carry on and ask for failed()
 * later. The tuning readers add limits looked up by key.
 */
#include "bike/rig_reader.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace rl::rigfile {

std::string shown(const json& value) {
  std::string text = value.dump();
  // Keeps messages short: 60 characters are shown whole, while 80 become the first 57 and three
  // dots, again 60.
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

// Returns a pointer into the document, valid while the document is unchanged. A key whose value is
// null counts as present, so the caller's test of the kind reports it.
const json* Reader::member(const json& obj, const std::string& path, const char* key,
                           bool required) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    // An absent optional key is no error; the null result just tells the caller to use its
    // fallback.
    if (required) fail(path + key, "is missing");
    return nullptr;
  }
  return &*it;
}

namespace {

std::string rangeText(PhysicsRange range) {
  std::ostringstream s;
  s << range.lo << " .. " << range.hi;
  return s.str();
}

}  // namespace

float Reader::number(const json& obj, const std::string& path, const char* key, float fallback,
                     bool required, PhysicsRange range) {
  const json* v = member(obj, path, key, required);
  if (!v) return fallback;
  if (!v->is_number()) {
    failValue(path + key, *v, "expected a number");
    return fallback;
  }
  // Tested as a double, before the conversion to float could lose the problem: 1e39 is an ordinary
  // double but lies beyond the largest float, about 3.4e38.
  switch (checkPhysicsNumber(v->get<double>(), range)) {
    case NumberFault::NotFinite:
      failValue(path + key, *v, "expected a number that is finite in single precision");
      return fallback;
    case NumberFault::OutOfRange:
      failValue(path + key, *v, "expected a number in " + rangeText(range));
      return fallback;
    case NumberFault::None:
      break;
  }
  return v->get<float>();
}

int32_t Reader::tuningInteger(const json& obj, const std::string& path, const char* key,
                              int32_t fallback) {
  const json* v = member(obj, path, key, false);
  if (!v) return fallback;
  // Looks the key up a second time so that the test for a whole number stays in one place.
  const int32_t value =
      integer(obj, path, key, fallback);  // reports what is no 32-bit whole number
  // Used without a test, so the key must be one that tuningRange knows.
  const PhysicsRange range = *tuningRange(key);
  // A value such as 2.5 has been reported by integer() already; this condition keeps it from being
  // reported again as out of range.
  if (v->is_number_integer() &&
      checkPhysicsNumber(static_cast<double>(value), range) != NumberFault::None) {
    failValue(path + key, *v, "expected a whole number in " + rangeText(range));
    return fallback;
  }
  return value;
}

float Reader::tuningNumber(const json& obj, const std::string& path, const char* key,
                           float fallback) {
  // Always optional, and limited by the key's own range in place of the general one.
  return number(obj, path, key, fallback, false, *tuningRange(key));
}

int32_t Reader::integer(const json& obj, const std::string& path, const char* key, int32_t fallback,
                        bool required) {
  const json* v = member(obj, path, key, required);
  if (!v) return fallback;
  // An unsigned value above INT64_MAX would wrap through get<int64_t>().
  const bool fits = v->is_number_unsigned()
                        ? v->get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)
                        : v->is_number_integer() && v->get<int64_t>() >= INT32_MIN &&
                              v->get<int64_t>() <= INT32_MAX;
  // 3000000000 is refused because it is above 2147483647. So is 3.0, since the parser stores it as
  // a floating-point number.
  if (!fits) {
    failValue(path + key, *v, "expected a 32-bit whole number");
    return fallback;
  }
  return static_cast<int32_t>(v->get<int64_t>());
}

bool Reader::boolean(const json& obj, const std::string& path, const char* key, bool fallback) {
  const json* v = member(obj, path, key, false);
  if (!v) return fallback;
  // Only true and false will do; 0 and 1 are numbers in JSON and are refused.
  if (!v->is_boolean()) {
    failValue(path + key, *v, "expected true or false");
    return fallback;
  }
  return v->get<bool>();
}

std::string Reader::text(const json& obj, const std::string& path, const char* key,
                         const std::string& fallback, bool required) {
  const json* v = member(obj, path, key, required);
  if (!v) return fallback;
  // An empty text is accepted here. Where a name is needed, validateRig refuses it.
  if (!v->is_string()) {
    failValue(path + key, *v, "expected a text");
    return fallback;
  }
  return v->get<std::string>();
}

// Takes the value itself instead of a key, so it serves list elements in points() and the limits
// of a hinge alike.
Vec2 Reader::vec2(const json& value, const std::string& field) {
  // The order matters: the size is known to be 2 before either element is touched, and both are
  // known to be numbers before they are converted.
  if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number() ||
      !std::isfinite(value[0].get<double>()) || !std::isfinite(value[1].get<double>())) {
    failValue(field, value, "expected [x, y]");
    return {};
  }
  // Both coordinates must lie in the range, or the pair is refused as a whole.
  if (checkPhysicsNumber(value[0].get<double>(), kBikeNumberRange) != NumberFault::None ||
      checkPhysicsNumber(value[1].get<double>(), kBikeNumberRange) != NumberFault::None) {
    failValue(field, value, "expected [x, y] in " + rangeText(kBikeNumberRange));
    return {};
  }
  return {value[0].get<float>(), value[1].get<float>()};
}

std::vector<Vec2> Reader::points(const json& obj, const std::string& path, const char* key,
                                 bool required) {
  std::vector<Vec2> out;
  const json* v = member(obj, path, key, required);
  if (!v) return out;
  if (!v->is_array()) {
    failValue(path + key, *v, "expected a list of [x, y]");
    return out;
  }
  for (size_t i = 0; i < v->size(); ++i) {
    // A bad element is reported under its own index, such as "parts[0].points[2]", and adds a zero
    // point. The loop goes on, so the result must not be used once the reader has failed.
    out.push_back(vec2((*v)[i], path + key + "[" + std::to_string(i) + "]"));
  }
  return out;
}

Color Reader::color(const json& obj, const std::string& path, const char* key, Color fallback) {
  const json* v = member(obj, path, key, false);
  if (!v) return fallback;
  const bool good =
      v->is_array() && (v->size() == 3 || v->size() == 4) &&
      std::all_of(v->begin(), v->end(), [](const json& c) {
        // Whole numbers only, tested before narrowing to a byte, where 256 would turn into 0.
        return c.is_number_integer() && c.get<int64_t>() >= 0 && c.get<int64_t>() <= 255;
      });
  if (!good) {
    failValue(path + key, *v, "expected [r, g, b] or [r, g, b, a] with values 0 to 255");
    return fallback;
  }
  Color c;
  c.r = static_cast<uint8_t>((*v)[0].get<int>());
  c.g = static_cast<uint8_t>((*v)[1].get<int>());
  c.b = static_cast<uint8_t>((*v)[2].get<int>());
  // Three values mean an opaque colour: [255, 128, 0] gets an alpha of 255.
  c.a = v->size() == 4 ? static_cast<uint8_t>((*v)[3].get<int>()) : 255;
  return c;
}

// An absent key gives an empty list without an error.
std::vector<std::string> Reader::names(const json& obj, const std::string& path, const char* key) {
  std::vector<std::string> out;
  const json* v = member(obj, path, key, false);
  if (!v) return out;
  if (!v->is_array()) {
    failValue(path + key, *v, "expected a list of part names");
    return out;
  }
  for (size_t i = 0; i < v->size(); ++i) {
    if (!(*v)[i].is_string()) {
      failValue(path + key + "[" + std::to_string(i) + "]", (*v)[i], "expected a part name");
      // The bad element is left out, so after an error the list can be shorter than the one in the
      // file.
      continue;
    }
    out.push_back((*v)[i].get<std::string>());
  }
  return out;
}

}  // namespace rl::rigfile
