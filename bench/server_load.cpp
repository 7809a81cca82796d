// Load on running ride servers: CLIENTS concurrent clients (one player each, spread
// over the ports given) submit RIDES replays in all, each waiting for its verdict,
// over keep-alive connections on loopback. The rides are the autopilot's recorded
// rides of the levels given. Printed: how many were accepted, refused or failed,
// the wall-clock time, rides a second, and the requests' median and 99th percentile
// latency.
//
//   server_load [--clients N] [--rides N] [--levels 1,18,29] [--assets DIR] PORT...
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "autopilot/ride_run.h"
#include "platform/engine.h"
#include "scenes/game_scenes.h"
#include "server/ride_check.h"
#include "sound/clips.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rides the level in a fresh engine and returns the ride as JSON, the body the clients post. A
// ride that cannot be set up or does not reach the flag ends the process, so callers get a
// finished ride or nothing.
std::string autopilotRide(const std::filesystem::path& assets, int level) {
  rl::Engine engine;
  rl::GameContent content;
  content.assetDir = assets;
  content.clips = rl::namedGameClips(44100);
  std::string error;
  if (!rl::registerGameScenes(engine, content, &error)) {
    std::fprintf(stderr, "server_load: %s\n", error.c_str());
    std::exit(1);
  }
  rl::RideOptions options;
  options.level = level;
  const rl::RideRun run = rl::runRide(engine, options);
  if (!run.ok() || run.ride.result != rl::RideResult::Finished) {
    std::fprintf(stderr, "server_load: the autopilot does not finish level %d\n", level);
    std::exit(1);
  }
  return rl::replayToJson(run.ride);
}

// Takes the samples by value, so sorting leaves the caller's order alone. The index is p times the
// count, rounded down: of 200 samples, 0.99 picks index 198. The clamp keeps p = 1 inside the
// vector.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 100;
  long rides = 5000;
  std::vector<int> levels = {1};
  std::filesystem::path assets = RIDGELINE_SOURCE_DIR "/assets";
  std::vector<int> ports;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last without its value fails the i + 1 test, falls through to the final
    // branch and prints the usage.
    if (a == "--clients" && i + 1 < argc) {
      clients = std::atoi(argv[++i]);
    } else if (a == "--rides" && i + 1 < argc) {
      rides = std::atol(argv[++i]);
    } else if (a == "--assets" && i + 1 < argc) {
      assets = argv[++i];
    } else if (a == "--levels" && i + 1 < argc) {
      levels.clear();
      std::stringstream list(argv[++i]);
      for (std::string n; std::getline(list, n, ',');) levels.push_back(std::atoi(n.c_str()));
    } else if (!a.empty() && a[0] != '-') {
      ports.push_back(std::atoi(a.c_str()));
    } else {
      std::fprintf(stderr,
                   "usage: server_load [--clients N] [--rides N] [--levels 1,18,29] [--assets DIR] "
                   "PORT...\n");
      return 2;
    }
  }
  if (ports.empty() || clients <= 0 || rides <= 0) {
    std::fprintf(stderr, "server_load: give at least one port, clients and rides above 0\n");
    return 2;
  }
  rl::server::RideCheck config;  // the game's configuration, as the server reads it
  std::string error;
  if (!config.load(assets, &error)) {
    std::fprintf(stderr, "server_load: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> texts;
  // The rides are recorded here, before the clock starts, so the autopilot's work is not in the
  // measured time.
  for (const int level : levels) texts.push_back(autopilotRide(assets, level));

  std::vector<std::string> tokens;
  // Sets one run's player names apart from another's. The remainder has at most 10 digits, so
  // "Load ", stamp and space take at most 16 of the 24 characters kept below, which leaves 8 for
  // the tag.
  const long stamp =
      static_cast<long>(std::chrono::system_clock::now().time_since_epoch().count() % 1000000007);
  for (int c = 0; c < clients; ++c) {
    httplib::Client client("127.0.0.1", ports[static_cast<size_t>(c) % ports.size()]);
    // Letters for the client's number, none of which another passes for in the names'
    // skeleton (as digits and i, l, rn, ... do).
    std::string tag;
    // Lowest digit first: client 12 becomes "db". The empty test lets client 0 through once, as
    // "a".
    for (int n = c; tag.empty() || n > 0; n /= 10) tag += "abdfhjkpqu"[n % 10];
    const std::string name = "Load " + std::to_string(stamp) + " " + tag;  // stamp: digits alike
    const nlohmann::json body{{"name", name.substr(0, 24)}};
    auto r = client.Post("/v1/players", body.dump(), "application/json");
    if (!r || r->status != 201) {
      std::fprintf(stderr, "server_load: cannot make a player: %s\n",
                   r ? r->body.c_str() : "no answer");
      return 1;
    }
    tokens.push_back(nlohmann::json::parse(r->body)["token"].get<std::string>());
  }

  std::atomic<long> next{0}, accepted{0}, refused{0}, failed{0};
  std::mutex mutex;
  std::vector<double> latencies;
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    // c is captured by value because the loop goes on changing it; the rest is shared by reference
    // and outlives the threads, which are joined below.
    threads.emplace_back([&, c] {
      // The same port choice as when the player was made, so a client submits to the server that
      // issued its token.
      httplib::Client client("127.0.0.1", ports[static_cast<size_t>(c) % ports.size()]);
      client.set_keep_alive(true);
      // Five minutes, so that a slow verdict under load counts as latency and not as a failure.
      client.set_read_timeout(300, 0);
      const httplib::Headers headers = {
          {"Authorization", "Bearer " + tokens[static_cast<size_t>(c)]}};
      std::vector<double> mine;
      // Each next++ claims a different ride, so exactly `rides` requests are sent however the
      // threads interleave, and faster clients send more of them.
      for (long i = next++; i < rides; i = next++) {
        // Levels take turns by ride number: with three levels, ride 4 sends the second text.
        const std::string& text = texts[static_cast<size_t>(i) % texts.size()];
        const Clock::time_point t0 = Clock::now();
        auto r = client.Post("/v1/rides", headers, text, "application/json");
        // Timed before the outcome is looked at, so refused and unanswered requests count in the
        // percentiles too.
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!r) {
          if (++failed < 5)
            std::fprintf(
                stderr,
                "server_load: no answer after %.0f ms (request %ld on its connection): %s\n",
                mine.back(), static_cast<long>(mine.size()), httplib::to_string(r.error()).c_str());
        } else if (r->status == 201) {
          ++accepted;
        } else {
          ++refused;
          if (refused < 5) std::fprintf(stderr, "server_load: %d %s\n", r->status, r->body.c_str());
        }
      }
      // Merging once per thread, after its last request, keeps the lock out of the timed requests.
      std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (std::thread& t : threads) t.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf(
      "%ld rides by %d clients on %zu port(s): %ld accepted, %ld refused, %ld failed in %.2f s: "
      "%.1f rides/s; latency median %.1f ms, p99 %.1f ms\n",
      rides, clients, ports.size(), accepted.load(), refused.load(), failed.load(), wall,
      static_cast<double>(rides) / wall, percentile(latencies, 0.5), percentile(latencies, 0.99));
  return failed == 0 && refused == 0 ? 0 : 1;
}
