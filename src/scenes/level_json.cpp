/*
 * Builds a JSON tree from parser events and then reads typed, range-checked values out of it,
 * naming the field path in each complaint. DocumentBuilder keeps a stack of the containers still
 * open; each new value goes into the one on top, and the same stack yields the path for errors.
 * Fields wraps one finished object, notes every key it is asked for, and on destruction reports
 * the keys nobody asked for. Both append to a caller-owned error list and hold references to it
 * and to the source name, so these must outlive them. A bad field does not stop the reading, while
 * a syntax error does.
 */
#include "scenes/level_json.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/input_file.h"
#include "platform/physics/physics_number.h"

namespace rl::levelfile {

// A dump of up to 80 bytes is returned whole; a longer one becomes its first 77 bytes plus "...",
// so the result never exceeds 80.
std::string shown(const json& value) {
  std::string text = value.dump();
  constexpr size_t kMax = 80;
  if (text.size() > kMax) text = text.substr(0, kMax - 3) + "...";
  return text;
}

// ---- the document builder ----

bool DocumentBuilder::start_object(std::size_t) {
  // With two elements already in the array "points", this gives "points[2]". Taken after place(),
  // the size would be 3 and the path would name the wrong element.
  std::string path = currentPath();  // before the new element counts in its parent
  json* made = place(json::object());
  // The raw pointer stays good while this frame is open, because values are added only to the
  // container on top of the stack. The parent cannot grow, and so cannot move its elements, until
  // this frame is popped.
  stack_.push_back({made, std::move(path), {}, {}});
  return true;
}

// A repeated name is reported but parsing goes on, so later mistakes still come to light; place()
// then overwrites the first value with the second.
bool DocumentBuilder::key(string_t& value) {
  Frame& top = stack_.back();
  if (!top.keys.insert(value).second) {
    errors_.push_back(source_ + ": " + join(top.path, value) +
                      ": the field appears twice (the last one would count)");
  }
  // place() stores the coming value under this name, and currentPath() uses it until the next key
  // arrives.
  top.pendingKey = value;
  return true;
}

bool DocumentBuilder::start_array(std::size_t) {
  std::string path = currentPath();  // before the new element counts in its parent
  json* made = place(json::array());
  stack_.push_back({made, std::move(path), {}, {}});
  return true;
}

// Returning false makes the parser stop, which leaves the tree half built. The library also calls
// this for a number too large for a double, not just for broken syntax.
bool DocumentBuilder::parse_error(std::size_t position, const std::string& lastToken,
                                  const nlohmann::detail::exception& ex) {
  // The library's text starts with its own "[json.exception...] " tag.
  std::string what = shortJsonError(ex.what());
  // The tag is cut only when the text begins with it, so a "] " later in an ordinary message does
  // no harm.
  if (const size_t close = what.find("] ");
      what.rfind("[json", 0) == 0 && close != std::string::npos) {
    what = what.substr(close + 2);
  }
  const std::string where = currentPath();
  errors_.push_back(source_ + ": " + lineColumn(position) + (where.empty() ? "" : ": " + where) +
                    ": not valid JSON: " + what + ", got '" + excerpt(lastToken) + "'");
  return false;
}

// Gives the path of the value about to be placed. In an array that is the current size used as an
// index; in an object it is the last key seen. The root has an empty path.
std::string DocumentBuilder::currentPath() const {
  if (stack_.empty()) return {};
  const Frame& top = stack_.back();
  if (top.value->is_array()) return top.path + "[" + std::to_string(top.value->size()) + "]";
  return join(top.path, top.pendingKey);
}

// Stores the value in the innermost open container and returns the address of the stored copy,
// which the start_ methods keep in their frame. With no container open, the value becomes the
// root.
json* DocumentBuilder::place(json value) {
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

std::string DocumentBuilder::lineColumn(std::size_t position) const {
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

// ---- fields ----

Fields::Fields(const json& value, std::string path, const std::string& source,
               std::vector<std::string>& errors)
    : value_(value), path_(std::move(path)), source_(source), errors_(errors) {
  if (!value_.is_object()) {
    fail(path_, "expected an object", &value_);
    // From here on has() answers false, so later reads find nothing, require() stays quiet and the
    // destructor reports no unknown fields. The one error above stands for the whole object.
    valid_ = false;
  }
}

// Unknown fields are reported when the object goes out of scope, after all reads had their chance
// to mark keys as used. Each optional field must therefore be asked for even when its value will
// not be needed.
Fields::~Fields() {
  if (!valid_) return;
  // A destructor must not throw; only running out of memory could here, and then the
  // unknown fields go unreported rather than ending the program.
  try {
    for (const auto& [key, item] : value_.items()) {
      if (used_.count(key) == 0) fail(at(key), "unknown field", &item);
    }
  } catch (...) {
  }
}

bool Fields::integer(const std::string& key, int32_t& out, int64_t lo, int64_t hi, bool required) {
  const json* item = required ? require(key) : find(key);
  if (item == nullptr) return false;
  // The parser stores 2.0 as a floating-point number, so it is turned down here although its value
  // is whole.
  if (!item->is_number_integer()) {
    fail(at(key), item->is_number() ? "expected a whole number" : "expected a number", item);
    return false;
  }
  // Values above INT64_MAX are capped before the cast. Without that, 18446744073709551615 would
  // turn into -1 and could pass a range that allows negatives.
  const int64_t v = item->is_number_unsigned()
                        ? static_cast<int64_t>(std::min<uint64_t>(item->get<uint64_t>(), INT64_MAX))
                        : item->get<int64_t>();
  if (v < lo || v > hi) {
    fail(at(key), "must be in " + std::to_string(lo) + " .. " + std::to_string(hi), item);
    return false;
  }
  // The cast loses nothing as long as the caller's lo and hi themselves fit in 32 bits.
  out = static_cast<int32_t>(v);
  return true;
}

bool Fields::boolean(const std::string& key, bool& out, bool required) {
  const json* item = required ? require(key) : find(key);
  if (item == nullptr) return false;
  if (!item->is_boolean()) {
    fail(at(key), "expected true or false", item);
    return false;
  }
  out = item->get<bool>();
  return true;
}

bool Fields::text(const std::string& key, std::string& out, bool required, size_t maxLength) {
  const json* item = required ? require(key) : find(key);
  if (item == nullptr) return false;
  if (!item->is_string()) {
    fail(at(key), "expected a text", item);
    return false;
  }
  const std::string v = item->get<std::string>();
  // The empty text is refused, so callers can use an empty string to mean "not given". The length
  // is in bytes, so a letter outside ASCII takes more than one.
  if (v.empty() || v.size() > maxLength) {
    fail(at(key), "must be 1 to " + std::to_string(maxLength) + " characters", item);
    return false;
  }
  out = v;
  return true;
}

bool Fields::color(const std::string& key, Color& out, bool required) {
  const json* item = required ? require(key) : find(key);
  if (item == nullptr) return false;
  if (!item->is_string() || !parseColor(item->get<std::string>(), out)) {
    fail(at(key), "expected a colour \"#rrggbb\" or \"#rrggbbaa\"", item);
    return false;
  }
  return true;
}

bool Fields::pointsValue(const json& item, const std::string& path, std::vector<Vec2>& out,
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
  // Tested before the loop, and reported without the value, so that an oversized list is neither
  // walked nor dumped into a message.
  if (item.size() > kMaxPoints) {
    fail(path,
         "has " + std::to_string(item.size()) + " points; at most " + std::to_string(kMaxPoints),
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
    // The comparison is with the last point that could be read; an unreadable one was skipped and
    // does not take part. The last point is not compared with the first.
    if (!list.empty() && (p - list.back()).length() < 0.01f) {
      fail(at, "repeats the point before it (points must be at least 0.01 apart)", &item[i]);
      good = false;
    }
    // A repeated point is kept too, so the next one is measured against its direct neighbour. The
    // list is dropped in the end because good is already false.
    list.push_back(p);
  }
  if (good) out = std::move(list);
  return good;
}

bool Fields::numberValue(const json& item, const std::string& path, float& out, double lo,
                         double hi) {
  if (!item.is_number()) {
    fail(path, "expected a number", &item);
    return false;
  }
  // The check sees the full double; narrowing to float happens only once it has passed.
  const double v = item.get<double>();
  switch (checkPhysicsNumber(v, {lo, hi})) {
    case NumberFault::NotFinite:
      fail(path, "not a finite number", &item);
      return false;
    case NumberFault::OutOfRange:
      fail(path, "must be in " + range(lo) + " .. " + range(hi), &item);
      return false;
    case NumberFault::None:
      break;
  }
  out = static_cast<float>(v);
  return true;
}

bool Fields::vec2Value(const json& item, const std::string& path, Vec2& out, double lo, double hi) {
  if (!item.is_array() || item.size() != 2) {
    fail(path, "expected [x, y]", &item);
    return false;
  }
  Vec2 v;
  // Both read, so both are reported when both are bad.
  const bool goodX = numberValue(item[0], path + "[0]", v.x, lo, hi);
  const bool goodY = numberValue(item[1], path + "[1]", v.y, lo, hi);
  const bool good = goodX && goodY;
  if (good) out = v;
  return good;
}

// An absent list is no error. Entries that are not objects are reported and skipped, so the index
// handed to read is the position in the file and may run ahead of what the caller has collected.
void Fields::list(const std::string& key, const std::function<void(Fields&, size_t)>& read) {
  const json* item = find(key);
  if (item == nullptr) return;
  if (!item->is_array()) {
    fail(at(key), "expected a list", item);
    return;
  }
  for (size_t i = 0; i < item->size(); ++i) {
    // Lives for one round of the loop, so an entry's unknown fields are reported before the next
    // entry is read.
    Fields element((*item)[i], at(key) + "[" + std::to_string(i) + "]", source_, errors_);
    if (element.valid()) read(element, i);
  }
}

// Unlike the other reads, this returns true for an absent key and leaves out as it was. One bad
// number rejects the whole list, though the rest are still checked.
bool Fields::indices(const std::string& key, std::vector<int>& out, int count) {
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
    // The type test comes first because get() is only meaningful for a number. Unsigned values
    // beyond the int64_t range come out negative and fail the second test.
    if (!e.is_number_integer() || e.get<int64_t>() < 0 || e.get<int64_t>() >= count) {
      fail(p,
           "no segment with this number (the loop has " + std::to_string(count) +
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

// Accepts upper and lower case digits and changes out only when every pair is valid. "#ff8000"
// gives 255, 128, 0 and, with no fourth pair, alpha 255. The length test comes first, so the fixed
// offsets below stay inside the text.
bool Fields::parseColor(const std::string& text, Color& out) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  auto hex = [&](size_t i, uint8_t& v) {
    unsigned value = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char c = text[k];
      // Makes room for the next digit: for "80", 8 is shifted to 128 and then 0 is added.
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        return false;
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

}  // namespace rl::levelfile
