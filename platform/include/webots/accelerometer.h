/* Accelerometer: the e-puck's linear acceleration, gravity included. */
#ifndef PUCKSIM_WB_ACCELEROMETER_H
#define PUCKSIM_WB_ACCELEROMETER_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts measuring every sampling_period ms; the first values come after one period. */
void wb_accelerometer_enable(WbDeviceTag tag, int sampling_period);
/* Stops measuring. */
void wb_accelerometer_disable(WbDeviceTag tag);
/* The sampling period in ms, 0 when disabled. */
int wb_accelerometer_get_sampling_period(WbDeviceTag tag);
/* Acceleration along the device's x, y, z axes in m/s^2; 3 values valid until the next step. */
const double* wb_accelerometer_get_values(WbDeviceTag tag);
/* The number of rows of the lookup table, 0 when it has none. */
int wb_accelerometer_get_lookup_table_size(WbDeviceTag tag);
/* The lookup table, size rows of input, output and noise; owned by the library. */
const double* wb_accelerometer_get_lookup_table(WbDeviceTag tag);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_ACCELEROMETER_H */
