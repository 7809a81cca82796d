#include "scenes/world_ghost.h"

#include <nlohmann/json.hpp>
#include <regex>

#include "platform/input_file.h"
#include "scenes/replay/replay_file.h"

namespace rl {

namespace {

constexpr size_t kLongestName = 24;  // characters, as the server allows

std::string copyPrefix(int level, int bike) {
  return "world-level" + std::to_string(level) + "-bike" + std::to_string(bike) + "-ride";
}

// Whether `name` can be shown as a holder's name: 1 to 24 characters, none of them a
// control character (the parser has already checked that it is UTF-8).
bool showableName(const std::string& name) {
  size_t characters = 0;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
    if ((byte & 0xC0) != 0x80) ++characters;  // not a continuation byte
  }
  return characters >= 1 && characters <= kLongestName;
}

}  // namespace

std::string worldRecordRequestPath(int level, int bike) {
  return "/v1/levels/" + std::to_string(level) + "/times?bike=" + std::to_string(bike) + "&limit=1";
}

std::string worldRideRequestPath(int64_t ride) {
  return "/v1/rides/" + std::to_string(ride);
}

WorldRecordRead readWorldRecord(const std::string& body, int level, int bike) {
  using json = nlohmann::json;
  const json answer = json::parse(body, nullptr, false);
  if (answer.is_discarded()) return {{}, "the answer is not JSON: " + excerpt(body)};
  if (!answer.is_object() || !answer.contains("times") || !answer["times"].is_array())
    return {{}, "the answer has no \"times\" list"};
  const auto sameNumber = [&](const char* field, int want) {
    return !answer.contains(field) ||
           (answer[field].is_number_integer() && answer[field].get<int64_t>() == want);
  };
  if (!sameNumber("level", level) || !sameNumber("bike", bike))
    return {{}, "the answer is the table of another level or bike"};
  const json& times = answer["times"];
  if (times.empty()) return {};
  const json& top = times.front();
  if (!top.is_object() || !top.contains("ride") || !top["ride"].is_number_integer() ||
      top["ride"].get<int64_t>() < 1)
    return {{}, "the top row has no ride id"};
  if (!top.contains("player") || !top["player"].is_string() ||
      !showableName(top["player"].get<std::string>()))
    return {{}, "the top row has no display name"};
  return {WorldRecord{top["ride"].get<int64_t>(), top["player"].get<std::string>()}, {}};
}

std::filesystem::path worldRideFile(const std::filesystem::path& folder, int level, int bike,
                                    int64_t ride) {
  return folder / (copyPrefix(level, bike) + std::to_string(ride) + ".json");
}

std::optional<KeptWorldRide> keptWorldRide(const std::filesystem::path& folder, int level,
                                           int bike) {
  const std::regex name(copyPrefix(level, bike) + "([1-9][0-9]{0,17})\\.json");
  std::optional<KeptWorldRide> newest;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::smatch m;
    const std::string file = it->path().filename().string();
    if (!std::regex_match(file, m, name)) continue;
    const int64_t ride = std::stoll(m[1].str());
    if (!newest || ride > newest->ride) newest = KeptWorldRide{ride, it->path()};
  }
  return newest;
}

bool keepWorldRide(const std::filesystem::path& folder, int level, int bike, int64_t ride,
                   const Replay& replay, std::string* error) {
  const std::filesystem::path kept = worldRideFile(folder, level, bike, ride);
  if (!writeReplayFile(kept, replay, error)) return false;
  // Every other copy of the level and bike is of a record that no longer is one (the
  // record can also go back to an older ride, when its holder left the tables).
  const std::regex copy(copyPrefix(level, bike) + "[1-9][0-9]{0,17}\\.json");
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path() == kept || !std::regex_match(it->path().filename().string(), copy)) continue;
    std::error_code removed;
    std::filesystem::remove(it->path(), removed);
  }
  return true;
}

}  // namespace rl
