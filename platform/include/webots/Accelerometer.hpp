// webots::Accelerometer: linear acceleration, gravity included, in m/s^2
// (<webots/accelerometer.h>).
#pragma once

#include <webots/accelerometer.h>
#include <webots/Device.hpp>

namespace webots {

class Accelerometer : public Device {
  public:
    void enable(int samplingPeriod) { wb_accelerometer_enable(getTag(), samplingPeriod); }
    void disable() { wb_accelerometer_disable(getTag()); }
    int getSamplingPeriod() const { return wb_accelerometer_get_sampling_period(getTag()); }
    // Three values, valid until the next step.
    const double* getValues() const { return wb_accelerometer_get_values(getTag()); }
    int getLookupTableSize() const { return wb_accelerometer_get_lookup_table_size(getTag()); }
    // getLookupTableSize() rows of input, output and noise; owned by the library.
    const double* getLookupTable() const { return wb_accelerometer_get_lookup_table(getTag()); }

  protected:
    explicit Accelerometer(WbDeviceTag tag) : Device(tag) {}
    friend class Robot;
};

}  // namespace webots
