// webots::Compass: the direction of north in the device's frame (<webots/compass.h>).
#pragma once

#include <webots/compass.h>
#include <webots/Device.hpp>

namespace webots {

class Compass : public Device {
  public:
    void enable(int samplingPeriod) { wb_compass_enable(getTag(), samplingPeriod); }
    void disable() { wb_compass_disable(getTag()); }
    int getSamplingPeriod() const { return wb_compass_get_sampling_period(getTag()); }
    // Three values, valid until the next step.
    const double* getValues() const { return wb_compass_get_values(getTag()); }
    int getLookupTableSize() const { return wb_compass_get_lookup_table_size(getTag()); }
    // getLookupTableSize() rows of input, output and noise; owned by the library.
    const double* getLookupTable() const { return wb_compass_get_lookup_table(getTag()); }

  protected:
    explicit Compass(WbDeviceTag tag) : Device(tag) {}
    friend class Robot;
};

}  // namespace webots
