// A store whose chosen keys read as this run sees them: the value they held when the
// run began, or the last one this run wrote. Writes still go to the store beneath.
// Another copy of the game on the same data folder may write "selectedBike" at any
// moment; the bike this run was started on (or that its player chose since) stays
// the one that rides.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/store.h"

namespace rl::app {

class OwnViewStore : public Store {
 public:
  OwnViewStore(std::unique_ptr<Store> inner, const std::vector<std::string_view>& ownKeys);

  bool hasKey(std::string_view key) const override;
  int32_t getInt(std::string_view key, int32_t fallback) const override;
  std::string getText(std::string_view key, std::string_view fallback) const override;
  void setInt(std::string_view key, int32_t value) override;
  void setText(std::string_view key, std::string_view value) override;
  void deleteKey(std::string_view key) override;
  void batch(const std::function<void()>& fn) override;
  std::vector<StoreEntry> entries() const override;
  bool writable() const override { return inner_->writable(); }
  bool flush() override { return inner_->flush(); }

 private:
  using Value = std::variant<int32_t, std::string>;
  // Absent value: the key is absent in this run's view.
  using Views = std::map<std::string, std::optional<Value>, std::less<>>;

  // The view of `key`, or null when the key is not one of ours.
  const std::optional<Value>* view(std::string_view key) const;
  void remember(std::string_view key, std::optional<Value> value);

  std::unique_ptr<Store> inner_;
  Views views_;
};

}  // namespace rl::app
