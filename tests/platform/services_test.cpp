// The outside services: which addresses the browsers open, the recording and the
// simulated ads SDK, the privacy services, and the configuration file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ads_sdk.h"
#include "platform/browser.h"
#include "platform/config.h"
#include "platform/log.h"
#include "platform/privacy_service.h"

namespace rl {
namespace {

// ---- browser ----

const char* const kNotWebAddresses[] = {
    "file:///etc/passwd", "javascript:alert(1)", "-x", "", "http://", "https://",
    "ftp://example.org", "mailto:someone@example.org", "https://exa mple.org",
    "https://example.org/\n--help", "xdg-open https://example.org", " https://example.org",
    // C1 controls, and bytes that are not UTF-8: truncated, overlong, a surrogate, a stray byte
    "https://example.org/\xc2\x85next",
    "https://example.org/\xc2\23331m",  // U+009B written as octal, so "31m" stays text
    "https://example.org/\xc3", "https://example.org/\xc0\xaf", "https://example.org/\xed\xa0\x80",
    "https://example.org/\xff", "https://example.org/\x80", "https://example.org/\xf4\x90\x80\x80"};

// Both isWebAddress and browser.open are asked about each address, since open has to refuse on its
// own even when the caller has not checked first.
TEST(Browser, RefusesEverythingButWebAddressesAndNeverOpensThem) {
  Log log;
  RecordingBrowser browser;
  for (const char* address : kNotWebAddresses) {
    // Made anew inside the loop, so the count of one line below belongs to this address alone and
    // does not grow with the ones before it.
    LogCapture capture(log);
    EXPECT_FALSE(isWebAddress(address)) << address;
    EXPECT_FALSE(browser.open(address, log)) << address;
    ASSERT_EQ(capture.lines().size(), 1u) << address;
    // An empty string is found at position 0 of any text, so the search below would fail for the
    // empty address whatever was logged.
    if (*address) {
      EXPECT_EQ(capture.lines()[0].find(address), std::string::npos) << "not logged";
    }
  }
  // A false result alone would not show that nothing was opened; the recording does.
  EXPECT_TRUE(browser.opened().empty());
}

// The first three addresses must come through byte for byte, the capital scheme included. In the
// fourth, each byte outside ASCII becomes a percent sign and two capital hex digits, so the two
// bytes c3 a9 turn into %C3%A9, while the slashes between stay as they are.
TEST(Browser, OpensWebAddressesInPrintableAscii) {
  Log log;
  RecordingBrowser browser;
  LogCapture capture(log);
  for (const char* address :
       {"https://example.org/privacy", "http://example.org", "HTTPS://example.org/a?b=c&d=e",
        "https://example.org/caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x9a\xb2"}) {
    EXPECT_TRUE(browser.open(address, log)) << address;
  }
  // UTF-8 reaches the browser percent-encoded: printable ASCII only.
  EXPECT_EQ(browser.opened(),
            (std::vector<std::string>{"https://example.org/privacy", "http://example.org",
                                      "HTTPS://example.org/a?b=c&d=e",
                                      "https://example.org/caf%C3%A9/%E2%82%AC/%F0%9F%9A%B2"}));
  EXPECT_TRUE(capture.lines().empty());
}

// ---- recording ads SDK ----

TEST(RecordingAdsSdk, RecordsCallsInOrderWithTheirValues) {
  RecordingAdsSdk sdk;
  sdk.initialize("app");
  sdk.restrictionPartnerSetRestrictDataCollection(true);
  const int banner = sdk.createBanner("unit-b", AdSize::SmartBanner, AdPosition::Top);
  const int inter = sdk.createInterstitial("unit-i");
  // Banners and interstitials draw their numbers from one sequence: the calls recorded below show
  // the banner as #1 and the interstitial as #2.
  EXPECT_NE(banner, inter);
  sdk.loadInterstitial(inter, AdRequest{{{"npa", "1"}}});
  EXPECT_FALSE(sdk.isInterstitialLoaded(inter));
  // Loading is only recorded here and does not make the ad ready, so a test decides itself when it
  // is. This setter and the isInterstitialLoaded queries leave no entry in the list compared
  // below.
  sdk.setInterstitialLoaded(inter, true);
  EXPECT_TRUE(sdk.isInterstitialLoaded(inter));
  // Showing uses up the loaded ad, so another load is needed before the next show.
  sdk.showInterstitial(inter);
  EXPECT_FALSE(sdk.isInterstitialLoaded(inter));
  EXPECT_EQ(sdk.described(),
            (std::vector<std::string>{
                "initialize app", "restrictionPartnerSetRestrictDataCollection true",
                "createBanner #1 unit-b smart top", "createInterstitial #2 unit-i",
                "loadInterstitial #2 npa=1", "showInterstitial #2"}));
}

// ---- simulated ads SDK ----

struct SimulatedAds : ::testing::Test {
  // The settings are the load time in seconds, the share of loads that fail, and the seed for
  // choosing them. With a share of 0 each load in these tests succeeds after one second.
  SimulatedAdsSdk sdk{SimulatedAdsSettings{1.0f, 0.0f, 7}};
  AdRequest request{{{"npa", "1"}}};
  // Runs before each test body, because without an app identifier no load would ever finish.
  SimulatedAds() { sdk.initialize("app"); }
};

TEST_F(SimulatedAds, ABannerAppearsWhenShownAndLoaded) {
  const int banner = sdk.createBanner("unit", AdSize::SmartBanner, AdPosition::Top);
  sdk.loadBanner(banner, request);
  // Asked for while the load is still under way: the wish is kept, and the banner appears by
  // itself once loaded. The two steps below add up to 1.01 seconds, just past the load time of 1.
  sdk.showBanner(banner);
  sdk.advance(0.99f);
  EXPECT_FALSE(sdk.view().bannerVisible) << "not loaded yet";
  sdk.advance(0.02f);
  const AdsView v = sdk.view();
  EXPECT_TRUE(v.bannerVisible);
  // y grows upward, so the centre plus half the height is the banner's upper edge.
  EXPECT_FLOAT_EQ(v.banner.centre.y + v.banner.size.y / 2, 540.0f) << "along the top edge";
  EXPECT_FLOAT_EQ(v.banner.size.x, 1920.0f);
  sdk.hideBanner(banner);
  EXPECT_FALSE(sdk.view().bannerVisible);
  // Shown again first, so that the last check sees the effect of destroying the banner and not of
  // the earlier hide.
  sdk.showBanner(banner);
  sdk.destroyBanner(banner);
  EXPECT_FALSE(sdk.view().bannerVisible);
}

TEST_F(SimulatedAds, AnInterstitialShowsOnceAndClosesFromItsCloseBox) {
  const int ad = sdk.createInterstitial("unit");
  // Unlike a banner, an interstitial shown too early is not remembered. After the load below it is
  // still waiting as loaded, which it would not be if this call had taken effect late.
  sdk.showInterstitial(ad);
  EXPECT_FALSE(sdk.view().interstitialVisible) << "nothing loaded";
  sdk.loadInterstitial(ad, request);
  // Exactly the load time: reaching it is enough, it need not be passed.
  sdk.advance(1.0f);
  ASSERT_TRUE(sdk.isInterstitialLoaded(ad));
  sdk.showInterstitial(ad);
  EXPECT_FALSE(sdk.isInterstitialLoaded(ad));
  // Taken while the ad is up, because the position of its close box is needed for the press
  // further down.
  AdsView v = sdk.view();
  ASSERT_TRUE(v.interstitialVisible);
  // The middle of the screen lies outside the close box, so the press is taken but the ad stays.
  EXPECT_TRUE(sdk.pointerPress({0.0f, 0.0f})) << "the ad takes every press";
  EXPECT_TRUE(sdk.view().interstitialVisible);
  EXPECT_TRUE(sdk.pointerPress(v.closeBox.centre));
  EXPECT_FALSE(sdk.view().interstitialVisible);
  // The result tells whether the ad took the press; with the ad gone, the same point as before is
  // no longer claimed.
  EXPECT_FALSE(sdk.pointerPress({0.0f, 0.0f})) << "nothing on screen takes nothing";
}

TEST(SimulatedAdsConfig, WithoutIdentifiersNothingEverLoads) {
  // Each pair leaves out one identifier, so either one missing is shown to be enough to stop
  // loading.
  for (auto [app, unit] : {std::pair{"", "unit"}, std::pair{"app", ""}}) {
    SimulatedAdsSdk sdk{SimulatedAdsSettings{0.1f, 0.0f, 1}};
    sdk.initialize(app);
    const int ad = sdk.createInterstitial(unit);
    sdk.loadInterstitial(ad, {});
    // Fifty times the load time, with a failure share of 0, so neither waiting too briefly nor
    // chance can explain the missing ad.
    sdk.advance(5.0f);
    EXPECT_FALSE(sdk.isInterstitialLoaded(ad)) << app << "/" << unit;
  }
}

// Outcomes of `loads` loads, one after another, as a string of 1 (loaded) and 0.
std::string outcomes(float failureRate, uint64_t seed, int loads) {
  // A new SDK for each call, so the run of outcomes starts afresh from the seed and two calls can
  // be compared.
  SimulatedAdsSdk sdk{SimulatedAdsSettings{0.5f, failureRate, seed}};
  sdk.initialize("app");
  const int ad = sdk.createInterstitial("unit");
  std::string out;
  for (int i = 0; i < loads; ++i) {
    sdk.loadInterstitial(ad, {});
    // The full load time, so this load is settled before the next one starts.
    sdk.advance(0.5f);
    const bool loaded = sdk.isInterstitialLoaded(ad);
    out += loaded ? '1' : '0';
    // A loaded ad must be used up and closed before the next round. Left in place, it would still
    // read as loaded after a failed load and be counted as a second success.
    if (loaded) {
      sdk.showInterstitial(ad);
      sdk.closeInterstitial();
    }
  }
  return out;
}

TEST(SimulatedAdsConfig, FailuresFollowTheRateAndTheSeed) {
  // Shares of 0 and 1 leave nothing to chance, so these two hold exactly and for any seed.
  EXPECT_EQ(outcomes(0.0f, 3, 50), std::string(50, '1'));
  EXPECT_EQ(outcomes(1.0f, 3, 50), std::string(50, '0'));
  const std::string a = outcomes(0.5f, 3, 400);
  EXPECT_EQ(a, outcomes(0.5f, 3, 400)) << "same seed, same outcomes";
  EXPECT_NE(a, outcomes(0.5f, 4, 400));
  const auto failures = std::count(a.begin(), a.end(), '0');
  // At a share of one half, 400 loads should give about 200 failures with a standard deviation of
  // 10, so the limits lie six deviations to either side. The seed is fixed, so the count does not
  // vary from run to run.
  EXPECT_GT(failures, 140);
  EXPECT_LT(failures, 260);
}

// ---- privacy services ----

TEST(PrivacyServices, SimulatedAnswersAfterItsLatency) {
  SimulatedPrivacyService service("https://example.org/me", 0.4f);
  std::vector<std::string> got;
  service.fetchPrivacyPageAddress([&](const std::string& a) { got.push_back(a); });
  // Three quarters of the 0.4 seconds: the answer must still be held back. The next 0.1 completes
  // the wait.
  service.advance(0.3f);
  EXPECT_TRUE(got.empty());
  service.advance(0.1f);
  EXPECT_EQ(got, std::vector<std::string>{"https://example.org/me"});
  // Time going on after the answer must not deliver it again.
  service.advance(1.0f);
  EXPECT_EQ(got.size(), 1u) << "one answer per request";
}

TEST(PrivacyServices, SimulatedWithoutAnAddressFails) {
  SimulatedPrivacyService service("", 0.0f);
  int successes = 0;
  int failures = 0;
  service.fetchPrivacyPageAddress([&](const std::string&) { ++successes; },
                                  [&](const std::string&) { ++failures; });
  service.fetchPrivacyPageAddress([&](const std::string&) { ++successes; });  // no failure callback
  service.advance(0.0f);
  // Both requests fail for want of an address. The first adds one to failures; the second has no
  // one to tell and must pass without calling an empty callback.
  EXPECT_EQ(successes, 0);
  EXPECT_EQ(failures, 1);
}

TEST(PrivacyServices, AskingAgainFromAnAnswerWaitsForTheNextAnswer) {
  SimulatedPrivacyService service("https://example.org/me", 0.1f);
  int answers = 0;
  // A named std::function and not auto, because the lambda has to refer to itself to ask again.
  std::function<void(const std::string&)> again = [&](const std::string&) {
    // This asks the service from inside its own delivery of an answer, so the list of waiting
    // requests may change while it is being worked through. Answers 1 and 2 ask again, the third
    // does not.
    if (++answers < 3) service.fetchPrivacyPageAddress(again);
  };
  service.fetchPrivacyPageAddress(again);
  // Delivers one answer only: the request made during it starts its own wait of 0.1 seconds.
  // Served at once, it would lead to all three answers here.
  service.advance(0.1f);
  EXPECT_EQ(answers, 1);
  service.advance(0.1f);
  service.advance(0.1f);
  EXPECT_EQ(answers, 3);
}

// ---- configuration ----

class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Variables set in the shell that runs the tests would override the values under test.
    for (const char* v : kVariables) unsetenv(v);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so what one test sets would otherwise reach
    // the next.
    for (const char* v : kVariables) unsetenv(v);
  }
  // Both clearing loops go by this list, so a variable newly read by the configuration has to be
  // added here as well.
  static constexpr const char* kVariables[] = {
      "RIDGELINE_ADS_APP_ID", "RIDGELINE_BANNER_UNIT_ID", "RIDGELINE_INTERSTITIAL_UNIT_ID",
      "RIDGELINE_PRIVACY_POLICY_URL", "RIDGELINE_PRIVACY_PAGE_URL"};
  Log log;
};

TEST_F(ConfigFile, TheShippedFileLoadsCleanly) {
  LogCapture capture(log);
  const GameConfig c =
      loadGameConfig(std::filesystem::path(RIDGELINE_SOURCE_DIR) / "assets/config/game.json", log);
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_FALSE(c.adsAppId.empty());
  EXPECT_FALSE(c.bannerAdUnitId.empty());
  EXPECT_FALSE(c.interstitialAdUnitId.empty());
  // The privacy links open the pages shipped with the game.
  EXPECT_EQ(c.privacyPolicyUrl, "privacy/policy.html");
  // Loading keeps these as plain page names. Turning them into addresses a browser can open is a
  // separate step, done by resolveShippedPages.
  EXPECT_EQ(c.privacyPageUrl, "privacy/my-data.html");
}

TEST(ShippedPages, OnlyAPlainNameInThePrivacyFolderIsAShippedPage) {
  const struct {
    const char* name;
    bool shipped;
  } cases[] = {
      {"privacy/policy.html", true},   {"privacy/my-data2.html", true},
      {"privacy/.html", false},        {"privacy/../config/game.json", false},
      {"privacy/../x.html", false},    {"privacy/a/b.html", false},
      {"/privacy/policy.html", false}, {"privacy/Policy.html", false},
      {"privacy/policy.htm", false},   {"privacy/pol icy.html", false},
      {"levels/level1.json", false},   {"https://example.org/privacy/policy.html", false},
  };
  // Taken together the cases accept lower-case letters, digits and hyphens between the folder and
  // the ending. An empty name, a further folder, a step upward, a capital or a space is refused,
  // which keeps a name from leading out of the privacy folder.
  for (const auto& c : cases) EXPECT_EQ(isShippedPageName(c.name), c.shipped) << c.name;
}

TEST_F(ConfigFile, AShippedPageOpensFromTheAssetFolderOrBesideTheBrowserPage) {
  // The spaces in the folder name are there to make the address need percent-encoding.
  const auto assets = std::filesystem::path(RIDGELINE_BINARY_DIR) / "shipped page test" / "assets";
  std::filesystem::create_directories(assets / "privacy");
  // The temporary stream closes at the end of the statement, so the page is on disk before the
  // resolving below looks for it. The second page is deliberately not written.
  std::ofstream(assets / "privacy" / "policy.html") << "<p>policy</p>";
  GameConfig c;
  c.privacyPolicyUrl = "privacy/policy.html";
  c.privacyPageUrl = "privacy/my-data.html";  // not there
  c.adsAppId = "privacy/policy.html";         // not an address field: left alone
  {
    LogCapture capture(log);
    // A copy, so that c keeps the unresolved names for the in-page case further down.
    GameConfig onDesktop = c;
    // With an empty page address the names are looked up in the asset folder and become file
    // addresses.
    resolveShippedPages(onDesktop, assets, "", log);
    const std::string expected =
        "file://" + std::filesystem::absolute(assets).generic_string() + "/privacy/policy.html";
    std::string encoded;
    for (char ch : expected) encoded += ch == ' ' ? std::string("%20") : std::string(1, ch);
    EXPECT_EQ(onDesktop.privacyPolicyUrl, encoded);
    // A page that is not on disk leaves its field empty, and the one log line names that field.
    EXPECT_EQ(onDesktop.privacyPageUrl, "");
    EXPECT_EQ(onDesktop.adsAppId, "privacy/policy.html");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].find("privacyPageUrl"), std::string::npos);
    // That address, and only that file address, opens.
    RecordingBrowser browser;
    EXPECT_TRUE(browser.open(onDesktop.privacyPolicyUrl, log));
    EXPECT_FALSE(browser.open("file:///etc/passwd", log));
    // One character more than the permitted address: the whole text has to match, not just its
    // beginning.
    EXPECT_FALSE(browser.open(encoded + "x", log));
    EXPECT_EQ(browser.opened(), std::vector<std::string>{encoded});
  }
  GameConfig inPage = c;
  // Already a web address, so it must come through the resolving unchanged.
  inPage.privacyPageUrl = "https://example.org/me";
  // With a page address given, the page name is appended to it and no file address is made.
  resolveShippedPages(inPage, assets, "http://127.0.0.1:8000/game/", log);
  EXPECT_EQ(inPage.privacyPolicyUrl, "http://127.0.0.1:8000/game/privacy/policy.html");
  EXPECT_EQ(inPage.privacyPageUrl, "https://example.org/me");
  // Removes the folder with the spaces too, not just the assets inside it.
  std::filesystem::remove_all(assets.parent_path());
}

struct BadConfigCase {
  const char* name;
  const char* text;
  std::vector<const char*> mustName;  // in the one error line, besides the source
  const char* mustNotShow;            // a value that must stay out of the log
  bool bannerKept;                    // the good field next to the bad one survives
};

// The fixture brings the clean environment and the log. WithParamInterface adds only the
// parameter; TestWithParam would bring in a second ::testing::Test base next to the one from
// ConfigFile.
class BadConfig : public ConfigFile, public ::testing::WithParamInterface<BadConfigCase> {};

TEST_P(BadConfig, SaysWhatAndWhereAndGoesOnWithoutTheValue) {
  const BadConfigCase& c = GetParam();
  LogCapture capture(log);
  const GameConfig config = parseGameConfig(c.text, "game-test.json", log);
  // One mistake gives one line. This is an ASSERT because the next statement reads that line.
  ASSERT_EQ(capture.lines().size(), 1u);
  const std::string& line = capture.lines()[0];
  EXPECT_NE(line.find("game-test.json"), std::string::npos) << line;
  for (const char* word : c.mustName) EXPECT_NE(line.find(word), std::string::npos) << line;
  // An empty mustNotShow means there is nothing to look for; searching for it would match any
  // line.
  if (*c.mustNotShow) {
    EXPECT_EQ(line.find(c.mustNotShow), std::string::npos) << line;
  }
  // In each case these two fields are either absent, faulty or part of a rejected text, so both
  // must end up empty.
  EXPECT_TRUE(config.adsAppId.empty());
  EXPECT_TRUE(config.privacyPolicyUrl.empty());
  // The banner identifier tells the two kinds of mistake apart: a bad value costs only its own
  // field, while a text rejected as a whole loses the good fields too.
  EXPECT_EQ(config.bannerAdUnitId, c.bannerKept ? "b-unit" : "");
}

// A wrong type or a refused address keeps the banner. Broken JSON, a top level that is not an
// object, and a repeated field reject the whole text. In RepeatedField neither of the two adsAppId
// values wins. The lambda at the end turns each name into part of the test name, so names must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadConfig,
    ::testing::Values(
        BadConfigCase{"NotJson",
                      "{\"adsAppId\": \"a\", \"bannerAdUnitId\": \"b-unit\"",
                      {"not valid JSON"},
                      "",
                      false},
        BadConfigCase{"NotAnObject", "[\"secret-app\"]", {"an array"}, "secret-app", false},
        BadConfigCase{"NumberId",
                      "{\"adsAppId\": 42, \"bannerAdUnitId\": \"b-unit\"}",
                      {"\"adsAppId\"", "42"},
                      "",
                      true},
        BadConfigCase{"ArrayId",
                      "{\"adsAppId\": [\"secret-app\"], \"bannerAdUnitId\": \"b-unit\"}",
                      {"\"adsAppId\"", "an array"},
                      "secret-app",
                      true},
        BadConfigCase{
            "PolicyNotWeb",
            "{\"privacyPolicyUrl\": \"file:///secret-path\", \"bannerAdUnitId\": \"b-unit\"}",
            {"\"privacyPolicyUrl\"", "http"},
            "secret-path",
            true},
        BadConfigCase{
            "RepeatedField",
            "{\"adsAppId\": \"secret-app\", \"bannerAdUnitId\": \"b-unit\", \"adsAppId\": \"x\"}",
            {"\"adsAppId\"", "twice"},
            "secret-app",
            false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigFile, AnUnknownFieldIsNamedAndTheRestKept) {
  LogCapture capture(log);
  const GameConfig c =
      parseGameConfig("{\"adsAppID\": \"x\", \"bannerAdUnitId\": \"b\"}", "f.json", log);
  ASSERT_EQ(capture.lines().size(), 1u);
  // The name differs from the real field only in its last capital, so field names are matched by
  // case and a near miss is reported, not accepted.
  EXPECT_NE(capture.lines()[0].find("adsAppID"), std::string::npos);
  EXPECT_EQ(c.bannerAdUnitId, "b");
}

TEST_F(ConfigFile, AMissingFileIsNamedAndLeavesEverythingEmpty) {
  LogCapture capture(log);
  const GameConfig c = loadGameConfig("/nonexistent/ridgeline/game.json", log);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_NE(capture.lines()[0].find("/nonexistent/ridgeline/game.json"), std::string::npos);
  // A missing file is no reason to stop: the caller gets a usable configuration with nothing in
  // it.
  EXPECT_TRUE(c.adsAppId.empty() && c.bannerAdUnitId.empty() && c.interstitialAdUnitId.empty() &&
              c.privacyPolicyUrl.empty() && c.privacyPageUrl.empty());
}

TEST_F(ConfigFile, EnvironmentOverridesTheFile) {
  const auto file = std::filesystem::path(RIDGELINE_BINARY_DIR) / "config-env-test.json";
  // Holds no interstitial identifier and no privacy page, so those two can only come from the
  // environment.
  std::ofstream(file) << R"({"adsAppId": "from-file", "bannerAdUnitId": "banner-file",
                             "privacyPolicyUrl": "https://file.example.org"})";
  setenv("RIDGELINE_ADS_APP_ID", "from-env", 1);
  setenv("RIDGELINE_BANNER_UNIT_ID", "", 1);  // empty: counts as unset
  // Set only here, showing that a variable also fills a field the file leaves out.
  setenv("RIDGELINE_INTERSTITIAL_UNIT_ID", "inter-env", 1);
  setenv("RIDGELINE_PRIVACY_POLICY_URL", "javascript:alert(1)", 1);  // refused
  setenv("RIDGELINE_PRIVACY_PAGE_URL", "https://env.example.org/me", 1);
  LogCapture capture(log);
  const GameConfig c = loadGameConfig(file, log);
  EXPECT_EQ(c.adsAppId, "from-env");
  EXPECT_EQ(c.bannerAdUnitId, "banner-file");
  EXPECT_EQ(c.interstitialAdUnitId, "inter-env");
  // The refused variable does not wipe the field; the file's address stays in force.
  EXPECT_EQ(c.privacyPolicyUrl, "https://file.example.org");
  EXPECT_EQ(c.privacyPageUrl, "https://env.example.org/me");
  // The single line is for the refused address, so the empty banner variable is passed over
  // silently. The line gives the variable's name but not its value.
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_NE(capture.lines()[0].find("RIDGELINE_PRIVACY_POLICY_URL"), std::string::npos);
  EXPECT_EQ(capture.lines()[0].find("javascript"), std::string::npos);
  std::filesystem::remove(file);
}

TEST_F(ConfigFile, TheProcessWideConfigurationIsWhatWasLastSet) {
  GameConfig c;
  c.adsAppId = "set-by-test";
  setGameConfig(c);
  EXPECT_EQ(gameConfig().adsAppId, "set-by-test");
  // The configuration is shared by the whole process, so it is put back to empty for the tests
  // that run later.
  setGameConfig({});
  EXPECT_TRUE(gameConfig().adsAppId.empty());
}

}  // namespace
}  // namespace rl
