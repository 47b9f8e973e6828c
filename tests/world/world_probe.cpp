// A controller made for testing the physics world: drives both wheels at the speeds
// given as arguments from the first step on, and prints what every device reads.
//
//   world_probe LEFT RIGHT [OPTION...]     (rad/s)
//     exit      leaves without wb_robot_cleanup
//     rest=K    holds both wheels at 0 for the first K steps, then drives
//     late=K    enables the light sensors only after K steps
//     off=K     disables the light sensors after K steps
//     target=A  position control towards A rad on both wheels, LEFT RIGHT as velocities
//               (0: none set)
//     untouched no wb_motor_set_position at all, so the motors hold their start
//     step=MS   control steps of MS milliseconds (32: the default)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pucksim/controller.h"

int main(int argc, char** argv) {
    const double left = argc > 1 ? std::atof(argv[1]) : 0.0;
    const double right = argc > 2 ? std::atof(argv[2]) : 0.0;
    bool leaveEarly = false;
    int restSteps = 0;
    int lateSteps = 0;
    int offSteps = 0;
    double target = INFINITY;
    bool untouched = false;
    int stepMs = 32;
    for (int i = 3; i < argc; ++i) {
        leaveEarly = leaveEarly || std::strcmp(argv[i], "exit") == 0;
        untouched = untouched || std::strcmp(argv[i], "untouched") == 0;
        std::sscanf(argv[i], "rest=%d", &restSteps);
        std::sscanf(argv[i], "late=%d", &lateSteps);
        std::sscanf(argv[i], "off=%d", &offSteps);
        std::sscanf(argv[i], "target=%lf", &target);
        std::sscanf(argv[i], "step=%d", &stepMs);
    }
    wb_robot_init();
    const WbDeviceTag leftMotor = wb_robot_get_device("left wheel motor");
    const WbDeviceTag rightMotor = wb_robot_get_device("right wheel motor");
    if (!untouched) {
        wb_motor_set_position(leftMotor, target);
        wb_motor_set_position(rightMotor, target);
    }
    if (std::isinf(target) || left != 0.0 || right != 0.0) {
        wb_motor_set_velocity(leftMotor, restSteps > 0 ? 0.0 : left);
        wb_motor_set_velocity(rightMotor, restSteps > 0 ? 0.0 : right);
    }
    const WbDeviceTag leftSensor = wb_robot_get_device("left wheel sensor");
    const WbDeviceTag rightSensor = wb_robot_get_device("right wheel sensor");
    wb_position_sensor_enable(leftSensor, 32);
    wb_position_sensor_enable(rightSensor, 32);
    WbDeviceTag light[8];
    for (int i = 0; i < 8; ++i) {
        char name[4] = {'l', 's', static_cast<char>('0' + i), '\0'};
        light[i] = wb_robot_get_device(name);
        if (lateSteps == 0) {
            wb_light_sensor_enable(light[i], 32);
        }
    }
    const WbDeviceTag gps = wb_robot_get_device("gps");
    wb_gps_enable(gps, 32);
    const WbDeviceTag compass = wb_robot_get_device("comp1");
    wb_compass_enable(compass, 32);
    for (int step = 1; wb_robot_step(stepMs) != -1; ++step) {
        const double* g = wb_gps_get_values(gps);
        const double* c = wb_compass_get_values(compass);
        // time, GPS x y z, wheel angles left right, compass x y z, then ls0 to ls7
        std::printf("%.3f %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g", wb_robot_get_time(),
                    g[0], g[1], g[2], wb_position_sensor_get_value(leftSensor),
                    wb_position_sensor_get_value(rightSensor), c[0], c[1], c[2]);
        for (int i = 0; i < 8; ++i) {
            std::printf(" %.17g", wb_light_sensor_get_value(light[i]));
        }
        std::printf("\n");
        if (step == restSteps) {
            wb_motor_set_velocity(leftMotor, left);
            wb_motor_set_velocity(rightMotor, right);
        }
        if (step == lateSteps) {
            for (const WbDeviceTag sensor : light) {
                wb_light_sensor_enable(sensor, 32);
            }
        }
        if (step == offSteps) {
            for (const WbDeviceTag sensor : light) {
                wb_light_sensor_enable(sensor, 0);
            }
        }
        if (leaveEarly && wb_robot_get_time() > 0.3) {
            std::exit(0);
        }
    }
    wb_robot_cleanup();
    return 0;
}
