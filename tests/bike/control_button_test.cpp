// The four control buttons through the engine's pointer path: press at the
// widget's centre, lift anywhere. Each button is a held key for one input.
#include <gtest/gtest.h>

#include "bike/drive_bench.h"

namespace rl::testing {
namespace {

// Presses and lifts fingers through the engine, runs a step, and reads the outcome as four flags
// compared in one go. The free function held reads the inputs the bike has, while shown reads what
// the widgets display, so the two can be checked separately. Comparing all four flags also catches
// a button that disturbs an input other than its own.
struct Held {
  // The order matters: the cases fill these by position, and since all four are bool, a swap here
  // would still compile and silently change what each case means.
  bool leanBack, leanForward, brake, accelerate;
  friend bool operator==(const Held&, const Held&) = default;
};

Held held(const BikeController& bike) {
  return {bike.leaningBack(), bike.leaningForward(), bike.brakeHeld(), bike.accelerating()};
}

class Buttons : public ::testing::Test {
 protected:
  void SetUp() override { b.step(); }
  void down(ControlButtonScript* button, int finger) {
    b.engine.pointerDown(finger, button->object().get<Widget>()->canvasCentre());
  }
  void up(ControlButtonScript* button, int finger) {
    b.engine.pointerUp(finger, button->object().get<Widget>()->canvasCentre());
  }
  // What the buttons show as held (Widget::held, which the renderer draws).
  Held shown() const {
    // Inside shown this name hides the free function held, so the calls below read widgets and not
    // the bike.
    const auto held = [](const ControlButtonScript* button) {
      return button->object().get<Widget>()->held;
    };
    return {held(b.buttons.leanBack), held(b.buttons.leanForward), held(b.buttons.brake),
            held(b.buttons.accelerate)};
  }
  DriveBench b;
};

TEST_F(Buttons, EachButtonHoldsItsOwnInput) {
  struct Case {
    ControlButtonScript* button;
    Held pressed;
  };
  const Case cases[] = {
      {b.buttons.leanBack, {true, false, false, false}},
      {b.buttons.leanForward, {false, true, false, false}},
      {b.buttons.brake, {false, false, true, false}},
      {b.buttons.accelerate, {false, false, false, true}},
  };
  // The cases share one bench, so each press is lifted and both readings are checked empty before
  // the next button's turn.
  for (const Case& c : cases) {
    down(c.button, 1);
    b.step();
    EXPECT_EQ(held(*b.bike), c.pressed) << c.button->object().name();
    EXPECT_EQ(shown(), c.pressed) << c.button->object().name();
    up(c.button, 1);
    b.step();
    EXPECT_EQ(held(*b.bike), (Held{false, false, false, false})) << c.button->object().name();
    EXPECT_EQ(shown(), (Held{false, false, false, false})) << c.button->object().name();
  }
}

TEST_F(Buttons, TwoFingersHoldTwoInputsAndEachLiftClearsOnlyItsOwn) {
  down(b.buttons.accelerate, 1);
  down(b.buttons.leanBack, 2);
  b.step();
  EXPECT_EQ(held(*b.bike), (Held{true, false, false, true}));
  up(b.buttons.leanBack, 2);
  b.step();
  EXPECT_EQ(held(*b.bike), (Held{false, false, false, true}));
}

TEST_F(Buttons, SlidingOffKeepsTheInputUntilTheFingerIsLiftedElsewhere) {
  down(b.buttons.brake, 3);
  b.step();
  b.engine.pointerMove(3, {0.0f, 0.0f});  // off the button: a leave, no release
  b.step();
  EXPECT_TRUE(b.bike->brakeHeld());
  // The lift lands away from the button yet must clear the brake: the release goes to the button
  // the finger went down on, not to what lies under it now.
  b.engine.pointerUp(3, {0.0f, 300.0f});
  b.step();
  EXPECT_FALSE(b.bike->brakeHeld());
}

TEST_F(Buttons, EveryReleaseClearsEvenWhileAnotherFingerHoldsTheButton) {
  down(b.buttons.accelerate, 1);
  down(b.buttons.accelerate, 2);
  b.step();
  // Finger 2 is still down, but fingers are not counted, so the first release ends the input.
  up(b.buttons.accelerate, 1);
  b.step();
  EXPECT_FALSE(b.bike->accelerating());
}

TEST_F(Buttons, AnActionOutsideTheFourDoesNothing) {
  // The brake is held directly on the bike, so a stray press would show as an extra flag and a
  // stray release as a missing one.
  for (int32_t value : {-1, 4, 99}) {
    b.buttons.accelerate->action = static_cast<ControlAction>(value);
    b.bike->doBrake();  // something held, to see that a release clears nothing either
    down(b.buttons.accelerate, 1);
    b.step();
    EXPECT_EQ(held(*b.bike), (Held{false, false, true, false})) << value;
    up(b.buttons.accelerate, 1);
    b.step();
    EXPECT_EQ(held(*b.bike), (Held{false, false, true, false})) << value;
  }
  EXPECT_EQ(ControlButtonScript().action, ControlAction::leanBack) << "an unset button leans back";
}

}  // namespace
}  // namespace rl::testing
