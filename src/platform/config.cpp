#include "platform/config.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "platform/browser.h"
#include "platform/input_file.h"
#include "platform/json_keys.h"
#include "platform/log.h"

namespace rl {
namespace {

// A few addresses and identifiers; far more than any configuration needs.
constexpr size_t kMaxConfigBytes = size_t{1024} * 1024;

struct Field {
  const char* name;      // key in the file
  const char* variable;  // environment override
  std::string GameConfig::*value;
  bool address;  // must be an http(s) address or a shipped page's name
};

bool isAddressValue(const std::string& value) {
  return isWebAddress(value) || isShippedPageName(value);
}

// A file:// address for an absolute path: every byte but the unreserved ones and "/"
// percent-encoded, so a space or a "#" in a folder name stays part of the path.
std::string fileAddress(const std::filesystem::path& path) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : path.generic_string()) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

constexpr Field kFields[] = {
    {"adsAppId", "RIDGELINE_ADS_APP_ID", &GameConfig::adsAppId, false},
    {"bannerAdUnitId", "RIDGELINE_BANNER_UNIT_ID", &GameConfig::bannerAdUnitId, false},
    {"interstitialAdUnitId", "RIDGELINE_INTERSTITIAL_UNIT_ID", &GameConfig::interstitialAdUnitId,
     false},
    {"privacyPolicyUrl", "RIDGELINE_PRIVACY_POLICY_URL", &GameConfig::privacyPolicyUrl, true},
    {"privacyPageUrl", "RIDGELINE_PRIVACY_PAGE_URL", &GameConfig::privacyPageUrl, true},
};

// How a wrong value is named in a message. Numbers, booleans and null are shown as
// they are; texts, arrays and objects only by kind, since a text may be an
// identifier that must not reach the log.
std::string describeValue(const nlohmann::json& v) {
  if (v.is_number() || v.is_boolean() || v.is_null()) return v.dump();
  if (v.is_string()) return "a text";
  if (v.is_array()) return "an array";
  return "an object";
}

GameConfig& processConfig() {
  static GameConfig config;
  return config;
}

}  // namespace

GameConfig parseGameConfig(const std::string& text, const std::string& source, Log& log) {
  GameConfig config;
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    log.error("config: " + source + " is not valid JSON (at byte " + std::to_string(e.byte) +
              "); playing without ads configuration");
    return config;
  } catch (const nlohmann::json::exception&) {
    // A number too large for a double ("1e400") is not a syntax error to the parser.
    log.error("config: " + source +
              " is not valid JSON (a number out of range); playing without ads configuration");
    return config;
  }
  if (!doc.is_object()) {
    log.error("config: " + source + " must hold a JSON object, found " + describeValue(doc) +
              "; playing without ads configuration");
    return config;
  }
  if (const std::string repeated = repeatedJsonKey(text); !repeated.empty()) {
    log.error("config: " + source + ": field \"" + repeated +
              "\" appears twice (the last one would count); playing without ads configuration");
    return config;
  }
  for (const Field& f : kFields) {
    auto it = doc.find(f.name);
    if (it == doc.end()) continue;
    if (!it->is_string()) {
      log.error("config: " + source + ": field \"" + f.name + "\" must be a text, found " +
                describeValue(*it) + "; left empty");
      continue;
    }
    std::string value = it->get<std::string>();
    if (f.address && !value.empty() && !isAddressValue(value)) {
      log.error("config: " + source + ": field \"" + f.name +
                "\" must be an http:// or https:// address or a shipped page "
                "(privacy/NAME.html); left empty");
      continue;
    }
    config.*f.value = std::move(value);
  }
  for (const auto& [key, value] : doc.items()) {
    bool known = false;
    for (const Field& f : kFields) known = known || key == f.name;
    if (!known) log.warning("config: " + source + ": unknown field \"" + key + "\" ignored");
  }
  return config;
}

void applyEnvironment(GameConfig& config, Log& log) {
  for (const Field& f : kFields) {
    const char* raw = std::getenv(f.variable);
    if (raw == nullptr || *raw == '\0') continue;
    std::string value = raw;
    if (f.address && !isAddressValue(value)) {
      log.error(std::string("config: environment variable ") + f.variable +
                " must be an http:// or https:// address or a shipped page "
                "(privacy/NAME.html); ignored");
      continue;
    }
    config.*f.value = std::move(value);
  }
}

GameConfig loadGameConfig(const std::filesystem::path& file, Log& log) {
  GameConfig config;
  const InputFile in = readInputFile(file, kMaxConfigBytes);
  if (!in.ok()) {
    log.error("config: " + in.error + "; playing without ads configuration");
  } else {
    config = parseGameConfig(in.text, file.string(), log);
  }
  applyEnvironment(config, log);
  return config;
}

void resolveShippedPages(GameConfig& config, const std::filesystem::path& assetDir,
                         const std::string& pageBase, Log& log) {
  for (const Field& f : kFields) {
    std::string& value = config.*f.value;
    if (!f.address || !isShippedPageName(value)) continue;
    if (!pageBase.empty()) {
      value = pageBase + value;
      continue;
    }
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::absolute(assetDir / value, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec)) {
      log.error("config: \"" + std::string(f.name) + "\" names the shipped page " + value +
                ", but " + (assetDir / value).string() + " is not there; the link opens nothing");
      value.clear();
      continue;
    }
    value = fileAddress(file.lexically_normal());
    allowShippedPageAddress(value);
  }
}

void setGameConfig(GameConfig config) {
  processConfig() = std::move(config);
}
const GameConfig& gameConfig() {
  return processConfig();
}

}  // namespace rl
