/* Motors: the e-puck's two wheel motors, position or velocity controlled. */
#ifndef PUCKSIM_WB_MOTOR_H
#define PUCKSIM_WB_MOTOR_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Target position in rad; INFINITY selects velocity control. Sent at the next step. */
void wb_motor_set_position(WbDeviceTag tag, double position);
/* Target (velocity control) or largest (position control) velocity in rad/s, up to the maximum. */
void wb_motor_set_velocity(WbDeviceTag tag, double velocity);
/* Largest acceleration in rad/s^2; -1 for unlimited. */
void wb_motor_set_acceleration(WbDeviceTag tag, double acceleration);
/* Force a linear motor may use, in N, up to its maximum. */
void wb_motor_set_available_force(WbDeviceTag tag, double force);
/* Torque a rotational motor may use, in N m, up to its maximum. */
void wb_motor_set_available_torque(WbDeviceTag tag, double torque);
/* Gains of the position controller; clears its integral and previous error. */
void wb_motor_set_control_pid(WbDeviceTag tag, double p, double i, double d);
/* Drives a linear motor with this force in N, bypassing the controller until a set_position. */
void wb_motor_set_force(WbDeviceTag tag, double force);
/* Drives a rotational motor with this torque in N m, bypassing the controller until a set_position.
 */
void wb_motor_set_torque(WbDeviceTag tag, double torque);
/* The last target position set. */
double wb_motor_get_target_position(WbDeviceTag tag);
/* The minPosition field (0 with maxPosition 0: no limits). */
double wb_motor_get_min_position(WbDeviceTag tag);
/* The maxPosition field. */
double wb_motor_get_max_position(WbDeviceTag tag);
/* The velocity set, or the maximum if none was. */
double wb_motor_get_velocity(WbDeviceTag tag);
/* The maxVelocity field in rad/s (6.28 on the e-puck, 7.536 on version 2). */
double wb_motor_get_max_velocity(WbDeviceTag tag);
/* The acceleration set, or the field's; -1 for unlimited. */
double wb_motor_get_acceleration(WbDeviceTag tag);
/* The force available to a linear motor in N. */
double wb_motor_get_available_force(WbDeviceTag tag);
/* The torque available to a rotational motor in N m. */
double wb_motor_get_available_torque(WbDeviceTag tag);
/* The maxForce field of a linear motor in N. */
double wb_motor_get_max_force(WbDeviceTag tag);
/* The maxTorque field of a rotational motor in N m (10 on the e-puck). */
double wb_motor_get_max_torque(WbDeviceTag tag);
/* Starts measuring a linear motor's force every sampling_period ms. */
void wb_motor_enable_force_feedback(WbDeviceTag tag, int sampling_period);
/* Stops measuring a linear motor's force. */
void wb_motor_disable_force_feedback(WbDeviceTag tag);
/* The force feedback's sampling period in ms, 0 when disabled. */
int wb_motor_get_force_feedback_sampling_period(WbDeviceTag tag);
/* The force a linear motor last applied, in N. */
double wb_motor_get_force_feedback(WbDeviceTag tag);
/* Starts measuring a rotational motor's torque every sampling_period ms. */
void wb_motor_enable_torque_feedback(WbDeviceTag tag, int sampling_period);
/* Stops measuring a rotational motor's torque. */
void wb_motor_disable_torque_feedback(WbDeviceTag tag);
/* The torque feedback's sampling period in ms, 0 when disabled. */
int wb_motor_get_torque_feedback_sampling_period(WbDeviceTag tag);
/* The torque a rotational motor last applied, in N m. */
double wb_motor_get_torque_feedback(WbDeviceTag tag);
/* WB_ROTATIONAL or WB_LINEAR; the e-puck's wheels are rotational. */
WbJointType wb_motor_get_type(WbDeviceTag tag);
/* The position sensor on the same joint, or 0. */
WbDeviceTag wb_motor_get_position_sensor(WbDeviceTag tag);
/* The brake on the same joint, or 0 (the e-puck has none). */
WbDeviceTag wb_motor_get_brake(WbDeviceTag tag);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_MOTOR_H */
