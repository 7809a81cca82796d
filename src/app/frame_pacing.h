// How long a windowed frame lasts at the least, and when the next one may start.
#pragma once

#include <algorithm>

namespace rl::app {

// The shortest frame, in seconds: the level's target frame rate is an upper bound
// always; paced by the display, a frame also lasts nearly one refresh (95 % of it,
// so a timer that runs slightly slow, or a refresh rate rounded down to whole hertz,
// never makes a frame miss its refresh and wait for the next). Where vsync works the
// present waits for the refresh itself; where it does not (a virtual X server, a
// driver that ignores it) the timer alone keeps the rate near the display's.
// `refreshHz` <= 0 (unknown) counts as 60.
inline double shortestFrameSeconds(int targetFrameRate, int refreshHz, bool pacedByDisplay) {
  const double cap = 1.0 / std::max(1, targetFrameRate);
  if (!pacedByDisplay) return cap;
  const double refresh = refreshHz > 0 ? refreshHz : 60;
  return std::max(cap, 0.95 / refresh);
}

// The start of the next frame, on a steady schedule `period` apart from the last
// `deadline`, so the mean rate is the cap's even where presents land on whole
// refreshes; a frame that ran late by more than a period starts the schedule again
// from `now` instead of hurrying to catch up. Any unit of time.
template <typename Time, typename Duration>
Time nextFrameDeadline(Time deadline, Time now, Duration period) {
  const Time next = deadline + period;
  return next + period < now ? now : next;
}

}  // namespace rl::app
