// The controlled robot's wheels: the commands in force on its motors, the speed they turn
// at each basic step, and what its wheel sensors read (motors.cpp).
//
// In position control a wheel turns towards its target at P (target - angle) rad/s, P the
// model's proportional gain, held to the velocity set (the limit until one is set): each
// basic step closes a fixed share of the gap, as the simulator's controller does, never
// all of it. The wheels turn as commanded even when the body is held by a wall.
#pragma once

#include <utility>

#include "devices.hpp"

namespace pucksim {

class Wheels {
  public:
    // Finds the motors and wheel sensors by the model's names; the registry holds its
    // devices in place from then on.
    explicit Wheels(DeviceRegistry& robot);

    // What a wheel's controller keeps from one basic step to the next.
    struct Control {
        double integral = 0.0;
        double previousError = 0.0;
        double speed = 0.0;  // of the last basic step
        bool started = false;
    };

    // The wheels' speeds for this basic step of `dt` seconds, left then right, in rad/s.
    std::pair<double, double> speeds(double dt) const;
    // Turns each wheel at its speed for `dt` seconds.
    void turn(std::pair<double, double> speeds, double dt);
    // What a wheel sensor reads: its wheel's angle, in steps of the encoder's resolution.
    double reading(const Device& sensor) const;

    double limit() const { return left_->maxVelocity; }
    // Both wheels held still by velocity control.
    bool held_at_zero() const;
    // The velocities in force, left then right.
    std::pair<double, double> velocities() const {
        return {left_->targetVelocity, right_->targetVelocity};
    }

  private:
    Device* left_;
    Device* right_;
    const Device* leftSensor_;
    double leftAngle_ = 0.0;
    double rightAngle_ = 0.0;
    Control leftControl_;
    Control rightControl_;
};

}  // namespace pucksim
