#include "server/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace rl::server {

bool RateLimit::allow(const std::string& key, int* retryAfterSeconds, Clock::time_point now) {
  if (perMinute_ <= 0.0) return true;  // no limit set
  const double perSecond = perMinute_ / 60.0;
  std::lock_guard lock(mutex_);
  // Full buckets are forgotten now and then, so the table stays as small as the
  // set of clients that were busy lately.
  if (buckets_.size() > 100000) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      const double earned = std::chrono::duration<double>(now - it->second.at).count() * perSecond;
      it = it->second.level + earned >= burst_ ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    const double earned = std::chrono::duration<double>(now - b.at).count() * perSecond;
    b.level = std::min(burst_, b.level + earned);
    b.at = now;
  }
  if (b.level >= 1.0) {
    b.level -= 1.0;
    return true;
  }
  *retryAfterSeconds = std::max(1, static_cast<int>(std::ceil((1.0 - b.level) / perSecond)));
  return false;
}

}  // namespace rl::server
