#include "app/store_notice.h"

#include "platform/ui.h"

namespace rl::app {

namespace {

// Hides its object after `seconds` of real time (a notice must not wait for a
// paused game clock).
class ExpiresAfter : public Component {
 public:
  explicit ExpiresAfter(float seconds) : left_(seconds) {}

 protected:
  void onFrame() override {
    left_ -= engine().time().realFrameTime;
    if (left_ <= 0.0f) engine().destroy(object());
  }

 private:
  float left_;
};

}  // namespace

void showStoreNotice(Engine& engine) {
  SceneObject& notice =
      engine.createObject("StoreNotice", "Untagged", nullptr, {0.0f, 250.0f, 0.0f});
  Image& back = notice.add<Image>(Vec2{1500.0f, 110.0f}, Color{120, 30, 30, 230});
  back.style = "panel";
  back.interactive = false;  // the ride goes on underneath
  SceneObject& line = engine.createObject("StoreNoticeText", "Untagged", &notice);
  line.add<Label>(kStoreNoticeText, 44.0f, Vec2{1460.0f, 90.0f});
  notice.add<ExpiresAfter>(6.0f);
  engine.keepAcrossLoads(notice);
}

}  // namespace rl::app
