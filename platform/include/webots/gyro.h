/* Gyro: the e-puck's angular velocity. */
#ifndef PUCKSIM_WB_GYRO_H
#define PUCKSIM_WB_GYRO_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts measuring every sampling_period ms; the first values come after one period. */
void wb_gyro_enable(WbDeviceTag tag, int sampling_period);
/* Stops measuring. */
void wb_gyro_disable(WbDeviceTag tag);
/* The sampling period in ms, 0 when disabled. */
int wb_gyro_get_sampling_period(WbDeviceTag tag);
/* Angular velocity about the device's x, y, z axes in rad/s; 3 values valid until the next step. */
const double* wb_gyro_get_values(WbDeviceTag tag);
/* The number of rows of the lookup table, 0 when it has none. */
int wb_gyro_get_lookup_table_size(WbDeviceTag tag);
/* The lookup table, size rows of input, output and noise; owned by the library. */
const double* wb_gyro_get_lookup_table(WbDeviceTag tag);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_GYRO_H */
