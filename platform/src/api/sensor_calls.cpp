// The sensors: enabled, disabled and read alike, each kind with its own functions.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calls.hpp"
#include "runtime.hpp"
#include "warnings.hpp"

namespace pucksim::calls {
namespace {

// readable() writes the message for a bad tag, a wrong kind or a sensor not enabled, and each of
// the three ends as NaN here. The enable function's name is passed along so that the message can
// say what to call first.
double scalar(const char* function, WbDeviceTag tag, DeviceKind kind, const char* enable) {
    const Device* d = readable(rt(), function, tag, kind, enable);
    return d != nullptr ? d->reading[0] : notANumber;
}

Numbers vector(const char* function, WbDeviceTag tag, DeviceKind kind, const char* enable) {
    // Static because the result points at it: an array local to the call would be gone when the
    // caller reads it.
    static constexpr double unknown[3] = {notANumber, notANumber, notANumber};
    const Device* d = readable(rt(), function, tag, kind, enable);
    // The pointer leads to the device's own reading, so a controller that wants to keep the values
    // must copy them. On failure it still leads to three numbers, all NaN, so the caller can index
    // it without a null check.
    return {d != nullptr ? d->reading.data() : unknown, 3};
}

// This counts rows, while table() gives the length of the flat array: a table of 2 rows is 2 here
// and 6 numbers there. Neither needs the sensor to be enabled, as both use device_for and not
// readable.
int table_size(const char* function, WbDeviceTag tag, DeviceKind kind) {
    const Device* d = device_for(rt(), function, tag, kind, "returning 0");
    return d != nullptr ? static_cast<int>(d->table.size()) : 0;
}

// The table's rows as input, output, noise in a row; NULL for a table without rows.
Numbers table(const char* function, WbDeviceTag tag, DeviceKind kind) {
    const Device* d = device_for(rt(), function, tag, kind, "returning NULL");
    // A bad tag has had its message from device_for; a table without rows gives the same empty
    // result silently.
    if (d == nullptr || d->flatTable.empty()) {
        return {};
    }
    return {d->flatTable.data(), static_cast<int>(d->flatTable.size())};
}

const Device* distance_sensor(const char* function, WbDeviceTag tag, const char* fallback) {
    return device_for(rt(), function, tag, DeviceKind::distance_sensor, fallback);
}

// The largest or smallest output of the sensor's table.
double table_extreme(const char* function, WbDeviceTag tag, bool largest) {
    const Device* d = distance_sensor(function, tag, "returning NaN");
    if (d == nullptr || d->table.empty()) {
        return notANumber;
    }
    // The search starts from a real row, not from 0, which would be wrong as the smallest of
    // outputs that are all positive. Outputs of 1000, 400 and 65 give 1000 or 65, in whatever
    // order the rows stand.
    double value = d->table.front().output;
    for (const auto& row : d->table) {
        value = largest ? std::max(value, row.output) : std::min(value, row.output);
    }
    return value;
}

}  // namespace

// Defines the three functions that every sampled sensor has. #prefix turns the name into text that
// joins the literal after it, so wb_gps reports itself as "wb_gps_enable". Disabling is a period
// of 0 on the same path, which also sets the reading to NaN.
#define PUCKSIM_SAMPLED(prefix, kind)                                               \
    void prefix##_enable(WbDeviceTag tag, int sampling_period) {                    \
        set_sampling_period(rt(), #prefix "_enable", tag, sampling_period, kind);   \
    }                                                                               \
    void prefix##_disable(WbDeviceTag tag) {                                        \
        set_sampling_period(rt(), #prefix "_disable", tag, 0, kind);                \
    }                                                                               \
    int prefix##_get_sampling_period(WbDeviceTag tag) {                             \
        return sampling_period_of(rt(), #prefix "_get_sampling_period", tag, kind); \
    }
// Kept apart from PUCKSIM_SAMPLED because the GPS and the camera are given no lookup table
// functions.
#define PUCKSIM_TABLE(prefix, kind)                                     \
    int prefix##_get_lookup_table_size(WbDeviceTag tag) {               \
        return table_size(#prefix "_get_lookup_table_size", tag, kind); \
    }                                                                   \
    Numbers prefix##_get_lookup_table(WbDeviceTag tag) {                \
        return table(#prefix "_get_lookup_table", tag, kind);           \
    }

// The kind must match the prefix: it is what makes these functions refuse another sensor's tag.
// The macros expand to whole function definitions, so no semicolon follows them.
PUCKSIM_SAMPLED(wb_distance_sensor, DeviceKind::distance_sensor)
PUCKSIM_TABLE(wb_distance_sensor, DeviceKind::distance_sensor)
PUCKSIM_SAMPLED(wb_light_sensor, DeviceKind::light_sensor)
PUCKSIM_TABLE(wb_light_sensor, DeviceKind::light_sensor)
PUCKSIM_SAMPLED(wb_gps, DeviceKind::gps)
PUCKSIM_SAMPLED(wb_compass, DeviceKind::compass)
PUCKSIM_TABLE(wb_compass, DeviceKind::compass)
PUCKSIM_SAMPLED(wb_accelerometer, DeviceKind::accelerometer)
PUCKSIM_TABLE(wb_accelerometer, DeviceKind::accelerometer)
PUCKSIM_SAMPLED(wb_gyro, DeviceKind::gyro)
PUCKSIM_TABLE(wb_gyro, DeviceKind::gyro)
PUCKSIM_SAMPLED(wb_camera, DeviceKind::camera)

#undef PUCKSIM_SAMPLED
#undef PUCKSIM_TABLE

double wb_distance_sensor_get_value(WbDeviceTag tag) {
    return scalar("wb_distance_sensor_get_value", tag, DeviceKind::distance_sensor,
                  "wb_distance_sensor_enable");
}

double wb_distance_sensor_get_max_value(WbDeviceTag tag) {
    return table_extreme("wb_distance_sensor_get_max_value", tag, true);
}

double wb_distance_sensor_get_min_value(WbDeviceTag tag) {
    return table_extreme("wb_distance_sensor_get_min_value", tag, false);
}

// A fixed property of the sensor, so it can be read before the sensor is enabled.
double wb_distance_sensor_get_aperture(WbDeviceTag tag) {
    const Device* d = distance_sensor("wb_distance_sensor_get_aperture", tag, "returning NaN");
    return d != nullptr ? d->aperture : notANumber;
}

WbDistanceSensorType wb_distance_sensor_get_type(WbDeviceTag tag) {
    const Device* d = distance_sensor("wb_distance_sensor_get_type", tag, "returning generic");
    if (d == nullptr) {
        return WB_DISTANCE_SENSOR_GENERIC;
    }
    switch (d->sensorType) {
        case SensorType::infraRed:
            return WB_DISTANCE_SENSOR_INFRA_RED;
        case SensorType::sonar:
            return WB_DISTANCE_SENSOR_SONAR;
        case SensorType::laser:
            return WB_DISTANCE_SENSOR_LASER;
        // A generic sensor leaves the switch for the return below, which also serves a value
        // outside the list.
        case SensorType::generic:
            break;
    }
    return WB_DISTANCE_SENSOR_GENERIC;
}

double wb_light_sensor_get_value(WbDeviceTag tag) {
    return scalar("wb_light_sensor_get_value", tag, DeviceKind::light_sensor,
                  "wb_light_sensor_enable");
}

Numbers wb_gps_get_values(WbDeviceTag tag) {
    return vector("wb_gps_get_values", tag, DeviceKind::gps, "wb_gps_enable");
}

Numbers wb_gps_get_speed_vector(WbDeviceTag tag) {
    // The speed is a field of its own beside the reading, so vector() cannot serve here and its
    // NaN fallback is repeated.
    static constexpr double unknown[3] = {notANumber, notANumber, notANumber};
    const Device* d =
        readable(rt(), "wb_gps_get_speed_vector", tag, DeviceKind::gps, "wb_gps_enable");
    return {d != nullptr ? d->speed.data() : unknown, 3};
}

double wb_gps_get_speed(WbDeviceTag tag) {
    const Device* d = readable(rt(), "wb_gps_get_speed", tag, DeviceKind::gps, "wb_gps_enable");
    // The length of the speed vector in all three axes: 0.3, 0.4 and 0 give 0.5.
    return d != nullptr ? std::hypot(d->speed[0], d->speed[1], d->speed[2]) : notANumber;
}

WbGpsCoordinateSystem wb_gps_get_coordinate_system(WbDeviceTag tag) {
    const Device* d =
        device_for(rt(), "wb_gps_get_coordinate_system", tag, DeviceKind::gps, "returning local");
    // The && binds before the ?:, so a bad tag falls to the local system, as the message says.
    return d != nullptr && d->wgs84 ? WB_GPS_WGS84_COORDINATE : WB_GPS_LOCAL_COORDINATE;
}

// D°M′S″ with the seconds to two decimals, rounded as a whole so that 59.999 seconds
// carry into the minutes. The C caller frees the text.
const char* wb_gps_convert_to_degrees_minutes_seconds(double decimal_degrees) {
    char text[96];
    // Written as a negation so that NaN, for which the comparison is false, comes here too, along
    // with infinities and huge values. The limit also keeps the product below near 3.6e14 at most,
    // well within a long long.
    if (!(std::fabs(decimal_degrees) <= 1e9)) {
        std::snprintf(text, sizeof text, "%g\u00b0", decimal_degrees);
    } else {
        // A degree is 360000 hundredths of a second and a minute 6000. So 7.5125 becomes 2704500:
        // 7 degrees, 450 whole minutes of which 30 are left over the degrees, and 4500 hundredths,
        // printed as 45.00 seconds.
        const long long hundredths = std::llround(std::fabs(decimal_degrees) * 360000.0);
        const long long degrees = hundredths / 360000;
        const long long minutes = hundredths / 6000 % 60;
        // Still in hundredths, from 0 to 5999; the printing below splits them into whole seconds
        // and two decimals.
        const long long seconds = hundredths % 6000;
        // The sign comes from the input, as the parts were taken from its absolute value. It is
        // dropped when all rounds to zero: -0.000001 degrees is 0.36 hundredths and prints without
        // a minus.
        std::snprintf(text, sizeof text, "%s%lld\u00b0%lld\u2032%lld.%02lld\u2033",
                      decimal_degrees < 0 && hundredths != 0 ? "-" : "", degrees, minutes,
                      seconds / 100, seconds % 100);
    }
    // Taken from malloc, not new, because a C caller releases it with free; the 1 is for the
    // closing zero. When memory runs out the result is NULL.
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (copy != nullptr) {
        std::strcpy(copy, text);
    }
    return copy;
}

Numbers wb_compass_get_values(WbDeviceTag tag) {
    return vector("wb_compass_get_values", tag, DeviceKind::compass, "wb_compass_enable");
}

Numbers wb_accelerometer_get_values(WbDeviceTag tag) {
    return vector("wb_accelerometer_get_values", tag, DeviceKind::accelerometer,
                  "wb_accelerometer_enable");
}

Numbers wb_gyro_get_values(WbDeviceTag tag) {
    return vector("wb_gyro_get_values", tag, DeviceKind::gyro, "wb_gyro_enable");
}

}  // namespace pucksim::calls
