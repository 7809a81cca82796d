/*
 * Finds a sorting layer's drawing position by linear scan, noting where "default" sits in case no
 * name matches.
 */
#include "platform/visual.h"

namespace rl {

int sortingLayerIndex(std::string_view name) {
  const auto& order = sortingLayerOrder();
  int fallback = 0;
  for (int i = 0; i < static_cast<int>(order.size()); ++i) {
    if (order[static_cast<size_t>(i)] == name) return i;
    if (order[static_cast<size_t>(i)] == "default") fallback = i;
  }
  return fallback;
}

}  // namespace rl
