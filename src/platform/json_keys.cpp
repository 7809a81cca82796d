#include "platform/json_keys.h"

#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace rl {

namespace {

using json = nlohmann::json;

class KeyChecker : public nlohmann::json_sax<json> {
 public:
  std::string repeated;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& key) override {
    Frame& top = stack_.back();
    top.key = key;
    if (!top.keys.insert(key).second) {
      repeated = path();
      return false;  // stops the parse
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Frame {
    bool object;
    std::set<std::string> keys;
    std::string key;   // the current key, in an object
    size_t index = 0;  // the next element's index, in an array
  };

  // The path of the element being read, built only when a key repeats: building it on
  // every open would cost the square of the depth on a deeply nested file.
  std::string path() const {
    std::string out;
    for (const Frame& f : stack_) {
      if (!f.object) {
        out += "[" + std::to_string(f.index) + "]";
      } else {
        if (!out.empty()) out += ".";
        out += f.key;
      }
    }
    return out;
  }
  bool value() {
    if (!stack_.empty() && !stack_.back().object) ++stack_.back().index;
    return true;
  }
  bool open(bool object) {
    stack_.push_back({object, {}, {}, 0});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return value();
  }

  std::vector<Frame> stack_;
};

}  // namespace

std::string repeatedJsonKey(const std::string& text) {
  KeyChecker checker;
  json::sax_parse(text, &checker, json::input_format_t::json, true);
  return checker.repeated;
}

}  // namespace rl
