/* Distance sensors: the e-puck's infra-red proximity sensors ps0-ps7 and ground sensors. */
#ifndef PUCKSIM_WB_DISTANCE_SENSOR_H
#define PUCKSIM_WB_DISTANCE_SENSOR_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a sensor's rays see and how several rays combine. */
typedef enum {
    WB_DISTANCE_SENSOR_GENERIC = 0,
    WB_DISTANCE_SENSOR_INFRA_RED = 1,
    WB_DISTANCE_SENSOR_SONAR = 2,
    WB_DISTANCE_SENSOR_LASER = 3
} WbDistanceSensorType;

/* Starts measuring every sampling_period ms; the first value comes after one period. */
void wb_distance_sensor_enable(WbDeviceTag tag, int sampling_period);
/* Stops measuring. */
void wb_distance_sensor_disable(WbDeviceTag tag);
/* The sampling period in ms, 0 when disabled. */
int wb_distance_sensor_get_sampling_period(WbDeviceTag tag);
/* The last value measured, through the lookup table (0..4095 on ps0-ps7); NaN while not enabled. */
double wb_distance_sensor_get_value(WbDeviceTag tag);
/* The largest output of the lookup table. */
double wb_distance_sensor_get_max_value(WbDeviceTag tag);
/* The smallest output of the lookup table. */
double wb_distance_sensor_get_min_value(WbDeviceTag tag);
/* The aperture field in rad. */
double wb_distance_sensor_get_aperture(WbDeviceTag tag);
/* The number of rows of the lookup table. */
int wb_distance_sensor_get_lookup_table_size(WbDeviceTag tag);
/* The lookup table, size rows of distance, value and noise; owned by the library. */
const double* wb_distance_sensor_get_lookup_table(WbDeviceTag tag);
/* The sensor's type field. */
WbDistanceSensorType wb_distance_sensor_get_type(WbDeviceTag tag);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_DISTANCE_SENSOR_H */
