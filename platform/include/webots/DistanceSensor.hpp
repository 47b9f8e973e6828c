// webots::DistanceSensor: an infra-red proximity or ground sensor (<webots/distance_sensor.h>).
#pragma once

#include <webots/distance_sensor.h>
#include <webots/Device.hpp>

namespace webots {

// Gives a controller the readings of one distance sensor, with its value range, aperture, lookup
// table and kind, each asked of the C API by the device's tag. Readings follow from enable and
// then stepping the robot.
class DistanceSensor : public Device {
  public:
    // The values are the C API's own constants, which is what lets getType cast its answer without
    // a mapping table.
    enum Type {
        GENERIC = WB_DISTANCE_SENSOR_GENERIC,
        INFRA_RED = WB_DISTANCE_SENSOR_INFRA_RED,
        SONAR = WB_DISTANCE_SENSOR_SONAR,
        LASER = WB_DISTANCE_SENSOR_LASER
    };

    void enable(int samplingPeriod) { wb_distance_sensor_enable(getTag(), samplingPeriod); }
    void disable() { wb_distance_sensor_disable(getTag()); }
    int getSamplingPeriod() const { return wb_distance_sensor_get_sampling_period(getTag()); }
    double getValue() const { return wb_distance_sensor_get_value(getTag()); }
    double getMaxValue() const { return wb_distance_sensor_get_max_value(getTag()); }
    double getMinValue() const { return wb_distance_sensor_get_min_value(getTag()); }
    double getAperture() const { return wb_distance_sensor_get_aperture(getTag()); }
    int getLookupTableSize() const { return wb_distance_sensor_get_lookup_table_size(getTag()); }
    // getLookupTableSize() rows of distance, value and noise; owned by the library.
    const double* getLookupTable() const { return wb_distance_sensor_get_lookup_table(getTag()); }
    Type getType() const { return static_cast<Type>(wb_distance_sensor_get_type(getTag())); }

  protected:
    // Protected, with Robot as friend: Robot::make builds the object and the Robot keeps it, one
    // per tag.
    explicit DistanceSensor(WbDeviceTag tag) : Device(tag) {}
    friend class Robot;
};

}  // namespace webots
