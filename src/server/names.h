// Display names: what a player may be called in the tables, and the skeleton that
// two names which look alike share (so nobody can pass for another player).
#pragma once

#include <string>

namespace rl::server {

inline constexpr int kMinNameLength = 2;   // characters
inline constexpr int kMaxNameLength = 24;  // characters

// Empty when `name` may be used; otherwise why not. A name is UTF-8 of 2 to 24
// characters: letters, digits, marks of punctuation and symbols, single plain spaces
// between words; no control or invisible characters, no combining marks, no other
// spaces.
std::string nameProblem(const std::string& name);

// The name as it looks: lower case, letters of other scripts and accented letters
// that look like plain Latin ones replaced by those, digits and signs that pass for
// letters (0 o, 1 l, 5 s, ...) and pairs that pass for one (rn m, vv w) likewise,
// spaces and separators left out. Two names with one skeleton look alike.
std::string nameSkeleton(const std::string& name);

}  // namespace rl::server
