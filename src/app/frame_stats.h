// What a --bench-frames run measures of its frames, and its summary on standard output.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace rl::app {

struct FrameStats {
  std::vector<double> frameSeconds;
  std::vector<int> triangles;       // handed to the GPU per frame by the renderer
  double firstDrawnSeconds = -1.0;  // from the program's start to the first present

  std::string rendererName;

  // Frames per second, the median, 99th percentile and worst frame times, triangles per
  // frame, the time to the first drawn frame and the peak memory; nothing without frames.
  void print(std::ostream& out, const std::string& level, int width, int height,
             bool headless) const;
};

}  // namespace rl::app
