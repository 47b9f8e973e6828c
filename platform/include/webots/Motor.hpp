// webots::Motor: a wheel motor, position or velocity controlled (<webots/motor.h>).
#pragma once

#include <webots/motor.h>
#include <webots/Device.hpp>

namespace webots {

// Drives one motor and reports its limits, targets and force or torque feedback through the C API,
// keeping no state besides the tag. It also leads to the encoder on the same joint, which it finds
// through the Robot's own table of devices. Motor and PositionSensor name each other, so
// declarations stand in here and the getter's body follows once both classes are complete.
class Brake;
class PositionSensor;

class Motor : public Device {
  public:
    enum Type { ROTATIONAL = WB_ROTATIONAL, LINEAR = WB_LINEAR };

    // For velocity control, Webots takes an infinite position here and then the wanted speed from
    // setVelocity; with a finite target, the velocity is only the speed at which the motor moves
    // there.
    void setPosition(double position) { wb_motor_set_position(getTag(), position); }
    void setVelocity(double velocity) { wb_motor_set_velocity(getTag(), velocity); }
    void setAcceleration(double acceleration) { wb_motor_set_acceleration(getTag(), acceleration); }
    void setAvailableForce(double force) { wb_motor_set_available_force(getTag(), force); }
    void setAvailableTorque(double torque) { wb_motor_set_available_torque(getTag(), torque); }
    void setControlPID(double p, double i, double d) {
        wb_motor_set_control_pid(getTag(), p, i, d);
    }
    void setForce(double force) { wb_motor_set_force(getTag(), force); }
    void setTorque(double torque) { wb_motor_set_torque(getTag(), torque); }
    double getTargetPosition() const { return wb_motor_get_target_position(getTag()); }
    double getMinPosition() const { return wb_motor_get_min_position(getTag()); }
    double getMaxPosition() const { return wb_motor_get_max_position(getTag()); }
    double getVelocity() const { return wb_motor_get_velocity(getTag()); }
    double getMaxVelocity() const { return wb_motor_get_max_velocity(getTag()); }
    double getAcceleration() const { return wb_motor_get_acceleration(getTag()); }
    double getAvailableForce() const { return wb_motor_get_available_force(getTag()); }
    double getAvailableTorque() const { return wb_motor_get_available_torque(getTag()); }
    double getMaxForce() const { return wb_motor_get_max_force(getTag()); }
    double getMaxTorque() const { return wb_motor_get_max_torque(getTag()); }
    // Feedback is sampled like a sensor: enable it and step the robot before reading
    // getForceFeedback. The torque calls below follow the same order.
    void enableForceFeedback(int samplingPeriod) {
        wb_motor_enable_force_feedback(getTag(), samplingPeriod);
    }
    void disableForceFeedback() { wb_motor_disable_force_feedback(getTag()); }
    int getForceFeedbackSamplingPeriod() const {
        return wb_motor_get_force_feedback_sampling_period(getTag());
    }
    double getForceFeedback() const { return wb_motor_get_force_feedback(getTag()); }
    void enableTorqueFeedback(int samplingPeriod) {
        wb_motor_enable_torque_feedback(getTag(), samplingPeriod);
    }
    void disableTorqueFeedback() { wb_motor_disable_torque_feedback(getTag()); }
    int getTorqueFeedbackSamplingPeriod() const {
        return wb_motor_get_torque_feedback_sampling_period(getTag());
    }
    double getTorqueFeedback() const { return wb_motor_get_torque_feedback(getTag()); }
    Type getType() const { return static_cast<Type>(wb_motor_get_type(getTag())); }
    // The encoder on the same joint, the Robot's own object for it; nullptr if none.
    PositionSensor* getPositionSensor() const;
    // Always nullptr: this library has no brakes (the e-puck has none).
    Brake* getBrake() const { return nullptr; }

  protected:
    // Robot::make calls this for rotational and linear motors alike, so getType is what tells them
    // apart.
    explicit Motor(WbDeviceTag tag) : Device(tag) {}
    friend class Robot;
};

}  // namespace webots

// After the class: each of the pair needs the other complete for its getter.
#include <webots/PositionSensor.hpp>

namespace webots {

// The C call gives the sibling's tag, and ofTag has the Robot look it up, making the object if
// nobody has asked for it yet. Tag 0 ends as nullptr. It must stay inline, as the header may be
// included in several source files.
inline PositionSensor* Motor::getPositionSensor() const {
    return ofTag<PositionSensor>(wb_motor_get_position_sensor(getTag()));
}

}  // namespace webots
