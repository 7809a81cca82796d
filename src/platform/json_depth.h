// A guard for data files read with the JSON parser: the deepest nesting of [ and {
// outside texts. Loaders refuse a file nested deeper than they need before
// parsing it, since the parser and our error messages recurse once per level.
#pragma once

#include <string_view>

namespace rl {

// Counts up to just past `limit` and stops there (a file of a million brackets is
// not walked to the end).
int jsonNestingDepth(std::string_view text, int limit);

}  // namespace rl
