/*
 * Copies a store's entries into one JSON object and prints it.
 */
#include "app/store_json.h"

#include <nlohmann/json.hpp>

#include "platform/store.h"

namespace rl::app {

std::string storeAsJson(const Store& store) {
  // Made an object up front, so an empty store prints {} instead of null.
  nlohmann::json out = nlohmann::json::object();
  for (const StoreEntry& e : store.entries()) {
    if (const auto* i = std::get_if<int32_t>(&e.value))
      out[e.key] = *i;
    else
      out[e.key] = std::get<std::string>(e.value);
  }
  return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace rl::app
