// The accelerometer and the gyro (inertial.cpp): the robot's planar motion over its last
// basic step, seen in its own frame, with gravity.
#pragma once

#include "devices.hpp"
#include "light_model.hpp"
#include "pucksim/world.hpp"

namespace pucksim {

class Inertia {
  public:
    explicit Inertia(double gravity) : gravity_(gravity) {}

    // The robot's centre and angle before and after a basic step of `dt` seconds.
    void note(PlanePoint before, double angleBefore, PlanePoint after, double angleAfter,
              double dt);

    // In the robot's frame (x forward, y left, z up): what an accelerometer at its origin
    // feels (m/s^2), gravity's reaction included, and its turn rate (rad/s).
    Vec3 acceleration(double heading) const;
    Vec3 turn_rate() const { return {0.0, 0.0, turnRate_}; }
    // The velocity of a point of the robot at `local` (robot frame), on the ground plane.
    PlanePoint velocity_at(double heading, const Vec3& local) const;

  private:
    double gravity_;
    PlanePoint velocity_;  // over the last basic step
    PlanePoint lastVelocity_;
    PlanePoint accelerationWorld_;
    double turnRate_ = 0.0;
};

}  // namespace pucksim
