// webots::LightSensor: an ambient light sensor (<webots/light_sensor.h>).
#pragma once

#include <webots/light_sensor.h>
#include <webots/Device.hpp>

namespace webots {

class LightSensor : public Device {
  public:
    void enable(int samplingPeriod) { wb_light_sensor_enable(getTag(), samplingPeriod); }
    void disable() { wb_light_sensor_disable(getTag()); }
    int getSamplingPeriod() const { return wb_light_sensor_get_sampling_period(getTag()); }
    double getValue() const { return wb_light_sensor_get_value(getTag()); }
    int getLookupTableSize() const { return wb_light_sensor_get_lookup_table_size(getTag()); }
    // getLookupTableSize() rows of irradiance, value and noise; owned by the library.
    const double* getLookupTable() const { return wb_light_sensor_get_lookup_table(getTag()); }

  protected:
    explicit LightSensor(WbDeviceTag tag) : Device(tag) {}
    friend class Robot;
};

}  // namespace webots
