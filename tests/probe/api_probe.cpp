// A controller made for testing the platform: each scenario makes a known series of
// API calls, so the record, the messages and the exit status can be checked.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pucksim/controller.h"

namespace {

// Leaves the length of the run to the simulation: the loop has no step limit of its own and stops
// when wb_robot_step gives -1.
int loop() {
    wb_robot_init();
    const WbDeviceTag ls0 = wb_robot_get_device("ls0");
    wb_light_sensor_enable(ls0, 32);
    int steps = 0;
    while (wb_robot_step(32) != -1) {
        ++steps;
        std::printf("step %d at %.3f reads %g\n", steps, wb_robot_get_time(),
                    wb_light_sensor_get_value(ls0));
        // Output to a pipe or file is held back in a buffer, so without the flush a watching
        // process would not see a step when it happens.
        std::fflush(stdout);
    }
    // The step that returns -1 is not counted.
    std::printf("ended after %d steps\n", steps);
    wb_robot_cleanup();
    return 0;
}

int bind() {
    wb_robot_init();
    const WbDeviceTag left = wb_robot_get_device("left wheel motor");
    const WbDeviceTag right = wb_robot_get_device("right wheel motor");
    // An infinite target takes the motor out of position control; the velocities set afterwards
    // then drive the wheel.
    wb_motor_set_position(left, INFINITY);
    wb_motor_set_position(right, INFINITY);
    wb_motor_set_velocity(left, 0.0);
    wb_motor_set_velocity(right, 0.0);
    const WbDeviceTag gps = wb_robot_get_device("gps");
    wb_gps_enable(gps, 32);
    const WbDeviceTag compass = wb_robot_get_device("comp1");
    wb_compass_enable(compass, 32);
    const WbDeviceTag wheel = wb_robot_get_device("left wheel sensor");
    wb_position_sensor_enable(wheel, 32);
    while (wb_robot_step(32) != -1) {
        const double* g = wb_gps_get_values(gps);
        const double* c = wb_compass_get_values(compass);
        const double angle = wb_position_sensor_get_value(wheel);
        std::printf("%g %g %g | %g %g %g | %g\n", g[0], g[1], g[2], c[0], c[1], c[2], angle);
        // Set after the print, so the first line shows a step made at velocity 0. This value needs
        // all 17 digits: rounded to 1.256 it is another double.
        wb_motor_set_velocity(left, 1.2560000000000002);
        wb_motor_set_velocity(right, -3.5);
    }
    wb_robot_cleanup();
    return 0;
}

int misuse() {
    wb_robot_init();
    const WbDeviceTag missing = wb_robot_get_device("no such device");
    // Twice on one tag, so a message given once per device can be told from one per call.
    wb_motor_set_velocity(missing, 1.0);
    wb_motor_set_velocity(missing, 2.0);
    const WbDeviceTag ls0 = wb_robot_get_device("ls0");
    const WbDeviceTag left = wb_robot_get_device("left wheel motor");
    // A real device of the wrong kind, as is the motor read as a light sensor next.
    wb_motor_set_velocity(ls0, 1.0);
    std::printf("motor as light sensor: %g\n", wb_light_sensor_get_value(left));
    std::printf("not enabled: %g\n", wb_light_sensor_get_value(ls0));
    // Indexed at once, so even tag 0 must give a readable array.
    std::printf("tag 0 gps: %g\n", wb_gps_get_values(0)[0]);
    std::printf("unknown tag: %g\n", wb_position_sensor_get_value(999));
    wb_motor_set_velocity(left, 7.0);
    wb_motor_set_velocity(left, -9.0);
    const WbDeviceTag right = wb_robot_get_device("right wheel motor");
    wb_motor_set_velocity(right, 6.28);
    wb_motor_set_velocity(right, -6.5);
    wb_robot_step(32);
    wb_robot_cleanup();
    return 0;
}

// Ends without wb_robot_cleanup, by a plain exit, to show the record is still whole.
int exit_early() {
    wb_robot_init();
    const WbDeviceTag ls0 = wb_robot_get_device("ls0");
    wb_light_sensor_enable(ls0, 32);
    for (int i = 0; i < 3000; ++i) {
        wb_light_sensor_get_value(ls0);
    }
    // Runs the exit handlers and static destructors but unwinds no locals, so what closes the
    // record has to hang on those.
    std::exit(0);
}

// A controller that crashes: `signal` in its 100th step, the calls before it unflushed.
int crash(int signal) {
    wb_robot_init();
    const WbDeviceTag ls0 = wb_robot_get_device("ls0");
    wb_light_sensor_enable(ls0, 32);
    for (int step = 1; wb_robot_step(32) != -1; ++step) {
        wb_light_sensor_get_value(ls0);
        if (step == 100) {
            std::raise(signal);
        }
    }
    // Reached if the run ends before step 100 or the signal does not kill; 3 differs from the
    // other scenarios' 0.
    return 3;
}

// A stop signal once the library has loaded the run, before the first step.
int stopped_first() {
    // Under the default action the process would die here, so loop() runs only if a handler is
    // already in place before wb_robot_init.
    std::raise(SIGTERM);
    return loop();
}

}  // namespace

int main(int argc, char** argv) {
    const char* scenario = argc > 1 ? argv[1] : "loop";
    if (std::strcmp(scenario, "bind") == 0) {
        return bind();
    }
    if (std::strcmp(scenario, "misuse") == 0) {
        return misuse();
    }
    if (std::strcmp(scenario, "exit_early") == 0) {
        return exit_early();
    }
    // Without a signal number, "crash" falls through to loop(), as an unknown name does.
    if (std::strcmp(scenario, "crash") == 0 && argc > 2) {
        return crash(std::atoi(argv[2]));
    }
    if (std::strcmp(scenario, "stopped_first") == 0) {
        return stopped_first();
    }
    return loop();
}
