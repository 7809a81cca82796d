/*
 * Turns the samples of a timing run into a short text report: the frame rate, frame time
 * percentiles, triangle counts, the time to the first frame and the process's peak memory. It
 * sorts copies, so the recorded samples keep their order, and leaves out the parts that have no
 * data.
 */
#include "app/frame_stats.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace rl::app {
namespace {

double peakMemoryMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

}  // namespace

void FrameStats::print(std::ostream& out, const std::string& level, int width, int height,
                       bool headless) const {
  if (frameSeconds.empty()) return;
  std::vector<double> sorted = frameSeconds;
  std::sort(sorted.begin(), sorted.end());
  // The rate is frames over summed time, not a mean of rates: frames of 10 ms and 30 ms give 2 /
  // 0.04 = 50.
  double total = 0.0;
  for (double s : sorted) total += s;
  // Picks by truncated index, without interpolation: of 4 samples, 0.5 takes index 2 and 0.99
  // (3.96) takes index 3. The clamp keeps q = 1 inside the vector.
  const auto at = [&](double q) {
    return sorted[std::min(sorted.size() - 1,
                           static_cast<size_t>(q * static_cast<double>(sorted.size())))];
  };
  char line[256];
  out << "bench: level " << level << ", "
      << (headless ? "headless" : std::to_string(width) + "x" + std::to_string(height))
      << (rendererName.empty() ? "" : ", " + rendererName + " renderer") << ", " << sorted.size()
      << " frames, uncapped\n";
  std::snprintf(line, sizeof line, "frames per second: %.1f\n",
                static_cast<double>(sorted.size()) / total);
  out << line;
  std::snprintf(line, sizeof line,
                "frame time: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n",
                at(0.5) * 1000.0, at(0.99) * 1000.0, sorted.back() * 1000.0);
  out << line;
  if (!triangles.empty()) {
    std::vector<int> t = triangles;
    std::sort(t.begin(), t.end());
    std::snprintf(line, sizeof line, "triangles per frame: median %d, most %d\n", t[t.size() / 2],
                  t.back());
    out << line;
  }
  if (firstDrawnSeconds >= 0.0) {
    std::snprintf(line, sizeof line, "first frame drawn after: %.1f ms\n",
                  firstDrawnSeconds * 1000.0);
    out << line;
  }
  std::snprintf(line, sizeof line, "peak memory: %.1f MiB\n", peakMemoryMiB());
  out << line;
}

}  // namespace rl::app
