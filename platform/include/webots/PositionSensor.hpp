// webots::PositionSensor: a wheel encoder (<webots/position_sensor.h>).
#pragma once

#include <webots/position_sensor.h>
#include <webots/Device.hpp>

namespace webots {

class Brake;
class Motor;

class PositionSensor : public Device {
  public:
    enum Type { ROTATIONAL = WB_ROTATIONAL, LINEAR = WB_LINEAR };

    void enable(int samplingPeriod) { wb_position_sensor_enable(getTag(), samplingPeriod); }
    void disable() { wb_position_sensor_disable(getTag()); }
    int getSamplingPeriod() const { return wb_position_sensor_get_sampling_period(getTag()); }
    double getValue() const { return wb_position_sensor_get_value(getTag()); }
    Type getType() const { return static_cast<Type>(wb_position_sensor_get_type(getTag())); }
    // The motor on the same joint, the Robot's own object for it; nullptr if none.
    Motor* getMotor() const;
    // Always nullptr: this library has no brakes (the e-puck has none).
    Brake* getBrake() const { return nullptr; }

  protected:
    explicit PositionSensor(WbDeviceTag tag) : Device(tag) {}
    friend class Robot;
};

}  // namespace webots

// After the class: each of the pair needs the other complete for its getter.
#include <webots/Motor.hpp>

namespace webots {

inline Motor* PositionSensor::getMotor() const {
    return ofTag<Motor>(wb_position_sensor_get_motor(getTag()));
}

}  // namespace webots
