/*
 * Counts the stored medals once when the component starts and writes them as one line of text.
 * placeMedalCount builds the label under a given object and must hand it over before onStart runs,
 * because a start without a label returns without counting.
 */
#include "menus/medal_count.h"

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"
#include "progress/medals.h"

namespace rl {

namespace {

constexpr Vec3 kBelowAnchor{0.0f, -115.0f, 0.0f};  // canvas units under the button's centre
constexpr Color kMedalTextColor{255, 214, 120, 255};

}  // namespace

void MedalCount::onStart() {
  if (text == nullptr) return;
  const MedalTally tally = countMedals(engine().store(), engine().log(), levels);
  // With no medals yet, a hint on how to earn them replaces a row of zeros.
  if (tally.total() == 0) {
    text->text = "Beat a level's target times to earn medals";
    return;
  }
  text->text = "Medals: " + std::to_string(tally.gold) + " gold, " + std::to_string(tally.silver) +
               " silver, " + std::to_string(tally.bronze) + " bronze";
}

MedalCount& placeMedalCount(Engine& engine, SceneObject& anchor) {
  SceneObject& o = engine.createObject("MedalCount", "Untagged", &anchor);
  o.setLocalPosition(kBelowAnchor);
  Label& label = o.add<Label>("", 38.0f, Vec2{1000.0f, 60.0f});
  label.interactive = false;
  label.color = kMedalTextColor;
  MedalCount& count = o.add<MedalCount>();
  count.text = &label;
  return count;
}

}  // namespace rl
