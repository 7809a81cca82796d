// Configuration files of arbitrary bytes: loadGameConfig must never crash, hang or
// leak; every problem is one log line naming the file; an accepted value is the
// file's own text (addresses only when they are web addresses); and no identifier
// or address from the file ever reaches the log.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/browser.h"
#include "platform/config.h"
#include "platform/json_keys.h"

namespace {

using namespace rl;

struct Field {
  const char* name;
  std::string GameConfig::*value;
  bool address;
};

const Field kFields[] = {
    {"adsAppId", &GameConfig::adsAppId, false},
    {"bannerAdUnitId", &GameConfig::bannerAdUnitId, false},
    {"interstitialAdUnitId", &GameConfig::interstitialAdUnitId, false},
    {"privacyPolicyUrl", &GameConfig::privacyPolicyUrl, true},
    {"privacyPageUrl", &GameConfig::privacyPageUrl, true},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The overrides would hide what the file says.
  for (const char* v :
       {"RIDGELINE_ADS_APP_ID", "RIDGELINE_BANNER_UNIT_ID", "RIDGELINE_INTERSTITIAL_UNIT_ID",
        "RIDGELINE_PRIVACY_POLICY_URL", "RIDGELINE_PRIVACY_PAGE_URL"}) {
    unsetenv(v);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = fuzz::writeInput("game.json", data, size);
  const std::string source = file.string();
  Log log;
  std::vector<std::string> lines;
  {
    LogCapture capture(log);
    const GameConfig config = loadGameConfig(file, log);
    lines = capture.lines();

    Log textLog;
    const GameConfig fromText = parseGameConfig(fuzz::readFile(file), source, textLog);
    for (const Field& f : kFields) {
      fuzz::check(config.*f.value == fromText.*f.value,
                  std::string("file and text disagree on ") + f.name);
    }

    const std::string text = fuzz::readFile(file);
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    // A key given twice is refused like a file that does not parse: which of the
    // two counts would be the parser's choice, not the file's.
    if (doc.is_discarded() || !doc.is_object() || !repeatedJsonKey(text).empty()) {
      for (const Field& f : kFields)
        fuzz::check((config.*f.value).empty(), "a value from a bad file");
      fuzz::check(!lines.empty(), "a bad file without a message");
    } else {
      for (const Field& f : kFields) {
        const std::string& got = config.*f.value;
        auto it = doc.find(f.name);
        if (it == doc.end() || !it->is_string()) {
          fuzz::check(got.empty(),
                      std::string("a value for ") + f.name + " that the file does not give");
          continue;
        }
        const std::string given = it->get<std::string>();
        if (f.address && !given.empty() && !isWebAddress(given)) {
          fuzz::check(got.empty(), std::string("a non-web address accepted for ") + f.name);
        } else {
          fuzz::check(got == given, std::string("the value of ") + f.name + " is not the file's");
        }
      }
      // No value reaches the log: the same file with every value replaced by a
      // stand-in of the same kind (empty, web address or not) logs the same lines.
      nlohmann::json standIn = doc;
      for (const Field& f : kFields) {
        auto it = standIn.find(f.name);
        if (it == standIn.end() || !it->is_string()) continue;
        const std::string given = it->get<std::string>();
        *it = given.empty() ? "" : isWebAddress(given) ? "https://stand-in.invalid/" : "stand-in";
      }
      Log standInLog;
      LogCapture standInLines(standInLog);
      parseGameConfig(standIn.dump(), source, standInLog);
      if (standInLines.lines() != lines) {
        std::string both = "the log depends on the values:";
        for (const std::string& line : lines) both += "\n  " + line;
        both += "\nwith stand-ins:";
        for (const std::string& line : standInLines.lines()) both += "\n  " + line;
        fuzz::fail(both);
      }
    }
  }
  for (const std::string& line : lines) fuzz::checkNamesSource(line, source);
  return 0;
}
