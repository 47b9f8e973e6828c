/* Light sensors: the e-puck's ambient light sensors ls0-ls7. */
#ifndef PUCKSIM_WB_LIGHT_SENSOR_H
#define PUCKSIM_WB_LIGHT_SENSOR_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts measuring every sampling_period ms; the first value comes after one period. */
void wb_light_sensor_enable(WbDeviceTag tag, int sampling_period);
/* Stops measuring. */
void wb_light_sensor_disable(WbDeviceTag tag);
/* The sampling period in ms, 0 when disabled. */
int wb_light_sensor_get_sampling_period(WbDeviceTag tag);
/* The irradiance through the lookup table (0..4095 on the e-puck); NaN while not enabled. */
double wb_light_sensor_get_value(WbDeviceTag tag);
/* The number of rows of the lookup table. */
int wb_light_sensor_get_lookup_table_size(WbDeviceTag tag);
/* The lookup table, size rows of irradiance, value and noise; owned by the library. */
const double* wb_light_sensor_get_lookup_table(WbDeviceTag tag);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_LIGHT_SENSOR_H */
