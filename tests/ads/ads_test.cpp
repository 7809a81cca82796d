// The ads manager against the recording SDK: the start-up calls in order with
// their values, the consent flags, the access point across scene loads, the
// interstitial and the quit.
#include "ads/ads.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ads_sdk.h"
#include "platform/audio.h"
#include "platform/config.h"
#include "platform/engine.h"
#include "platform/store.h"

namespace rl {
namespace {

using Calls = std::vector<std::string>;

// Three distinct texts, so that an identifier handed to the wrong SDK call shows up in the
// described calls.
GameConfig testConfig() {
  GameConfig c;
  c.adsAppId = "app-under-test";
  c.bannerAdUnitId = "banner-unit";
  c.interstitialAdUnitId = "interstitial-unit";
  return c;
}

// Scenes "one" and "two", each with a manager object, and an empty "three".
struct AdsFixture : ::testing::Test {
  Engine engine;
  // A cast to a reference throws std::bad_cast when the engine's SDK is of another kind, so a
  // wrong set-up ends the test at once. `engine` has to stay declared above it, as members are
  // initialised in that order.
  RecordingAdsSdk& sdk = dynamic_cast<RecordingAdsSdk&>(engine.adsSdk());

  AdsFixture() {
    setGameConfig(testConfig());
    for (const char* name : {"one", "two"}) {
      engine.registerScene(name, [](Engine& e) { e.createObject("AdsManager").add<Ads>(); });
    }
    engine.registerScene("three", [](Engine& e) { e.createObject("Nothing"); });
  }
  // The configuration is set by a free function and not held by the engine, so it would carry over
  // into the next test.
  ~AdsFixture() override { setGameConfig({}); }
  // Stores the answer first, because the manager reads it as it starts. Loading the scene only
  // creates the manager; the frame after it is what starts it. With nullopt the key is left as it
  // stands, which lets a test put a damaged value there beforehand.
  void start(std::optional<std::string> gdpr) {
    if (gdpr) engine.store().setText("gdpr", *gdpr);
    engine.loadSceneNow("one");
    engine.runFrame(1.0f / 60.0f);
  }
  // Ads::present() gives one manager at most, so a duplicate left in the scene shows only by
  // counting the objects.
  int managers() const {
    int n = 0;
    for (SceneObject* o : engine.objects()) n += o->get<Ads>() ? 1 : 0;
    return n;
  }
};

// `npa` is kept apart from `consent` because it carries the stored text itself: "yes" gives
// consent true and npa "yes", not "0".
struct ConsentCase {
  const char* name;
  std::optional<std::string> stored;
  bool consent;
  std::string npa;
};

class AdsStartUp : public AdsFixture, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(AdsStartUp, CallsTheSdkInOrderWithTheStoredConsent) {
  const ConsentCase& c = GetParam();
  start(c.stored);
  // The restriction call takes the opposite of the two consent calls: a stored "0" expects
  // restrict false, then consent true twice.
  const std::string yes = c.consent ? "true" : "false";
  const std::string no = c.consent ? "false" : "true";
  // The whole list is compared, so a missing, extra or reordered call fails. Banner and
  // interstitial share one count, which makes them #1 and #2 by order of creation.
  EXPECT_EQ(sdk.described(), (Calls{
                                 "initialize app-under-test",
                                 "consentPartnerInitialize",
                                 "restrictionPartnerSetRestrictDataCollection " + no,
                                 "consentPartnerSetHasUserConsent " + yes,
                                 "gdprPartnerSetConsent " + yes,
                                 "createBanner #1 banner-unit smart top",
                                 "loadBanner #1 npa=" + c.npa,
                                 "showBanner #1",
                                 "createInterstitial #2 interstitial-unit",
                                 "loadInterstitial #2 npa=" + c.npa,
                             }));
  ASSERT_NE(Ads::present(), nullptr);
  EXPECT_EQ(Ads::present()->npa(), c.npa);
}

INSTANTIATE_TEST_SUITE_P(
    Consent, AdsStartUp,
    ::testing::Values(ConsentCase{"Accepted", "0", true, "0"},
                      ConsentCase{"Declined", "1", false, "1"},
                      ConsentCase{"Absent", std::nullopt, false, "1"},
                      // Anything but "1" counts as consent and is sent as it is.
                      ConsentCase{"OtherText", "yes", true, "yes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsFixture, AnIntegerUnderTheConsentKeyReadsAsDeclined) {
  // As the text "0" this would mean accepted; only the type differs, and the expected result is
  // the opposite.
  engine.store().setInt("gdpr", 0);  // damaged: the key holds the other type
  start(std::nullopt);
  EXPECT_EQ(sdk.callsNamed("gdprPartnerSetConsent").at(0).flag, false);
  EXPECT_EQ(Ads::present()->npa(), "1");
}

TEST_F(AdsFixture, CreationSetsTheAccessPointAndKeepsTheManager) {
  start("0");
  Ads* first = Ads::present();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(engine.time().targetFrameRate, 60);

  // Scene "three" makes no manager, so one found afterwards can only be the one made in "one".
  engine.loadScene("three");
  engine.runFrame(1.0f / 60.0f);
  EXPECT_EQ(Ads::present(), first) << "the manager survives scene loads";
  EXPECT_EQ(managers(), 1);
}

TEST_F(AdsFixture, ALaterManagerRemovesItselfAndSetsTheFrameRateAgain) {
  start("0");
  Ads* first = Ads::present();
  const size_t callsAfterStart = sdk.calls().size();
  for (const char* next : {"two", "one"}) {
    // Any value but 60 would do: without it the 60 left by the first manager would pass the check
    // below.
    engine.setTargetFrameRate(300);  // as a level's bike leaves it
    engine.loadScene(next);
    // Both frames run before the count, so the new scene's own manager has been made and has
    // removed itself by then.
    engine.runFrame(1.0f / 60.0f);
    engine.runFrame(1.0f / 60.0f);
    EXPECT_EQ(Ads::present(), first) << next;
    EXPECT_EQ(Ads::Instance.get(), first) << next;
    EXPECT_EQ(engine.time().targetFrameRate, 60) << next;
    EXPECT_EQ(managers(), 1) << next;
  }
  EXPECT_EQ(sdk.calls().size(), callsAfterStart) << "a removed manager never starts";
}

TEST_F(AdsFixture, ADestroyedManagerIsNotPresentAndIsReplaced) {
  start("1");
  Ads* first = Ads::present();
  engine.destroy(first->object());
  // Checked before another frame runs: the access point has to be empty as soon as destroy()
  // returns.
  EXPECT_EQ(Ads::present(), nullptr);
  engine.loadScene("two");
  engine.runFrame(1.0f / 60.0f);
  engine.runFrame(1.0f / 60.0f);
  ASSERT_NE(Ads::present(), nullptr);
  // The record was not cleared, so the two calls are one from the first manager and one from its
  // replacement.
  EXPECT_EQ(sdk.callsNamed("initialize").size(), 2u);
}

TEST_F(AdsFixture, ShowInterstitialShowsOnlyALoadedAdAndAlwaysLoadsAgain) {
  start("0");
  Ads& ads = *Ads::present();
  sdk.clear();
  // Start-up has already asked for a load, but the recording SDK does not count an ad as loaded on
  // request. So nothing is shown here, and only a new load is asked for.
  ads.ShowInterstitial();
  EXPECT_EQ(sdk.described(), (Calls{"loadInterstitial #2 npa=0"}));

  sdk.clear();
  // The 2 is the number the interstitial got at start-up; it has to follow if the order of
  // creation changes.
  sdk.setInterstitialLoaded(2, true);
  ads.ShowInterstitial();
  EXPECT_EQ(sdk.described(), (Calls{"showInterstitial #2", "loadInterstitial #2 npa=0"}));
  EXPECT_FALSE(sdk.isInterstitialLoaded(2)) << "showing uses the ad up";
}

TEST_F(AdsFixture, BannerCallsReachTheBannerView) {
  start("1");
  sdk.clear();
  Ads::present()->HideBanner();
  Ads::present()->ShowBanner();
  EXPECT_EQ(sdk.described(), (Calls{"hideBanner #1", "showBanner #1"}));
}

TEST_F(AdsFixture, BeforeStartUpTheOperationsCallNothing) {
  // start() would run a frame and with it the manager's start-up. Here the manager exists, but has
  // no banner or interstitial to act on yet.
  engine.loadSceneNow("one");  // created, not started yet
  ASSERT_NE(Ads::present(), nullptr);
  Ads::present()->ShowBanner();
  Ads::present()->HideBanner();
  Ads::present()->ShowInterstitial();
  EXPECT_TRUE(sdk.calls().empty());
}

TEST_F(AdsFixture, QuitDestroysTheBannerThenTheInterstitial) {
  start("0");
  engine.loadScene("two");  // a duplicate was made and removed: it must not call
  engine.runFrame(1.0f / 60.0f);
  // Cleared after the duplicate has come and gone, so the list holds the calls of quit() alone.
  sdk.clear();
  engine.quit();
  EXPECT_EQ(sdk.described(), (Calls{"destroyBanner #1", "destroyInterstitial #2"}));
}

TEST_F(AdsFixture, IdentifiersComeFromTheConfiguration) {
  GameConfig other = testConfig();
  other.adsAppId = "another-app";
  other.bannerAdUnitId = "";
  // Replaces the fixture's configuration before the scene is loaded. The identifiers must
  // therefore be read when the manager is made or started, not when the engine or the scene's
  // registration is.
  setGameConfig(other);
  start("0");
  EXPECT_EQ(sdk.callsNamed("initialize").at(0).text, "another-app");
  EXPECT_EQ(sdk.callsNamed("createBanner").at(0).text, "");
}

}  // namespace
}  // namespace rl
