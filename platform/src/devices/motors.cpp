/*
 * Each basic step has two halves: speeds() works out both wheels' speeds without changing
 * anything, then turn() stores the controller state and advances the angles by those speeds. Both
 * must see the same angles and the same dt, so turn() follows speeds() once per step.
 */
#include "motors.hpp"

#include <algorithm>
#include <cmath>

#include "pucksim/epuck.hpp"

namespace pucksim {
namespace {

// Velocity control, or the position controller: P error + D (previous error - error) / dt
// + I integral, the last two only where their gains are set, then the acceleration limit.
double wheel_speed(const Device& m, const Wheels::Control& c, double angle, double dt) {
    double speed = m.targetVelocity;
    if (!std::isinf(m.targetPosition)) {
        const double error = m.targetPosition - angle;
        double command = m.pid[0] * error;
        if (m.pid[1] != 0.0 || m.pid[2] != 0.0) {
            // On the first step or after a reset the previous error is taken as the present one,
            // so the D term is zero instead of a jump, and the integral starts afresh.
            const double previous = m.pidReset || !c.started ? error : c.previousError;
            const double integral = m.pidReset ? 0.0 : c.integral;
            command += m.pid[2] * (previous - error) / dt + m.pid[1] * (integral + error * dt);
        }
        const double limit = std::fabs(m.targetVelocity);
        speed = std::clamp(command, -limit, limit);
    }
    // A negative acceleration means no limit. Otherwise the speed moves at most acceleration * dt
    // from the last step's: from 1 rad/s, with 10 rad/s^2 over 0.01 s, it stays within 0.9 to 1.1.
    if (m.acceleration >= 0.0) {
        const double change = m.acceleration * dt;
        speed = std::clamp(speed, c.speed - change, c.speed + change);
    }
    return speed;
}

void update(Device& m, Wheels::Control& c, double angle, double speed, double dt) {
    const double error = m.targetPosition - angle;
    c.integral = (m.pidReset ? 0.0 : c.integral) + error * dt;
    c.previousError = error;
    c.speed = speed;
    c.started = true;
    m.pidReset = false;
}

}  // namespace

Wheels::Wheels(DeviceRegistry& robot)
    : left_(robot.get(robot.find(epuck::leftMotorName))),
      right_(robot.get(robot.find(epuck::rightMotorName))),
      leftSensor_(robot.get(robot.find(epuck::leftSensorName))) {}

std::pair<double, double> Wheels::speeds(double dt) const {
    return {wheel_speed(*left_, leftControl_, leftAngle_, dt),
            wheel_speed(*right_, rightControl_, rightAngle_, dt)};
}

void Wheels::turn(std::pair<double, double> speeds, double dt) {
    // Before the angles advance, so the error kept is the one this step's command was computed
    // from.
    update(*left_, leftControl_, leftAngle_, speeds.first, dt);
    update(*right_, rightControl_, rightAngle_, speeds.second, dt);
    leftAngle_ += speeds.first * dt;
    rightAngle_ += speeds.second * dt;
}

double Wheels::reading(const Device& sensor) const {
    const double angle = &sensor == leftSensor_ ? leftAngle_ : rightAngle_;
    // Rounded to the nearest step: an angle of 2.6 resolutions reads as 3.
    return std::round(angle / epuck::encoderResolution) * epuck::encoderResolution;
}

bool Wheels::held_at_zero() const {
    return std::isinf(left_->targetPosition) && std::isinf(right_->targetPosition) &&
           left_->targetVelocity == 0.0 && right_->targetVelocity == 0.0;
}

}  // namespace pucksim
