// The notice that progress cannot be saved: over every scene, then gone.
#include "app/store_notice.h"

#include <gtest/gtest.h>

#include "platform/ui.h"

namespace rl::app {
namespace {

const Label* noticeLabel(const Engine& engine) {
  SceneObject* o = engine.findByName("StoreNoticeText");
  return o ? o->get<Label>() : nullptr;
}

TEST(StoreNotice, ShowsOverSceneLoadsForAFewSecondsOfRealTime) {
  Engine engine;
  engine.registerScene("a", [](Engine&) {});
  engine.registerScene("b", [](Engine&) {});
  engine.loadSceneNow("a");
  showStoreNotice(engine);
  ASSERT_NE(noticeLabel(engine), nullptr);
  EXPECT_EQ(noticeLabel(engine)->text, kStoreNoticeText);

  engine.loadScene("b");
  engine.setTimeScale(0.0f);  // paused: the notice still runs out
  for (int i = 0; i < 60 * 5; ++i) engine.runFrame(1.0f / 60.0f);
  EXPECT_NE(noticeLabel(engine), nullptr) << "kept across the load, still up after 5 s";
  for (int i = 0; i < 60 * 2; ++i) engine.runFrame(1.0f / 60.0f);
  EXPECT_EQ(noticeLabel(engine), nullptr) << "gone after 6 s";
}

}  // namespace
}  // namespace rl::app
