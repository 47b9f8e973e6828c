/*
 * Binds the devices and drives a run: each pass of a step loop advances the simulation, then hands
 * control to the controller's own function through a pointer. run_steps repeats that until
 * wb_robot_step returns -1, while run_phases moves a local Phase from running through finishing to
 * done and gives the steps after the stop to rest_step. Both finish the log before cleanup and
 * return the log's status.
 */
#include "run_cycle.h"

#include <cmath>

#include "plot_log.h"

void bind_wheels(WbDeviceTag& leftMotor, WbDeviceTag& rightMotor) {
    leftMotor = wb_robot_get_device("left wheel motor");
    rightMotor = wb_robot_get_device("right wheel motor");
    wb_motor_set_position(leftMotor, INFINITY);
    wb_motor_set_position(rightMotor, INFINITY);
    wb_motor_set_velocity(leftMotor, 0.0);
    wb_motor_set_velocity(rightMotor, 0.0);
}

namespace {

// The enable function arrives as a pointer, which lets one body serve light, GPS, compass and
// position sensors.
WbDeviceTag bind_sensor(const char* name, void (*enable)(WbDeviceTag, int)) {
    const WbDeviceTag tag = wb_robot_get_device(name);
    enable(tag, controlStep);
    return tag;
}

}  // namespace

WbDeviceTag bind_light_sensor(const char* name) {
    return bind_sensor(name, wb_light_sensor_enable);
}

WbDeviceTag bind_gps(const char* name) {
    return bind_sensor(name, wb_gps_enable);
}

WbDeviceTag bind_compass(const char* name) {
    return bind_sensor(name, wb_compass_enable);
}

WbDeviceTag bind_position_sensor(const char* name) {
    return bind_sensor(name, wb_position_sensor_enable);
}

LightDevices bind_light_devices() {
    LightDevices devices{};
    bind_wheels(devices.leftMotor, devices.rightMotor);
    devices.rightLight = bind_light_sensor("ls0");
    devices.leftLight = bind_light_sensor("ls7");
    devices.gps = bind_gps("gps");
    return devices;
}

ArcDevices bind_arc_devices() {
    ArcDevices devices{};
    bind_wheels(devices.leftMotor, devices.rightMotor);
    devices.gps = bind_gps("gps");
    devices.compass = bind_compass("comp1");
    devices.leftSensor = bind_position_sensor("left wheel sensor");
    devices.rightSensor = bind_position_sensor("right wheel sensor");
    return devices;
}

const double* read_vector(const double* (*get)(WbDeviceTag), WbDeviceTag tag) {
    // Static, so the pointer handed back stays valid after the return.
    static constexpr double unknown[3] = {NAN, NAN, NAN};
    const double* values = get(tag);
    return values != nullptr ? values : unknown;
}

void set_wheels(WbDeviceTag leftMotor, WbDeviceTag rightMotor, double leftVelocity,
                double rightVelocity) {
    wb_motor_set_velocity(leftMotor, leftVelocity);
    wb_motor_set_velocity(rightMotor, rightVelocity);
}

void rest_step(Phase& phase, std::FILE*& log, void (*write_footer)(std::FILE*),
               WbDeviceTag leftMotor, WbDeviceTag rightMotor) {
    if (phase == Phase::finishing) {
        // Clears the log pointer of run_phases through the reference, so the finish_log after its
        // loop cannot write a second footer.
        finish_log(log, write_footer);
        phase = Phase::done;
    }
    set_wheels(leftMotor, rightMotor, 0.0, 0.0);
}

int run_steps(std::FILE* log, void (*control_step)(std::FILE*), void (*write_footer)(std::FILE*)) {
    while (wb_robot_step(controlStep) != -1) {
        control_step(log);
    }
    // `log` is this function's own copy: the caller's pointer is not cleared and must not be used
    // after the return.
    finish_log(log, write_footer);
    wb_robot_cleanup();
    return log_exit_status();
}

int run_phases(std::FILE* log, bool (*run_step)(std::FILE*), void (*write_footer)(std::FILE*),
               WbDeviceTag leftMotor, WbDeviceTag rightMotor) {
    Phase phase = Phase::running;
    while (wb_robot_step(controlStep) != -1) {
        // If run_step returns true in step 10, step 11 writes the footer and step 12 onward only
        // sends zero velocities.
        if (phase != Phase::running) {
            rest_step(phase, log, write_footer, leftMotor, rightMotor);
        } else if (run_step(log)) {
            phase = Phase::finishing;
        }
    }
    // A run ended before the finishing step still leaves a script Octave can run.
    finish_log(log, write_footer);
    wb_robot_cleanup();
    return log_exit_status();
}
