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

void bind_devices() {
    bind_wheels(leftMotor, rightMotor);
    gps = bind_gps("gps");
    leftSensor = bind_position_sensor("left wheel sensor");
}

}  // namespace

int main() {
    std::FILE* log = open_log("Robot.m");
    write_header(log);
    // radPerCount is a constant of the toolkit, so it needs no setting here.
    std::printf("Orig omegaL = omegaR = %f\n", wheelSpeed);
    wb_robot_init();
    bind_devices();

    Phase phase = Phase::running;
    double speed = wheelSpeed;
    double time = 0.0;
    while (wb_robot_step(controlStep) != -1) {
        switch (phase) {
            case Phase::running: {
                std::printf("\n");
                const double* position = read_vector(wb_gps_get_values, gps);
                lastLeftAngle = wb_position_sensor_get_value(leftSensor);
                const std::int32_t count = left_count();
                // A wheel turned back gives a negative count and distance; it never stops.
                const double perceived = static_cast<double>(count) * metresPerCount;
                std::printf("Count = %d, Perc dist = %f, actual dist = %f\n", count, perceived,
                            position[0]);
                write_row3(log, time, position[0], perceived);
                if (count > stopCount) {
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
