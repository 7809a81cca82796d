// The consent screen, the settings button and the privacy links, with and
// without an ads manager.
#include "ads/consent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "platform/ads_sdk.h"
#include "platform/audio.h"
#include "platform/browser.h"
#include "platform/config.h"
#include "platform/engine.h"
#include "platform/privacy_service.h"
#include "platform/store.h"

namespace rl {
namespace {

using Calls = std::vector<std::string>;

// "gdpr" holds the consent screen and the privacy links; "mainmenu" the settings
// button, and an ads manager when `withManager`.
struct ConsentFlow {
  Engine engine;
  RecordingAdsSdk& sdk = dynamic_cast<RecordingAdsSdk&>(engine.adsSdk());
  RecordingBrowser& browser = dynamic_cast<RecordingBrowser&>(engine.browser());
  RecordingPrivacyService& privacyService =
      dynamic_cast<RecordingPrivacyService&>(engine.privacyService());
  // These three are filled in by the scene functions below: null until their scene is first
  // loaded, and set anew at each later load. The engine owns the objects, so a pointer is good
  // only while its scene is the current one.
  gdpr* screen = nullptr;
  Privacy* links = nullptr;
  settings* settingsButton = nullptr;

  explicit ConsentFlow(bool withManager) {
    GameConfig config;
    config.adsAppId = "app";
    config.bannerAdUnitId = "banner";
    config.interstitialAdUnitId = "interstitial";
    config.privacyPolicyUrl = "https://example.org/policy";
    setGameConfig(config);
    // The function keeps `this`, and the engine keeps the function, so a ConsentFlow has to stay
    // where it was built.
    engine.registerScene("gdpr", [this](Engine& e) {
      SceneObject& o = e.createObject("Consent");
      screen = &o.add<gdpr>();
      links = &o.add<Privacy>();
    });
    // `withManager` is captured by value, as the scene is built long after the constructor has
    // returned.
    engine.registerScene("mainmenu", [this, withManager](Engine& e) {
      settingsButton = &e.createObject("Settings").add<settings>();
      if (withManager) e.createObject("AdsManager").add<Ads>();
    });
  }
  ~ConsentFlow() { setGameConfig({}); }
  // The answer is stored before the screen exists, as it would be from an earlier run. Three
  // frames are enough for the screen to start and, on an accepted answer, for the main menu to
  // replace it.
  void launch(std::optional<std::string> stored) {
    if (stored) engine.store().setText("gdpr", *stored);
    engine.loadSceneNow("gdpr");
    frames(3);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.runFrame(1.0f / 60.0f);
  }
  // Asks for the key first, so that an absent answer comes back as nullopt and is not mixed up
  // with a stored text.
  std::optional<std::string> stored() {
    if (!engine.store().hasKey("gdpr")) return std::nullopt;
    return engine.store().getText("gdpr");
  }
};

struct LaunchCase {
  const char* name;
  std::optional<std::string> stored;
  const char* sceneAfter;
};

class ConsentLaunch : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(ConsentLaunch, OnlyAnAcceptedAnswerSkipsTheScreen) {
  const LaunchCase& c = GetParam();
  ConsentFlow flow(false);
  flow.launch(c.stored);
  EXPECT_EQ(flow.engine.sceneName(), c.sceneAfter);
  // Compared with what went in, so nullopt has to stay nullopt: even a default answer written at
  // launch would fail.
  EXPECT_EQ(flow.stored(), c.stored) << "launching writes nothing";
}

// "00" shows that the text is compared as it is and not as a number. The ads manager is looser and
// takes any text but "1" as consent, while this screen is skipped for "0" alone.
INSTANTIATE_TEST_SUITE_P(Stored, ConsentLaunch,
                         ::testing::Values(LaunchCase{"Absent", std::nullopt, "gdpr"},
                                           LaunchCase{"Accepted", "0", "mainmenu"},
                                           LaunchCase{"Declined", "1", "gdpr"},
                                           LaunchCase{"OtherText", "00", "gdpr"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConsentLaunch, AnIntegerUnderTheKeyShowsTheScreen) {
  ConsentFlow flow(false);
  // The integer 0 is not the text "0", so it does not count as an accepted answer.
  flow.engine.store().setInt("gdpr", 0);
  flow.launch(std::nullopt);
  EXPECT_EQ(flow.engine.sceneName(), "gdpr");
}

struct AnswerCase {
  const char* name;
  bool yes;
  bool withManager;
};

class ConsentAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ConsentAnswer, StoresTheAnswerShowsTheBannerAndGoesOn) {
  const AnswerCase& c = GetParam();
  ConsentFlow flow(c.withManager);
  flow.launch(std::nullopt);
  // Nothing is stored yet, so the main menu is loaded directly to get a manager made and started.
  // OpenSettings() then leads back to the consent screen, and `screen` points to the newly built
  // one.
  if (c.withManager) {
    // The manager of an earlier main menu, still alive on the reopened screen.
    flow.engine.loadScene("mainmenu");
    flow.frames(2);
    flow.settingsButton->OpenSettings();
    flow.frames(2);
    ASSERT_EQ(flow.engine.sceneName(), "gdpr");
    ASSERT_NE(Ads::present(), nullptr);
  }
  // Drops the manager's start-up calls and the hiding of the banner, leaving only what the answer
  // causes.
  flow.sdk.clear();
  if (c.yes) {
    flow.screen->Yes();
  } else {
    flow.screen->No();
  }
  // Read before another frame runs: the answer is stored by the press itself, while the change of
  // scene takes frames.
  EXPECT_EQ(flow.stored(), std::optional<std::string>(c.yes ? "0" : "1"));
  flow.frames(2);
  EXPECT_EQ(flow.engine.sceneName(), "mainmenu");
  // The banner comes back after No as well as Yes. The main menu makes a second manager on the
  // way, which must add no calls of its own.
  EXPECT_EQ(flow.sdk.described(), c.withManager ? Calls{"showBanner #1"} : Calls{});
}

INSTANTIATE_TEST_SUITE_P(Answers, ConsentAnswer,
                         ::testing::Values(AnswerCase{"YesWithoutManager", true, false},
                                           AnswerCase{"NoWithoutManager", false, false},
                                           AnswerCase{"YesWithManager", true, true},
                                           AnswerCase{"NoWithManager", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConsentSettings, ForgetsTheAnswerAndHidesTheBannerUntilAnsweredAgain) {
  ConsentFlow flow(true);
  flow.launch("0");
  ASSERT_EQ(flow.engine.sceneName(), "mainmenu");
  ASSERT_NE(Ads::present(), nullptr);
  flow.sdk.clear();

  flow.settingsButton->OpenSettings();
  // Both this and the removal of the answer are checked before any frame, so they are done by the
  // time the consent screen opens. An answer of "0" still stored then would send the player
  // straight back to the main menu.
  EXPECT_EQ(flow.sdk.described(), Calls{"hideBanner #1"});
  EXPECT_EQ(flow.stored(), std::nullopt);
  // More than the three frames in which launch() sees a skip happen, so a late one would be caught
  // too.
  flow.frames(5);
  EXPECT_EQ(flow.engine.sceneName(), "gdpr") << "the screen stays instead of being skipped";

  flow.screen->No();
  flow.frames(2);
  EXPECT_EQ(flow.stored(), std::optional<std::string>("1"));
  EXPECT_EQ(flow.engine.sceneName(), "mainmenu");
  // The record has run since before the settings were opened, so the list covers the whole round
  // trip: no consent call and no new ad load is among them.
  EXPECT_EQ(flow.sdk.described(), (Calls{"hideBanner #1", "showBanner #1"}))
      << "the answer reaches the ads at the next launch only";
}

TEST(ConsentSettings, WorksWithoutAManager) {
  ConsentFlow flow(false);
  flow.launch("0");
  flow.settingsButton->OpenSettings();
  flow.frames(2);
  EXPECT_EQ(flow.engine.sceneName(), "gdpr");
  EXPECT_EQ(flow.stored(), std::nullopt);
  // Nothing was cleared here, so this covers the launch as well as the settings button.
  EXPECT_TRUE(flow.sdk.calls().empty());
}

TEST(PrivacyLinks, PolicyLinkOpensTheConfiguredAddress) {
  ConsentFlow flow(false);
  // With no answer stored the consent screen stays, and with it the links; an accepted one would
  // move on to the main menu and leave `links` pointing at a removed object.
  flow.launch(std::nullopt);
  flow.links->open();
  EXPECT_EQ(flow.browser.opened(), (std::vector<std::string>{"https://example.org/policy"}));

  // The scene is already built at this point, so the address has to be read at the press and not
  // when the link was made.
  setGameConfig({});  // no address configured: nothing opens, and it is said
  LogCapture log(flow.engine.log());
  flow.links->open();
  // The one address is still the one opened above.
  EXPECT_EQ(flow.browser.opened().size(), 1u);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(PrivacyLinks, EachRequestOpensItsAnswer) {
  ConsentFlow flow(false);
  flow.launch(std::nullopt);
  flow.links->ServicePrivacy();
  flow.links->ServicePrivacy();
  EXPECT_EQ(flow.privacyService.pendingCount(), 2) << "two independent requests";
  EXPECT_TRUE(flow.browser.opened().empty()) << "nothing opens before the answer";
  // The two tokens differ, so an answer opened twice or lost shows in the list.
  flow.privacyService.answer("https://privacy.example.org/me?token=a");
  flow.privacyService.answer("https://privacy.example.org/me?token=b");
  EXPECT_EQ(flow.browser.opened(),
            (std::vector<std::string>{"https://privacy.example.org/me?token=a",
                                      "https://privacy.example.org/me?token=b"}));
}

TEST(PrivacyLinks, AFailedFetchOpensNothingAndSaysNothing) {
  ConsentFlow flow(false);
  flow.launch(std::nullopt);
  flow.links->ServicePrivacy();
  // Captured from after the request, so only lines logged by the failure itself would count. A
  // refused address, in contrast, leaves one line.
  LogCapture log(flow.engine.log());
  EXPECT_TRUE(flow.privacyService.fail("offline"));
  EXPECT_TRUE(flow.browser.opened().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST(PrivacyLinks, AnAnswerAfterTheLinkIsGoneIsDropped) {
  ConsentFlow flow(false);
  flow.launch(std::nullopt);
  flow.links->ServicePrivacy();
  flow.engine.loadScene("mainmenu");
  // This frame carries out the scene change and removes the link, so `links` must not be used from
  // here on. The request itself is still with the engine's service and can be answered.
  flow.frames(1);
  flow.privacyService.answer("https://privacy.example.org/me");
  EXPECT_TRUE(flow.browser.opened().empty());
}

TEST(PrivacyLinks, AnAnsweredAddressThatIsNotAWebAddressIsRefused) {
  // Other schemes, a text that could pass for a command-line option, a scheme without a host, and
  // addresses broken by a space or a line break.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "-x", "", "https://",
                          "https://a b", "https://host\n--flag"}) {
    // A new flow for each address, so the opened list and the log start empty every time.
    ConsentFlow flow(false);
    flow.launch(std::nullopt);
    LogCapture log(flow.engine.log());
    flow.links->ServicePrivacy();
    flow.privacyService.answer(bad);
    EXPECT_TRUE(flow.browser.opened().empty()) << bad;
    // An assertion that ends the test, because the first line is read just below.
    ASSERT_EQ(log.lines().size(), 1u) << bad;
    // An empty text is found at position 0 of any line, so the check below would fail for it
    // whatever was logged.
    if (*bad) {
      EXPECT_EQ(log.lines()[0].find(bad), std::string::npos) << "the address is not logged";
    }
  }
}

}  // namespace
}  // namespace rl
