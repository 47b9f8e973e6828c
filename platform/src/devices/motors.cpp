#include "motors.hpp"

#include <algorithm>
#include <cmath>

#include "pucksim/epuck.hpp"

namespace pucksim {
namespace {

// Velocity control, or the position controller.
double wheel_speed(const Device& m, double angle) {
    if (std::isinf(m.targetPosition)) {
        return m.targetVelocity;
    }
    const double limit = std::fabs(m.targetVelocity);
    return std::clamp(epuck::proportionalGain * (m.targetPosition - angle), -limit, limit);
}

}  // namespace

Wheels::Wheels(DeviceRegistry& robot)
    : left_(robot.get(robot.find(epuck::leftMotorName))),
      right_(robot.get(robot.find(epuck::rightMotorName))),
      leftSensor_(robot.get(robot.find(epuck::leftSensorName))) {}

std::pair<double, double> Wheels::speeds() const {
    return {wheel_speed(*left_, leftAngle_), wheel_speed(*right_, rightAngle_)};
}

void Wheels::turn(std::pair<double, double> speeds, double dt) {
    leftAngle_ += speeds.first * dt;
    rightAngle_ += speeds.second * dt;
}

double Wheels::reading(const Device& sensor) const {
    const double angle = &sensor == leftSensor_ ? leftAngle_ : rightAngle_;
    return std::round(angle / epuck::encoderResolution) * epuck::encoderResolution;
}

bool Wheels::held_at_zero() const {
    return std::isinf(left_->targetPosition) && std::isinf(right_->targetPosition) &&
           left_->targetVelocity == 0.0 && right_->targetVelocity == 0.0;
}

}  // namespace pucksim
