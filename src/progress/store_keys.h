// Every key the game keeps in the persistent store, in one place. Keys are matched
// exactly, case included; the value type of each key is fixed below.
#pragma once

#include <string>
#include <string_view>

namespace rl::keys {

// Best score of the level played in the scene `sceneName` ("score" + scene name,
// no separator: scorelevel3). Integer; absent means no best score yet (reads as 0).
// Written only by ScoreKeeperScript::saveScore, never deleted.
inline std::string score(std::string_view sceneName) {
  return std::string("score").append(sceneName);
}

// Total points: the sum of every level's best score. Integer; absent means 0.
// Written only together with a best score, in one batch; never deleted.
inline constexpr std::string_view kTotalScore = "totalScore";

// Completion mark of a level: the key is the scene name itself (level3). Integer 1;
// only its presence counts. Written by the finish flag at every finish.
inline std::string completionMark(std::string_view sceneName) {
  return std::string(sceneName);
}

// The bike chosen on the bike select page. Integer 1, 2 or 3; absent counts as bike 1.
inline constexpr std::string_view kSelectedBike = "selectedBike";

// The main menu's sound switch. Integer: 1 on, 0 off; absent means on.
inline constexpr std::string_view kSoundOnOff = "soundOnOff";

// The consent answer for ads. Text: "0" personalised ads accepted, "1" declined;
// absent means not answered yet. Deleted by the settings button to ask again.
inline constexpr std::string_view kGdpr = "gdpr";

// Best medal of the level played in the scene `sceneName` ("medal" + scene name:
// medallevel3). Integer 1 bronze, 2 silver, 3 gold; absent means no medal yet.
// Written only by ScoreKeeperScript::saveScore, in the batch of the best score, and
// only when the ride's medal is better than the stored one; never deleted.
inline std::string medal(std::string_view sceneName) {
  return std::string("medal").append(sceneName);
}

// The ghost switch: whether a ghost rides along. Integer: 1 shown, 0 hidden; absent
// means shown. Written by the pause panel's ghost switch, in one batch with
// kGhostWorld. A build that knows only this key reads "World record" as 1 and shows
// the own best, its only ghost.
inline constexpr std::string_view kGhostOnOff = "ghostOnOff";

// Which ghost rides along while kGhostOnOff is 1: integer 1 the world record's ride
// ("World record"), 0 the level's own kept best ("My best"); absent means 0. Written
// with kGhostOnOff; ignored while it is 0, and while no ride server is in use.
inline constexpr std::string_view kGhostWorld = "ghostWorld";

// The control buttons' size: integer 0 small, 1 medium, 2 large; absent or any
// other value means medium. Written by the pause menu's controls button.
inline constexpr std::string_view kControlsSize = "controlsSize";

// The control buttons swapped for the left hand (drive on the left, lean on the
// right): integer 1 swapped; absent or any other value means not. Written by the
// pause menu's left-handed switch.
inline constexpr std::string_view kControlsLeftHanded = "controlsLeftHanded";

// Best time of the level played in the scene `sceneName` ("bestTime" + scene name:
// bestTimelevel3), in hundredths of a second of the level clock. Integer; absent
// means no timed finish yet. Written only by ScoreKeeperScript::saveScore, in the
// batch of the best score, at a win that beats the time stored at that moment (a
// faster time can come with the same score); never deleted.
inline std::string bestTime(std::string_view sceneName) {
  return std::string("bestTime").append(sceneName);
}

// The reduced-motion setting: no camera shake at a crash. Integer: 1 reduced, 0
// full motion; absent means full motion. Written by the pause menu's motion switch.
inline constexpr std::string_view kReducedMotion = "reducedMotion";

// The render scale: integer 0 auto, 1 sharp, 2 fast; absent or any other value means
// auto. In a browser page, sharp draws at the screen's full pixel density, fast at one
// pixel per CSS pixel, auto at most at a density the page holds 60 frames a second with;
// the desktop draws at its window's size whatever the value. Written by the render-scale
// buttons of the main menu and the pause menu.
inline constexpr std::string_view kRenderScale = "renderScale";

// Whether `key` is one of the player's settings above (sound, ghost, the controls' size
// and hand, reduced motion, render scale): kept even while a ride is watched, when no
// other write is. A new setting key joins this list.
inline bool isSetting(std::string_view key) {
  for (std::string_view k : {kSoundOnOff, kGhostOnOff, kGhostWorld, kControlsSize,
                             kControlsLeftHanded, kReducedMotion, kRenderScale})
    if (key == k) return true;
  return false;
}

// ---- The ride server (docs/server.md); none of these is written while no server is set.

// The ride server's address ("http://127.0.0.1:8080"), used when --server gives none.
// Text; absent: no server, and the game makes no network request.
inline constexpr std::string_view kWorldServer = "worldServer";

// The player's answer to taking part in the world tables. Integer: 1 yes, 0 no; absent:
// not asked yet. Written by the joining screen and the settings.
inline constexpr std::string_view kWorldJoin = "worldJoin";

// The display name given at joining. Text.
inline constexpr std::string_view kWorldName = "worldName";

// The server's secret for this player (64 hexadecimal digits) and the player's id there.
// Text and integer; written when the server answers the joining, deleted when it no
// longer knows the token. The store is the player's own file; the token is never logged.
inline constexpr std::string_view kWorldToken = "worldToken";
inline constexpr std::string_view kWorldPlayer = "worldPlayer";

// The outbox: the level's kept best ride is still to be sent ("worldOutbox" + scene
// name: worldOutboxlevel3). Integer, counting up with each new best; written in the
// batch of the best score (the ride's file is written before it), deleted once the
// server has answered for the ride sent.
inline std::string worldOutbox(std::string_view sceneName) {
  return std::string("worldOutbox").append(sceneName);
}

// The world rank the server gave the level's last ride sent ("worldRank" + scene
// name). Integer, 1 = the record; a cache, shown when offline.
inline std::string worldRank(std::string_view sceneName) {
  return std::string("worldRank").append(sceneName);
}

// A level's world tables as last fetched ("worldTable" + scene name: worldTablelevel3).
// Text, JSON: one member per bike fetched, "bike1" to "bike3", each {"fetched": seconds
// since 1970, "top": the top rows' answer, "around": the rows around the player (absent
// when not asked)}, each answer with the server's fields (docs/server.md). A cache:
// written by WorldTables at each good answer; a damaged one is not used, and replaced.
inline std::string worldTable(std::string_view sceneName) {
  return std::string("worldTable").append(sceneName);
}

}  // namespace rl::keys
