/* A controller for worlds of several robots, its behaviour named by its one argument:
     drive V [MS]  both wheels at V rad/s, stepping MS milliseconds (default 32)
     crash        drives, then aborts (SIGABRT) at step 10
     exit         drives, then exits with status 3 at step 10, without wb_robot_cleanup
     hang         makes one step, then never another
     send CH [EMITTER]     each step sends "step N" on channel CH (-1: every channel)
     listen CH [RECEIVER]  each step prints what its receiver got on channel CH
   Each step prints its time; the robot's name prefixes every line. */
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <webots/emitter.h>
#include <webots/motor.h>
#include <webots/receiver.h>
#include <webots/robot.h>

static void drive(double speed) {
    WbDeviceTag left = wb_robot_get_device("left wheel motor");
    WbDeviceTag right = wb_robot_get_device("right wheel motor");
    wb_motor_set_position(left, 1.0 / 0.0);
    wb_motor_set_position(right, 1.0 / 0.0);
    wb_motor_set_velocity(left, speed);
    wb_motor_set_velocity(right, speed);
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "drive";
    const char* value = argc > 2 ? argv[2] : "0";
    int step = 0;
    wb_robot_init();
    const char* name = wb_robot_get_name();
    const char* device = argc > 3 ? argv[3] : NULL;
    WbDeviceTag emitter =
        wb_robot_get_device(device && strcmp(mode, "send") == 0 ? device : "emitter");
    WbDeviceTag receiver =
        wb_robot_get_device(device && strcmp(mode, "listen") == 0 ? device : "receiver");
    /* The radio's robots stand, so that their distance is the world's. */
    drive(strcmp(mode, "drive") == 0                                 ? atof(value)
          : strcmp(mode, "send") == 0 || strcmp(mode, "listen") == 0 ? 0.0
                                                                     : 2.0);
    if (strcmp(mode, "send") == 0) {
        wb_emitter_set_channel(emitter, atoi(value));
    }
    if (strcmp(mode, "listen") == 0) {
        wb_receiver_enable(receiver, 32);
        wb_receiver_set_channel(receiver, atoi(value));
    }
    const int duration = strcmp(mode, "drive") == 0 && argc > 3 ? atoi(argv[3]) : 32;
    while (wb_robot_step(duration) != -1) {
        ++step;
        printf("%s step %d t %.3f\n", name, step, wb_robot_get_time());
        if (step == 10 && strcmp(mode, "crash") == 0) {
            fflush(stdout);
            abort();
        }
        if (step == 10 && strcmp(mode, "exit") == 0) {
            fflush(stdout);
            exit(3);
        }
        if (strcmp(mode, "hang") == 0) {
            for (;;) {
                pause();
            }
        }
        if (strcmp(mode, "send") == 0) {
            char text[32];
            snprintf(text, sizeof text, "step %d", step);
            wb_emitter_send(emitter, text, (int)strlen(text) + 1);
        }
        if (strcmp(mode, "listen") == 0) {
            while (wb_receiver_get_queue_length(receiver) > 0) {
                const double* d = wb_receiver_get_emitter_direction(receiver);
                /* No -0.0000 for a component that is 0 but for rounding. */
                const double x = fabs(d[0]) < 5e-5 ? 0.0 : d[0];
                const double y = fabs(d[1]) < 5e-5 ? 0.0 : d[1];
                const double z = fabs(d[2]) < 5e-5 ? 0.0 : d[2];
                printf("%s heard \"%s\" size %d strength %.6g direction %.4f %.4f %.4f\n", name,
                       (const char*)wb_receiver_get_data(receiver),
                       wb_receiver_get_data_size(receiver),
                       wb_receiver_get_signal_strength(receiver), x, y, z);
                wb_receiver_next_packet(receiver);
            }
        }
    }
    wb_robot_cleanup();
    return 0;
}
