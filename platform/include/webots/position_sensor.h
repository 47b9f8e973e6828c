/* Position sensors: the e-puck's wheel encoders. */
#ifndef PUCKSIM_WB_POSITION_SENSOR_H
#define PUCKSIM_WB_POSITION_SENSOR_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts reading the joint every sampling_period ms; the first value comes after one period. */
void wb_position_sensor_enable(WbDeviceTag tag, int sampling_period);
/* Stops reading the joint. */
void wb_position_sensor_disable(WbDeviceTag tag);
/* The sampling period in ms, 0 when disabled. */
int wb_position_sensor_get_sampling_period(WbDeviceTag tag);
/* The joint's position in rad (m for a linear joint); NaN while not enabled. */
double wb_position_sensor_get_value(WbDeviceTag tag);
/* WB_ROTATIONAL or WB_LINEAR, as the joint it reads. */
WbJointType wb_position_sensor_get_type(WbDeviceTag tag);
/* The motor on the same joint, or 0. */
WbDeviceTag wb_position_sensor_get_motor(WbDeviceTag tag);
/* The brake on the same joint, or 0 (the e-puck has none). */
WbDeviceTag wb_position_sensor_get_brake(WbDeviceTag tag);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_POSITION_SENSOR_H */
