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

void bind_devices() {
    bind_wheels(leftMotor, rightMotor);
    gps = bind_gps("gps");
}

}  // namespace

int main() {
    std::FILE* log = open_log("Robot.m");
    write_header(log);
    std::printf("speed = %f, omegaL = %f, omegaR = %f\n", forwardSpeed, wheelSpeed, wheelSpeed);
    wb_robot_init();
    bind_devices();
    const WbDeviceTag leftSensor = bind_position_sensor("left wheel sensor");

    Phase phase = Phase::running;
    double speed = wheelSpeed;
    double time = 0.0;
    while (wb_robot_step(controlStep) != -1) {
        switch (phase) {
            case Phase::running: {
                std::printf("\n");
                const double* position = read_vector(wb_gps_get_values, gps);
                std::printf("GPS actual distance moved %f  ", position[0]);
                const double perceived = wb_position_sensor_get_value(leftSensor) * wheelRadius;
                std::printf("Perceived distance moved = %f ", perceived);
                std::printf("Time = %f\n", time);
                write_row3(log, time, position[0], perceived);
                if (perceived >= targetDistance) {
                    phase = Phase::finishing;
                    speed = 0.0;
                }
                time = time + stepTime;
                set_wheels(leftMotor, rightMotor, speed, speed);
                break;
            }
            case Phase::finishing:
            case Phase::done:
                rest_step(phase, log, write_footer, leftMotor, rightMotor);
                break;
        }
    }
    // A run ended before the finishing step still leaves a script Octave can run.
    finish_log(log, write_footer);
    wb_robot_cleanup();
    return log_exit_status();
}
