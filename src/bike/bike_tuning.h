// The nine tuning values of the bike's drive, declared once with their defaults and
// units. The bike controller carries them (it derives from BikeTuning), bike files
// and level files hold them (docs/bikes.md, docs/levels.md), and a spawned variant
// takes the scene bike's (bike_controller.h).
//
// Units: torques in N·m, counter-clockwise positive (the bike rides to the right,
// so its back tire is driven clockwise: negative); angular speeds in degrees per
// second. A rate "per second" is multiplied by the physics step (0.02 s).
#pragma once

#include <cstdint>

namespace rl {

struct BikeTuning {
  // deg/s, a motor speed by its name; carried over to a variant, the drive does not read it
  int32_t maxMotorSpeed = 1500;
  // deg/s: drive torque only while the back tire turns faster (greater) than this
  int32_t maxBackTireTorque = -1500;
  int32_t maxPiderSpeed = 400;  // deg/s: upper bound of the pider motor speed
  // deg/s per second by its name; carried over to a variant, the drive does not read it
  int32_t speedStepPlus = 300;
  float BackTireTorqueStep = -50.0f;  // N·m on the back tire in each accelerating step
  int32_t speedStepMinus = 100;  // deg/s per second: pider motor slow-down while not accelerating
  int32_t piderSpeedStepPlus = 800;  // deg/s per second: pider motor speed-up while accelerating
  // per second per second: growth of the bike body's linear drag (per second) while braking
  int32_t brakeStep = 10;
  float torqgueForce = 4000.0f;  // N·m: size of the lean torque on the bike body
};

}  // namespace rl
