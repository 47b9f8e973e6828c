// webots::Gyro: angular velocity in rad/s (<webots/gyro.h>).
#pragma once

#include <webots/gyro.h>
#include <webots/Device.hpp>

namespace webots {

class Gyro : public Device {
  public:
    void enable(int samplingPeriod) { wb_gyro_enable(getTag(), samplingPeriod); }
    void disable() { wb_gyro_disable(getTag()); }
    int getSamplingPeriod() const { return wb_gyro_get_sampling_period(getTag()); }
    // Three values, valid until the next step.
    const double* getValues() const { return wb_gyro_get_values(getTag()); }
    int getLookupTableSize() const { return wb_gyro_get_lookup_table_size(getTag()); }
    // getLookupTableSize() rows of input, output and noise; owned by the library.
    const double* getLookupTable() const { return wb_gyro_get_lookup_table(getTag()); }

  protected:
    explicit Gyro(WbDeviceTag tag) : Device(tag) {}
    friend class Robot;
};

}  // namespace webots
