// The windowed frame cap: the level's rate an upper bound, the display's refresh a
// second one when frames are paced by it, and a schedule that keeps the mean rate.
#include "app/frame_pacing.h"

#include <gtest/gtest.h>

namespace rl::app {
namespace {

TEST(FramePacing, TheShortestFrameIsTheSlowerOfTheCapAndNearlyARefresh) {
  struct Case {
    int target, refreshHz;
    bool paced;
    double want;  // seconds
  };
  const Case cases[] = {
      {300, 60, false, 1.0 / 300},   // --no-vsync: the ride's cap alone
      {300, 60, true, 0.95 / 60},    // a ride on a 60 Hz display
      {300, 144, true, 0.95 / 144},  // a faster display: more frames
      {300, 0, true, 0.95 / 60},     // refresh unknown: taken as 60 Hz
      {60, 144, true, 1.0 / 60},     // the menus' 60 stays an upper bound
      {30, 60, true, 1.0 / 30},      //
      {0, 60, false, 1.0},           // a nonsense cap counts as 1 frame a second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.target) + " fps, " + std::to_string(c.refreshHz) + " Hz" +
                 (c.paced ? ", paced" : ""));
    EXPECT_DOUBLE_EQ(shortestFrameSeconds(c.target, c.refreshHz, c.paced), c.want);
  }
}

// Frames whose work ends anywhere inside the period keep the period on average; one
// that ran far too long starts the schedule afresh instead of hurrying the next ones.
TEST(FramePacing, TheScheduleKeepsTheMeanRateAndForgivesALongStall) {
  const double period = 10.0;
  double now = 0.0, deadline = 0.0;
  const double work[] = {1.0, 9.0, 4.0, 12.0, 2.0, 0.5, 7.0, 3.0};  // each frame's own time
  for (double w : work) {
    now += w;
    deadline = nextFrameDeadline(deadline, now, period);
    now = std::max(now, deadline);  // sleeps until the deadline
  }
  EXPECT_DOUBLE_EQ(now, 80.0) << "eight frames of one period each, the 12 made up after it";

  deadline = nextFrameDeadline(80.0, 80.0 + 35.0, period);  // a 35-unit stall
  EXPECT_DOUBLE_EQ(deadline, 115.0) << "no burst of frames to catch up";
  EXPECT_DOUBLE_EQ(nextFrameDeadline(80.0, 99.0, period), 90.0) << "less than a period behind";
}

}  // namespace
}  // namespace rl::app
