// line_angle: drives straight ahead at a fixed wheel speed, takes the left wheel's angle
// times its radius as the distance moved, logs it beside the GPS x to "Robot.m", and
// stops once that distance reaches 0.5 m.
#include <cstdio>

#include "distance_log.h"
#include "plot_log.h"
#include "pucksim/controller.h"
#include "run_cycle.h"

namespace {

// 0.5 m in 7.12 s, m/s, and the wheel speed that gives it, rad/s.
constexpr double forwardSpeed = 0.5 / 7.12;
constexpr double wheelRadius = 0.0205;  // m per radian of wheel angle
constexpr double wheelSpeed = forwardSpeed / wheelRadius;
constexpr double targetDistance = 0.5;  // m
constexpr double stepTime = 0.032;      // s per logged row

WbDeviceTag leftMotor = 0;
WbDeviceTag rightMotor = 0;
WbDeviceTag gps = 0;
WbDeviceTag leftSensor = 0;  // bound after the others, by main

double rowTime = 0.0;  // s, the time column of the next row

void bind_devices() {
    bind_wheels(leftMotor, rightMotor);
    gps = bind_gps("gps");
}

// One running step; true in the step whose distance reaches the target and stops the wheels.
bool run_step(std::FILE* log) {
    std::printf("\n");
    const double* position = read_vector(wb_gps_get_values, gps);
    std::printf("GPS actual distance moved %f  ", position[0]);
    const double perceived = wb_position_sensor_get_value(leftSensor) * wheelRadius;
    std::printf("Perceived distance moved = %f ", perceived);
    std::printf("Time = %f\n", rowTime);
    write_row3(log, rowTime, position[0], perceived);
    const bool stop = perceived >= targetDistance;
    rowTime = rowTime + stepTime;
    const double speed = stop ? 0.0 : wheelSpeed;
    set_wheels(leftMotor, rightMotor, speed, speed);
    return stop;
}

}  // namespace

int main() {
    std::FILE* log = open_log("Robot.m");
    write_header(log);
    std::printf("speed = %f, omegaL = %f, omegaR = %f\n", forwardSpeed, wheelSpeed, wheelSpeed);
    wb_robot_init();
    bind_devices();
    leftSensor = bind_position_sensor("left wheel sensor");
    return run_phases(log, run_step, write_footer, leftMotor, rightMotor);
}
