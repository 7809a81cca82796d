/*
 * Keeps, for each action, the set of sources holding it, and reports a change only on the first
 * press and the last release. A set that has run empty stays in the map, so an empty set means the
 * same as no entry.
 */
#include "app/held_actions.h"

namespace rl::app {

bool HeldActions::press(int source, ControlAction action) {
  auto& holders = holders_[action];
  const bool wasFree = holders.empty();
  holders.insert(source);
  return wasFree;
}

bool HeldActions::release(int source, ControlAction action) {
  auto it = holders_.find(action);
  // A release from a source that held nothing must not report the action as freed.
  if (it == holders_.end() || it->second.erase(source) == 0) return false;
  return it->second.empty();
}

bool HeldActions::held(ControlAction action) const {
  auto it = holders_.find(action);
  return it != holders_.end() && !it->second.empty();
}

std::vector<ControlAction> HeldActions::releaseAll() {
  return releaseWhere([](int) { return true; });
}

std::vector<ControlAction> HeldActions::releaseWhere(const std::function<bool(int)>& match) {
  std::vector<ControlAction> freed;
  for (auto& [action, holders] : holders_) {
    if (holders.empty()) continue;
    std::erase_if(holders, match);
    if (holders.empty()) freed.push_back(action);
  }
  return freed;
}

}  // namespace rl::app
