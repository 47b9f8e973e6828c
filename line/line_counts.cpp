// line_counts: drives straight ahead at a fixed wheel speed, measures the distance by
// the left wheel's encoder count, logs it beside the GPS x to "Robot.m", and stops on
// the first count above 1939 (about 0.25 m).
#include <cstdint>
#include <cstdio>

#include "conversions.h"
#include "distance_log.h"
#include "plot_log.h"
#include "pucksim/controller.h"
#include "run_cycle.h"

namespace {

// A rim speed of 0.01 m/s on the 0.0205 m wheel, rad/s.
constexpr double wheelSpeed = 0.01 / 0.0205;
constexpr std::int32_t stopCount = 1939;
constexpr double stepTime = 0.032;  // s per logged row

WbDeviceTag leftMotor = 0;
WbDeviceTag rightMotor = 0;
WbDeviceTag gps = 0;
WbDeviceTag leftSensor = 0;

double rowTime = 0.0;  // s, the time column of the next row

void bind_devices() {
    bind_wheels(leftMotor, rightMotor);
    gps = bind_gps("gps");
    leftSensor = bind_position_sensor("left wheel sensor");
}

// One running step; true in the step whose count passes the stop count and stops the wheels.
bool run_step(std::FILE* log) {
    std::printf("\n");
    const double* position = read_vector(wb_gps_get_values, gps);
    lastLeftAngle = wb_position_sensor_get_value(leftSensor);
    const std::int32_t count = left_count();
    // A wheel turned back gives a negative count and distance; it never stops.
    const double perceived = static_cast<double>(count) * metresPerCount;
    std::printf("Count = %d, Perc dist = %f, actual dist = %f\n", count, perceived, position[0]);
    write_row3(log, rowTime, position[0], perceived);
    const bool stop = count > stopCount;
    rowTime = rowTime + stepTime;
    const double speed = stop ? 0.0 : wheelSpeed;
    set_wheels(leftMotor, rightMotor, speed, speed);
    return stop;
}

}  // namespace

int main() {
    std::FILE* log = open_log("Robot.m");
    write_header(log);
    std::printf("Orig omegaL = omegaR = %f\n", wheelSpeed);
    wb_robot_init();
    bind_devices();
    return run_phases(log, run_step, write_footer, leftMotor, rightMotor);
}
