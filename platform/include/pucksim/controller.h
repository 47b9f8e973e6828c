/* The robot controller C API: the calls a controller makes on its robot.
 *
 * Written for this project so that a controller built here links either our
 * embedded simulator (libController.so from platform/) or an installed robot
 * simulator's own libController.so, whose C functions have these signatures.
 * Nothing but these functions may be used by a controller.
 */
#ifndef PUCKSIM_CONTROLLER_H
#define PUCKSIM_CONTROLLER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Handle of a robot device; 0 is never a valid device. */
typedef unsigned short WbDeviceTag;

/* Connects to the robot; call once, before anything else. Returns 1. */
int wb_robot_init(void);
/* Advances simulated time by duration_ms; returns -1 when the run has ended, else 0. */
int wb_robot_step(int duration_ms);
/* Releases the robot; call once, after the last step. */
void wb_robot_cleanup(void);
/* Simulated time in seconds since the start of the run. */
double wb_robot_get_time(void);
/* Tag of the device of that name, or 0 (with a message) when the robot has none. */
WbDeviceTag wb_robot_get_device(const char* name);

/* Target position in radians; +INFINITY selects pure velocity control. */
void wb_motor_set_position(WbDeviceTag tag, double position);
/* Target velocity in rad/s, limited to the motor's maximum (6.28 on the e-puck). */
void wb_motor_set_velocity(WbDeviceTag tag, double velocity);

void wb_light_sensor_enable(WbDeviceTag tag, int sampling_period_ms);
/* Raw reading 0..4095; NaN while the sensor is not enabled. */
double wb_light_sensor_get_value(WbDeviceTag tag);

void wb_gps_enable(WbDeviceTag tag, int sampling_period_ms);
/* Position x, y, z in metres, world frame; valid until the next step. */
const double* wb_gps_get_values(WbDeviceTag tag);

void wb_compass_enable(WbDeviceTag tag, int sampling_period_ms);
/* Direction of north in the robot's frame, three components; valid until the next step. */
const double* wb_compass_get_values(WbDeviceTag tag);

void wb_position_sensor_enable(WbDeviceTag tag, int sampling_period_ms);
/* Wheel angle in radians since the start; NaN while the sensor is not enabled. */
double wb_position_sensor_get_value(WbDeviceTag tag);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_CONTROLLER_H */
