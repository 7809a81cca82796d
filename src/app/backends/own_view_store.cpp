/*
 * Wraps another store and answers reads of a chosen set of keys from copies in memory, so changes
 * made to those keys behind its back stay unseen. The copies are taken once at construction, and
 * the set of keys never grows afterwards. Writes go to the inner store first and then update the
 * copy, while other keys pass straight through.
 */
#include "app/backends/own_view_store.h"

#include <algorithm>
#include <utility>

namespace rl::app {

OwnViewStore::OwnViewStore(std::unique_ptr<Store> inner,
                           const std::vector<std::string_view>& ownKeys)
    : inner_(std::move(inner)) {
  for (const std::string_view key : ownKeys) {
    std::optional<Value> value;
    if (inner_->hasKey(key)) {
      const std::optional<int32_t> number = storedInt(*inner_, key);
      value = number ? Value(*number) : Value(inner_->getText(key, ""));
    }
    views_.emplace(std::string(key), std::move(value));
  }
}

// The result has two levels: a null pointer means the key is not one of the own keys, while a
// pointer to an empty optional means it is one and has no value.
const std::optional<OwnViewStore::Value>* OwnViewStore::view(std::string_view key) const {
  const auto it = views_.find(key);
  return it == views_.end() ? nullptr : &it->second;
}

void OwnViewStore::remember(std::string_view key, std::optional<Value> value) {
  if (const auto it = views_.find(key); it != views_.end()) it->second = std::move(value);
}

bool OwnViewStore::hasKey(std::string_view key) const {
  if (const auto* v = view(key)) return v->has_value();
  return inner_->hasKey(key);
}

int32_t OwnViewStore::getInt(std::string_view key, int32_t fallback) const {
  if (const auto* v = view(key)) {
    // A value of the other type counts as missing: an own key holding the text "5" gives the
    // fallback, not 5.
    return *v && std::holds_alternative<int32_t>(**v) ? std::get<int32_t>(**v) : fallback;
  }
  return inner_->getInt(key, fallback);
}

std::string OwnViewStore::getText(std::string_view key, std::string_view fallback) const {
  if (const auto* v = view(key)) {
    return *v && std::holds_alternative<std::string>(**v) ? std::get<std::string>(**v)
                                                          : std::string(fallback);
  }
  return inner_->getText(key, fallback);
}

void OwnViewStore::setInt(std::string_view key, int32_t value) {
  inner_->setInt(key, value);
  remember(key, Value(value));
}

void OwnViewStore::setText(std::string_view key, std::string_view value) {
  inner_->setText(key, value);
  remember(key, Value(std::string(value)));
}

void OwnViewStore::deleteKey(std::string_view key) {
  inner_->deleteKey(key);
  remember(key, std::nullopt);
}

void OwnViewStore::batch(const std::function<void()>& fn) {
  // Writes made by fn through this object change the copies as they happen, so the earlier state
  // is saved up front.
  Views before = views_;
  try {
    inner_->batch(fn);
  } catch (...) {
    views_ = std::move(before);  // the batch's writes were rolled back
    throw;
  }
}

std::vector<StoreEntry> OwnViewStore::entries() const {
  std::vector<StoreEntry> out;
  for (StoreEntry& e : inner_->entries()) {
    // The inner store's values for own keys are left out and the copies added below, so no key
    // appears twice.
    if (!view(e.key)) out.push_back(std::move(e));
  }
  for (const auto& [key, value] : views_) {
    if (value) out.push_back(StoreEntry{key, *value});
  }
  std::sort(out.begin(), out.end(),
            [](const StoreEntry& a, const StoreEntry& b) { return a.key < b.key; });
  return out;
}

}  // namespace rl::app
