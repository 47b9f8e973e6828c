/* The robot itself: its start and end, the step, its fields and its list of devices. */
#ifndef PUCKSIM_WB_ROBOT_H
#define PUCKSIM_WB_ROBOT_H

#include "nodes.h"
#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where the controller runs; the embedded simulator is always WB_MODE_SIMULATION. */
typedef enum {
    WB_MODE_SIMULATION = 0,
    WB_MODE_CROSS_COMPILATION = 1,
    WB_MODE_REMOTE_CONTROL = 2
} WbRobotMode;

/* Events wb_robot_wait_for_user_input_event waits for: one bit each, so they may be OR-ed;
 * WB_EVENT_QUIT is no bit but the answer when the run ends while waiting. */
typedef enum {
    WB_EVENT_QUIT = -1,
    WB_EVENT_NO_EVENT = 0,
    WB_EVENT_MOUSE_CLICK = 1,
    WB_EVENT_MOUSE_MOVE = 2,
    WB_EVENT_KEYBOARD = 4,
    WB_EVENT_JOYSTICK_BUTTON = 8,
    WB_EVENT_JOYSTICK_AXIS = 16,
    WB_EVENT_JOYSTICK_POV = 32
} WbUserInputEvent;

/* Reads the world and connects to the robot; call once, before anything else. Returns 1. */
int wb_robot_init(void);
/* Advances simulated time by duration ms (a multiple of the basic step); -1 once the run ends. */
int wb_robot_step(int duration);
/* Sends the actuator commands and starts a step of duration ms; -1 once the run ends. */
int wb_robot_step_begin(int duration);
/* Waits for the step wb_robot_step_begin started and reads the sensors; -1 once the run ends. */
int wb_robot_step_end(void);
/* Ends the controller's run and writes out its files; the last call a controller makes. */
void wb_robot_cleanup(void);
/* Simulated time in seconds since the start of the run. */
double wb_robot_get_time(void);
/* The world's basicTimeStep in ms (32 when the world does not set it). */
double wb_robot_get_basic_time_step(void);
/* The robot's name field; owned by the library. */
const char* wb_robot_get_name(void);
/* The robot's model ("GCtronic e-puck" or "GCtronic e-puck2"); owned by the library. */
const char* wb_robot_get_model(void);
/* The robot's customData field, as last set; owned by the library. */
const char* wb_robot_get_custom_data(void);
/* Replaces the robot's customData field with a copy of data. */
void wb_robot_set_custom_data(const char* data);
/* Where the controller runs: always WB_MODE_SIMULATION here. */
WbRobotMode wb_robot_get_mode(void);
/* Asks for another mode; only WB_MODE_SIMULATION is available here, arg is ignored. */
void wb_robot_set_mode(WbRobotMode mode, const char* arg);
/* How many devices the robot has. */
int wb_robot_get_number_of_devices(void);
/* Tag of the index-th device in declaration order, or 0 when index is out of range. */
WbDeviceTag wb_robot_get_device_by_index(int index);
/* Tag of the device of that name, or 0 (with a message) when the robot has none. */
WbDeviceTag wb_robot_get_device(const char* name);
/* The robot's synchronization field. */
bool wb_robot_get_synchronization(void);
/* The robot's supervisor field. */
bool wb_robot_get_supervisor(void);
/* The world file's project folder, without a trailing separator; owned by the library. */
const char* wb_robot_get_project_path(void);
/* The world file's path, ".wbt" included; owned by the library. */
const char* wb_robot_get_world_path(void);
/* Starts reading the battery every sampling_period ms. */
void wb_robot_battery_sensor_enable(int sampling_period);
/* Stops reading the battery. */
void wb_robot_battery_sensor_disable(void);
/* The battery's sampling period in ms, 0 when disabled. */
int wb_robot_battery_sensor_get_sampling_period(void);
/* The battery's present energy in J, -1 when the robot has none; NaN while not enabled. */
double wb_robot_battery_sensor_get_value(void);
/* Answers WB_EVENT_NO_EVENT at once: a headless run has no user to wait for. */
WbUserInputEvent wb_robot_wait_for_user_input_event(WbUserInputEvent event_type, int timeout);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_ROBOT_H */
