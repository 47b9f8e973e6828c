// The frame every controller shares: 32 ms control steps, device binding, the
// phases of a run that stops itself, the wheel commands that end each step, and the
// step loops that carry a run from its first step to its exit status.
#pragma once

#include <cstdio>

#include "pucksim/controller.h"

// Every wb_robot_step and every sensor's sampling period, in milliseconds.
inline constexpr int controlStep = 32;

// A controller that stops itself: the stop step sets the wheels to 0, the next step
// finishes the log, and from then on the wheels are only held at rest.
enum class Phase { running, finishing, done };

// Binds "left wheel motor" then "right wheel motor", puts both into velocity control
// (position +infinity, left then right) and at rest (0.0, left then right).
void bind_wheels(WbDeviceTag& leftMotor, WbDeviceTag& rightMotor);

// Each looks up a sensor by name and enables it at once with the control step.
WbDeviceTag bind_light_sensor(const char* name);
WbDeviceTag bind_gps(const char* name);
WbDeviceTag bind_compass(const char* name);
WbDeviceTag bind_position_sensor(const char* name);

// What every light program binds.
struct LightDevices {
    WbDeviceTag leftMotor;
    WbDeviceTag rightMotor;
    WbDeviceTag rightLight;  // "ls0"
    WbDeviceTag leftLight;   // "ls7"
    WbDeviceTag gps;
};

// The wheels (bind_wheels), then "ls0", "ls7" and "gps".
LightDevices bind_light_devices();

// What both arc programs bind.
struct ArcDevices {
    WbDeviceTag leftMotor;
    WbDeviceTag rightMotor;
    WbDeviceTag gps;
    WbDeviceTag compass;  // "comp1": enabled, never read
    WbDeviceTag leftSensor;
    WbDeviceTag rightSensor;
};

// The wheels, then "gps", "comp1", "left wheel sensor" and "right wheel sensor".
ArcDevices bind_arc_devices();

// The three values of a GPS or compass, as `get` (wb_gps_get_values or
// wb_compass_get_values) gives them for `tag`. The full simulator answers an invalid tag
// with a null pointer; then each value is NaN, so the controller goes on instead of
// crashing.
const double* read_vector(const double* (*get)(WbDeviceTag), WbDeviceTag tag);

// A step after the stop. The first (finishing) writes the footer and closes the log, and
// the phase becomes done; every one sets both wheels to 0.0, left then right.
void rest_step(Phase& phase, std::FILE*& log, void (*write_footer)(std::FILE*),
               WbDeviceTag leftMotor, WbDeviceTag rightMotor);

// Sets the left, then the right wheel velocity (rad/s): the last calls of a step.
void set_wheels(WbDeviceTag leftMotor, WbDeviceTag rightMotor, double leftVelocity,
                double rightVelocity);

// The rest of a run that goes on until the simulator ends it: control_step after every
// wb_robot_step, then the footer, the log closed and wb_robot_cleanup. Returns the exit
// status (log_exit_status).
int run_steps(std::FILE* log, void (*control_step)(std::FILE*), void (*write_footer)(std::FILE*));

// The rest of a run that stops itself: run_step after every wb_robot_step while running; it
// returns true in the step whose stop condition held, having set both wheels to 0. Then
// rest_step from the next step on. When the simulator ends the run, a footer not yet
// written is written, the log closed and wb_robot_cleanup called. Returns the exit status.
int run_phases(std::FILE* log, bool (*run_step)(std::FILE*), void (*write_footer)(std::FILE*),
               WbDeviceTag leftMotor, WbDeviceTag rightMotor);
