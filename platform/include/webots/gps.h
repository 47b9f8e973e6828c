/* GPS: the device's position in the world, in metres or in degrees. */
#ifndef PUCKSIM_WB_GPS_H
#define PUCKSIM_WB_GPS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The world's gpsCoordinateSystem: "local" cartesian or "WGS84". */
typedef enum { WB_GPS_LOCAL_COORDINATE = 0, WB_GPS_WGS84_COORDINATE = 1 } WbGpsCoordinateSystem;

/* Starts measuring every sampling_period ms; the first value comes after one period. */
void wb_gps_enable(WbDeviceTag tag, int sampling_period);
/* Stops measuring. */
void wb_gps_disable(WbDeviceTag tag);
/* The sampling period in ms, 0 when disabled. */
int wb_gps_get_sampling_period(WbDeviceTag tag);
/* Position x, y, z in metres (or latitude, longitude, altitude); 3 values valid until the next
 * step. */
const double* wb_gps_get_values(WbDeviceTag tag);
/* Speed in m/s. */
double wb_gps_get_speed(WbDeviceTag tag);
/* Velocity x, y, z in m/s; 3 values valid until the next step. */
const double* wb_gps_get_speed_vector(WbDeviceTag tag);
/* The world's coordinate system for the GPS. */
WbGpsCoordinateSystem wb_gps_get_coordinate_system(WbDeviceTag tag);
/* decimal_degrees as text, D°M′S″ with the seconds to two decimals; the caller frees it. */
const char* wb_gps_convert_to_degrees_minutes_seconds(double decimal_degrees);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_GPS_H */
