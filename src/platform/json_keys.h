// A guard for data files read with the JSON parser: the parser keeps the last of
// two equal keys in one object, silently. Loaders refuse such a file instead.
#pragma once

#include <string>

namespace rl {

// The first key that appears twice in one object of `text`, with its path
// ("bodies[2].density"); empty when there is none, or when the text is not valid
// JSON (the loader's own parse reports that).
std::string repeatedJsonKey(const std::string& text);

}  // namespace rl
