// webots::GPS: the device's position in the world (<webots/gps.h>).
#pragma once

#include <webots/gps.h>
#include <webots/Device.hpp>

#include <cstdlib>
#include <string>

namespace webots {

class GPS : public Device {
  public:
    enum CoordinateSystem { LOCAL = WB_GPS_LOCAL_COORDINATE, WGS84 = WB_GPS_WGS84_COORDINATE };

    void enable(int samplingPeriod) { wb_gps_enable(getTag(), samplingPeriod); }
    void disable() { wb_gps_disable(getTag()); }
    int getSamplingPeriod() const { return wb_gps_get_sampling_period(getTag()); }
    // Three values, valid until the next step.
    const double* getValues() const { return wb_gps_get_values(getTag()); }
    double getSpeed() const { return wb_gps_get_speed(getTag()); }
    // Three values, valid until the next step.
    const double* getSpeedVector() const { return wb_gps_get_speed_vector(getTag()); }
    CoordinateSystem getCoordinateSystem() const {
        return static_cast<CoordinateSystem>(wb_gps_get_coordinate_system(getTag()));
    }
    // D°M′S″ with the seconds to two decimals.
    static std::string convertToDegreesMinutesSeconds(double decimalDegrees) {
        // The C call hands over its text for the caller to free.
        char* text = const_cast<char*>(wb_gps_convert_to_degrees_minutes_seconds(decimalDegrees));
        std::string copy = detail::text(text);
        std::free(text);
        return copy;
    }

  protected:
    explicit GPS(WbDeviceTag tag) : Device(tag) {}
    friend class Robot;
};

}  // namespace webots
