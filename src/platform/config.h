// The game's configuration file (assets/config/game.json): the ads identifiers and
// the privacy addresses. Each value can be overridden by an environment variable.
// Values are never logged: an error names the file and the field, not the text.
#pragma once

#include <filesystem>
#include <string>

namespace rl {

class Log;

struct GameConfig {
  std::string adsAppId;              // "adsAppId", RIDGELINE_ADS_APP_ID
  std::string bannerAdUnitId;        // "bannerAdUnitId", RIDGELINE_BANNER_UNIT_ID
  std::string interstitialAdUnitId;  // "interstitialAdUnitId", RIDGELINE_INTERSTITIAL_UNIT_ID
  std::string privacyPolicyUrl;      // "privacyPolicyUrl", RIDGELINE_PRIVACY_POLICY_URL
  std::string privacyPageUrl;        // "privacyPageUrl", RIDGELINE_PRIVACY_PAGE_URL
};

// Reads the file, then applies the environment overrides (an empty variable counts
// as unset). A missing or malformed file, or a field of the wrong kind, is reported
// on the log naming the file and the field; the affected values stay empty, which
// means no ads, and loading goes on. The two addresses must be http(s) addresses or
// name a page shipped with the game ("privacy/policy.html", isShippedPageName), as the
// shipped file does.
GameConfig loadGameConfig(const std::filesystem::path& file, Log& log);

// The same from text (tests); `source` names it in messages.
GameConfig parseGameConfig(const std::string& text, const std::string& source, Log& log);

// Applies the environment overrides to `config`.
void applyEnvironment(GameConfig& config, Log& log);

// Turns an address that names a shipped page into one that opens it: `pageBase` + the
// name when the game runs in a browser page (`pageBase` the page's own folder, an
// http(s) address ending in "/"), else the file:// address of the file under
// `assetDir`, which Browser::open is then allowed to open. A page whose file is missing
// is reported and its address left empty. Web addresses are left as they are.
void resolveShippedPages(GameConfig& config, const std::filesystem::path& assetDir,
                         const std::string& pageBase, Log& log);

// The process-wide configuration the ads manager and the privacy links read. The
// program sets it at start; tests set their own. Empty until set.
void setGameConfig(GameConfig config);
const GameConfig& gameConfig();

}  // namespace rl
