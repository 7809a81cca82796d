// The store as one JSON object: each key mapped to its value, a number for an
// integer and a string for a text.
#pragma once

#include <string>

namespace rl {
class Store;
}

namespace rl::app {

// Indented text ending in a newline. Text that is not valid UTF-8 is written with
// replacement characters rather than failing.
std::string storeAsJson(const Store& store);

}  // namespace rl::app
