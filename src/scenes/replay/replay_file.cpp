#include "scenes/replay/replay_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "platform/input_file.h"
#include "platform/json_depth.h"
#include "platform/json_keys.h"
#include "scenes/game_scenes.h"

namespace rl {

namespace {

using json = nlohmann::json;

// A day of game time at 50 steps a second: no honest ride is longer, and a file that
// claims more would keep a replay running for minutes.
constexpr int64_t kMaxSteps = 4'320'000;
constexpr int kMaxDepth = 8;  // the format nests three deep

std::string shown(const json& value) {
  std::string text = value.dump();
  constexpr size_t kMax = 80;
  if (text.size() > kMax) text = text.substr(0, kMax - 3) + "...";
  return text;
}

std::string hashText(uint64_t hash) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
  return buffer;
}

bool isHashText(const std::string& h) {
  return h.size() == 16 && h.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class Reader {
 public:
  Reader(const json& doc, const std::string& source) : doc_(doc), source_(source) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  void fail(const std::string& field, const std::string& problem, const json* value) {
    if (failed()) return;  // the first problem is the one reported
    error_ = source_ + ": " + field + ": " + problem;
    if (value != nullptr) error_ += ", got " + shown(*value);
  }

  const json* field(const char* name) {
    used_.insert(name);
    auto it = doc_.find(name);
    if (it == doc_.end()) {
      fail(name, "missing", nullptr);
      return nullptr;
    }
    return &*it;
  }

  // A whole number in [lo, hi] under `name` (or the value `v` for a nested path).
  bool whole(const std::string& path, const json& v, int64_t lo, int64_t hi, int64_t* out) {
    if (!v.is_number_integer()) {
      fail(path, "must be a whole number", &v);
      return false;
    }
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(hi)) {
      fail(path, "must be in " + std::to_string(lo) + " .. " + std::to_string(hi), &v);
      return false;
    }
    const int64_t n = v.get<int64_t>();
    if (n < lo || n > hi) {
      fail(path, "must be in " + std::to_string(lo) + " .. " + std::to_string(hi), &v);
      return false;
    }
    *out = n;
    return true;
  }
  bool whole(const char* name, int64_t lo, int64_t hi, int64_t* out) {
    const json* v = field(name);
    return v != nullptr && whole(name, *v, lo, hi, out);
  }

  // A field that older files do not have: none when absent.
  const json* optionalField(const char* name) {
    used_.insert(name);
    auto it = doc_.find(name);
    return it == doc_.end() ? nullptr : &*it;
  }

  const json* text(const char* name) {
    const json* v = field(name);
    if (v != nullptr && !v->is_string()) {
      fail(name, "must be a text", v);
      return nullptr;
    }
    return v;
  }

  void unknownFields() {
    for (auto it = doc_.begin(); it != doc_.end(); ++it) {
      if (!used_.count(it.key())) fail(it.key(), "not a replay field", &it.value());
    }
  }

 private:
  const json& doc_;
  const std::string& source_;
  std::set<std::string> used_;
  std::string error_;
};

}  // namespace

const char* rideResultName(RideResult result) {
  switch (result) {
    case RideResult::Finished:
      return "finished";
    case RideResult::Fell:
      return "fell";
    case RideResult::Timeout:
      break;
  }
  return "timeout";
}

std::optional<RideResult> rideResultFromName(const std::string& name) {
  for (RideResult r : {RideResult::Finished, RideResult::Fell, RideResult::Timeout}) {
    if (name == rideResultName(r)) return r;
  }
  return std::nullopt;
}

InputMask Replay::maskAt(int64_t step) const {
  if (step < 0) return 0;
  for (const InputRun& run : inputs) {
    if (step < run.steps) return run.mask;
    step -= run.steps;
  }
  return 0;
}

InputMask InputCursor::at(int64_t step) {
  if (step < 0) return 0;
  if (step < start_) {
    run_ = 0;
    start_ = 0;
  }
  const std::vector<InputRun>& runs = *runs_;
  while (run_ < runs.size() && step >= start_ + runs[run_].steps) {
    start_ += runs[run_].steps;
    ++run_;
    ++visited_;
  }
  return run_ < runs.size() ? runs[run_].mask : InputMask{0};
}

int64_t Replay::inputSteps() const {
  int64_t total = 0;
  for (const InputRun& run : inputs) total += run.steps;
  return total;
}

void Replay::addStep(InputMask mask) {
  if (!inputs.empty() && inputs.back().mask == mask) {
    ++inputs.back().steps;
  } else {
    inputs.push_back({mask, 1});
  }
}

std::string replayToJson(const Replay& r) {
  // Written by hand so that each run takes one line: a long ride stays readable.
  std::ostringstream out;
  out << "{\n";
  out << "  \"version\": " << r.version << ",\n";
  out << "  \"gameVersion\": " << json(r.gameVersion).dump() << ",\n";
  out << "  \"level\": " << r.level << ",\n";
  out << "  \"bike\": " << r.bike << ",\n";
  if (r.levelHash) out << "  \"levelHash\": \"" << hashText(*r.levelHash) << "\",\n";
  out << "  \"result\": \"" << rideResultName(r.result) << "\",\n";
  out << "  \"steps\": " << r.steps << ",\n";
  out << "  \"finishStep\": " << (r.finishStep ? std::to_string(*r.finishStep) : "null") << ",\n";
  out << "  \"time\": " << json(r.time).dump() << ",\n";
  out << "  \"score\": " << r.score << ",\n";
  out << "  \"finalHash\": \"" << hashText(r.finalHash) << "\",\n";
  out << "  \"inputs\": [";
  for (size_t i = 0; i < r.inputs.size(); ++i) {
    out << (i == 0 ? "\n" : ",\n") << "    [" << static_cast<int>(r.inputs[i].mask) << ", "
        << r.inputs[i].steps << "]";
  }
  out << (r.inputs.empty() ? "]\n" : "\n  ]\n");
  out << "}\n";
  return out.str();
}

namespace {

// The text as a JSON object: within the size and depth caps, valid, no field given
// twice. False with the reason in *error otherwise.
bool replayDocument(const std::string& text, const std::string& source, json& doc,
                    std::string* error) {
  if (text.size() > kMaxReplayBytes) {
    *error = source + ": the file is larger than " + std::to_string(kMaxReplayBytes >> 20) +
             " MiB, got " + std::to_string(text.size()) + " bytes";
    return false;
  }
  if (jsonNestingDepth(text, kMaxDepth) > kMaxDepth) {
    *error = source + ": nested deeper than a replay can be (at most " + std::to_string(kMaxDepth) +
             " levels)";
    return false;
  }
  doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    *error = source + ": not valid JSON";
    return false;
  }
  if (const std::string repeated = repeatedJsonKey(text); !repeated.empty()) {
    *error = source + ": " + repeated + ": the field appears twice (the last one would count)";
    return false;
  }
  if (!doc.is_object()) {
    *error = source + ": must be a JSON object, got " + shown(doc);
    return false;
  }
  return true;
}

// What ride it is: the format and game versions, the level, the bike, the level's
// hash and the result.
void readRideIdentity(Reader& in, const json& doc, Replay& r) {
  int64_t n = 0;
  if (in.whole("version", 1, 1'000'000, &n) && n != kReplayFormatVersion) {
    in.fail("version", "this program reads version " + std::to_string(kReplayFormatVersion),
            doc.find("version").operator->());
  }
  r.version = static_cast<int>(n);
  if (const json* v = in.text("gameVersion")) {
    if (v->get<std::string>().size() > 64)
      in.fail("gameVersion", "longer than 64 characters", v);
    else
      r.gameVersion = v->get<std::string>();
  }
  if (in.whole("level", 1, kLevelCount, &n)) r.level = static_cast<int>(n);
  if (in.whole("bike", 1, 3, &n)) r.bike = static_cast<int>(n);
  if (const json* v = in.optionalField("levelHash")) {
    if (!v->is_string() || !isHashText(v->get<std::string>()))
      in.fail("levelHash", "must be 16 lower-case hexadecimal digits", v);
    else
      r.levelHash = std::stoull(v->get<std::string>(), nullptr, 16);
  }
  if (const json* v = in.text("result")) {
    if (auto result = rideResultFromName(v->get<std::string>()))
      r.result = *result;
    else
      in.fail("result", "must be \"finished\", \"fell\" or \"timeout\"", v);
  }
}

// How the ride went: its steps, the finish step, the time, the score and the final hash.
void readRideOutcome(Reader& in, Replay& r) {
  int64_t n = 0;
  in.whole("steps", 0, kMaxSteps, &r.steps);
  if (const json* v = in.field("finishStep")) {
    if (!v->is_null() && in.whole("finishStep", *v, 1, std::max<int64_t>(1, r.steps), &n)) {
      r.finishStep = n;
    }
    if (!in.failed() && (r.result == RideResult::Finished) != r.finishStep.has_value()) {
      in.fail("finishStep",
              r.finishStep ? "must be null unless the result is \"finished\""
                           : "must be a step number when the result is \"finished\"",
              v);
    }
  }
  if (const json* v = in.field("time")) {
    if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < 0.0 ||
        v->get<double>() > 1e7) {
      in.fail("time", "must be a number of seconds in 0 .. 10000000", v);
    } else {
      r.time = v->get<double>();
    }
  }
  if (in.whole("score", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
               &n)) {
    r.score = static_cast<int>(n);
  }
  if (const json* v = in.text("finalHash")) {
    const std::string h = v->get<std::string>();
    if (!isHashText(h))
      in.fail("finalHash", "must be 16 lower-case hexadecimal digits", v);
    else
      r.finalHash = std::stoull(h, nullptr, 16);
  }
}

// The inputs, as [mask, steps] runs that cover the ride's steps exactly.
void readRideInputs(Reader& in, Replay& r) {
  if (const json* v = in.field("inputs")) {
    if (!v->is_array()) in.fail("inputs", "must be a list of [mask, steps] pairs", v);
    // The steps so far, kept as the runs are read: summing them again for every run
    // made a file of a million short runs take minutes.
    int64_t covered = 0;
    if (v->is_array()) r.inputs.reserve(v->size());
    for (size_t i = 0; v->is_array() && i < v->size() && !in.failed(); ++i) {
      const json& run = (*v)[i];
      const std::string path = "inputs[" + std::to_string(i) + "]";
      if (!run.is_array() || run.size() != 2) {
        in.fail(path, "must be a [mask, steps] pair", &run);
        break;
      }
      int64_t mask = 0, steps = 0;
      if (!in.whole(path + "[0]", run[0], 0, kAllInputs, &mask)) break;
      if (!in.whole(path + "[1]", run[1], 1, kMaxSteps, &steps)) break;
      r.inputs.push_back({static_cast<InputMask>(mask), steps});
      covered += steps;  // at most kMaxSteps + kMaxSteps: no overflow
      if (covered > kMaxSteps)
        in.fail(path + "[1]", "the runs add up to more than the steps", &run[1]);
    }
    if (!in.failed() && covered != r.steps) {
      in.fail("inputs",
              "the runs cover " + std::to_string(covered) + " steps, not the ride's " +
                  std::to_string(r.steps),
              nullptr);
    }
  }
}

}  // namespace

ReplayLoad parseReplay(const std::string& text, const std::string& source) {
  ReplayLoad load;
  json doc;
  if (!replayDocument(text, source, doc, &load.error)) return load;
  Reader in(doc, source);
  readRideIdentity(in, doc, load.replay);
  readRideOutcome(in, load.replay);
  readRideInputs(in, load.replay);
  in.unknownFields();
  if (in.failed()) {
    load.replay = {};
    load.error = in.error();
  }
  return load;
}

ReplayLoad loadReplayFile(const std::filesystem::path& file) {
  InputFile in = readInputFile(file, kMaxReplayBytes);
  if (!in.ok()) {
    ReplayLoad load;
    load.error = in.error;
    return load;
  }
  return parseReplay(in.text, file.string());
}

bool writeReplayFile(const std::filesystem::path& file, const Replay& replay, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = file.string() + ": " + why;
    return false;
  };
  std::error_code ec;
  const std::filesystem::path dir = file.parent_path();
  if (!dir.empty()) {
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail("cannot make the folder: " + ec.message());
  }
  const std::filesystem::path temp = file.string() + ".tmp-" + std::to_string(::getpid());
  const std::string text = replayToJson(replay);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(std::string("cannot write: ") + std::strerror(errno));
  size_t done = 0;
  bool ok = true;
  std::string why;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      why = std::string("cannot write: ") + std::strerror(errno);
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    why = std::string("cannot flush to the disk: ") + std::strerror(errno);
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = std::string("cannot close: ") + std::strerror(errno);
  }
  if (ok && std::rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    why = std::string("cannot replace: ") + std::strerror(errno);
  }
  if (!ok) {
    std::filesystem::remove(temp, ec);
    return fail(why);
  }
  // The rename itself is durable once the folder is flushed.
  const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool betterBestRide(const Replay& ride, const Replay& kept) {
  return ride.score > kept.score || (ride.score == kept.score && ride.time < kept.time);
}

bool rodeAnotherLevelFile(const Replay& kept, const Replay& ride) {
  // A file without the hash is older than the hash: taken to be of the same road.
  return kept.levelHash && ride.levelHash && *kept.levelHash != *ride.levelHash;
}

KeepResult keepBetterRide(const std::filesystem::path& file, const Replay& ride, std::string* error,
                          const std::function<void()>& waiting) {
  std::error_code ec;
  const std::filesystem::path dir = file.parent_path().empty() ? "." : file.parent_path();
  std::filesystem::create_directories(dir, ec);
  // The folder itself is the lock, so no lock file is left beside the rides; the
  // lock goes with the process, so a copy killed while holding it blocks no other.
  const int lock = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK && waiting) waiting();
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  KeepResult result = KeepResult::Kept;
  const ReplayLoad kept = loadReplayFile(file);
  // A ride kept from another version of the level's file (a reshaped level) rides
  // another road: any finish of this one beats it.
  if (kept.ok() && kept.replay.level == ride.level && kept.replay.result == RideResult::Finished &&
      !rodeAnotherLevelFile(kept.replay, ride) && !betterBestRide(ride, kept.replay)) {
    result = KeepResult::NotBetter;
  } else if (!writeReplayFile(file, ride, error)) {
    result = KeepResult::Failed;
  }
  if (lock >= 0) ::close(lock);  // and with it the lock
  return result;
}

int removeStaleReplayTemps(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  int removed = 0;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only our own names: level<N>.json.tmp-<PID>, and the world record's copies
    // world-level<N>-bike<B>-ride<R>.json.tmp-<PID>.
    static const std::regex ours(
        R"((?:level[0-9]{1,9}|world-level[0-9]{1,9}-bike[0-9]-ride[0-9]{1,18})\.json\.tmp-([0-9]{1,9}))");
    std::smatch m;
    if (!std::regex_match(name, m, ours)) continue;
    const std::string pidText = m[1].str();
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    // A copy still writing it is alive and quick (one write and a flush); its
    // process id may be another program's after a restart, hence the age as well.
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    const bool writerGone = pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH);
    const auto written = fs::last_write_time(it->path(), fileEc);
    const bool old = !fileEc && now - written > std::chrono::minutes(10);
    if ((writerGone || old) && fs::remove(it->path(), fileEc)) ++removed;
  }
  return removed;
}

}  // namespace rl
