/* A controller written against the documented C API alone, for testing the e-puck's
 * devices: each scenario enables some, steps and prints what they read. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webots/accelerometer.h>
#include <webots/device.h>
#include <webots/distance_sensor.h>
#include <webots/gyro.h>
#include <webots/keyboard.h>
#include <webots/led.h>
#include <webots/motor.h>
#include <webots/robot.h>
#include <webots/speaker.h>

/* Shared by the scenarios that run the wheels or hold them still. The new speeds take effect with
   the caller's next wb_robot_step. */
static void drive(double left, double right) {
    WbDeviceTag l = wb_robot_get_device("left wheel motor");
    WbDeviceTag r = wb_robot_get_device("right wheel motor");
    /* An infinite target position puts a motor under speed control. With a finite one, the
       velocity below would only cap how fast the wheel turns towards that position and stops. */
    wb_motor_set_position(l, INFINITY);
    wb_motor_set_position(r, INFINITY);
    wb_motor_set_velocity(l, left);
    wb_motor_set_velocity(r, right);
}

/* Every proximity sensor after one step, standing still. */
static void proximity(int period) {
    WbDeviceTag ps[8];
    /* Room for "ps0" to "ps7": three characters and the terminating zero. */
    char name[4];
    int i;
    for (i = 0; i < 8; ++i) {
        snprintf(name, sizeof name, "ps%d", i);
        ps[i] = wb_robot_get_device(name);
        wb_distance_sensor_enable(ps[i], period);
    }
    drive(0, 0);
    /* One line a step, the time and then the eight readings, until the simulator ends the run with
       -1. With a period above the 32 ms step, such as 64, a sensor is sampled anew only at every
       other line. */
    while (wb_robot_step(32) != -1) {
        printf("%.3f", wb_robot_get_time());
        for (i = 0; i < 8; ++i)
            printf(" %.6g", wb_distance_sensor_get_value(ps[i]));
        printf("\n");
    }
}

static void ground(void) {
    WbDeviceTag gs[3];
    int i;
    for (i = 0; i < 3; ++i) {
        char name[4];
        snprintf(name, sizeof name, "gs%d", i);
        gs[i] = wb_robot_get_device(name);
        wb_distance_sensor_enable(gs[i], 32);
    }
    drive(0, 0);
    while (wb_robot_step(32) != -1) {
        /* The separator goes before each value but the first, so a line has no leading or trailing
           blank. */
        for (i = 0; i < 3; ++i)
            printf("%s%.6g", i ? " " : "", wb_distance_sensor_get_value(gs[i]));
        printf("\n");
    }
}

static void inertial(double left, double right) {
    WbDeviceTag a = wb_robot_get_device("accelerometer");
    WbDeviceTag g = wb_robot_get_device("gyro");
    wb_accelerometer_enable(a, 32);
    wb_gyro_enable(g, 32);
    /* Set before the first step, so that every line printed is read with these wheel speeds
       already asked for. */
    drive(left, right);
    while (wb_robot_step(32) != -1) {
        /* Both arrays belong to the library and hold x, y and z. They are fetched again after each
           step and must not be freed. */
        const double* av = wb_accelerometer_get_values(a);
        const double* gv = wb_gyro_get_values(g);
        printf("%.6g %.6g %.6g | %.6g %.6g %.6g\n", av[0], av[1], av[2], gv[0], gv[1], gv[2]);
    }
}

static void leds(void) {
    const char* names[] = {"led0", "led1", "led8", "led9"};
    /* Paired with names by index, so the two arrays and the loop's bound of 4 change together. The
       second prints in decimal, as 16744448. */
    const int values[] = {1, 0xff8000, 1, 2};
    int i;
    for (i = 0; i < 4; ++i) {
        WbDeviceTag led = wb_robot_get_device(names[i]);
        wb_led_set(led, values[i]);
        /* Read back before any step, so this shows the value as the library holds it at once. */
        printf("%s %d\n", names[i], wb_led_get(led));
    }
    /* Commands to devices reach the simulator with a step, so one is taken before main cleans up. */
    wb_robot_step(32);
}

static void robot(void) {
    int i;
    const int n = wb_robot_get_number_of_devices();
    printf("name %s\nmodel %s\nstep %g\nmode %d\nsync %d\nsupervisor %d\ndata %s\n",
           wb_robot_get_name(), wb_robot_get_model(), wb_robot_get_basic_time_step(),
           (int)wb_robot_get_mode(), (int)wb_robot_get_synchronization(),
           (int)wb_robot_get_supervisor(), wb_robot_get_custom_data());
    /* Printed before and after the change, so the output shows both the world's own data and the
       new text. */
    wb_robot_set_custom_data("changed");
    printf("data %s\ndevices %d\n", wb_robot_get_custom_data(), n);
    for (i = 0; i < n; ++i) {
        WbDeviceTag tag = wb_robot_get_device_by_index(i);
        /* The quotes keep an empty model visible in the output. */
        printf("%d %s %d \"%s\"\n", i, wb_device_get_name(tag), (int)wb_device_get_node_type(tag),
               wb_device_get_model(tag));
    }
    /* Valid indices run from 0 to n - 1, so n is the first one past the end. */
    printf("beyond %d\n", (int)wb_robot_get_device_by_index(n));
    {
        WbDeviceTag ps0 = wb_robot_get_device("ps0");
        WbDeviceTag motor = wb_robot_get_device("left wheel motor");
        printf("ps0 type %d aperture %g max %g min %g rows %d\n",
               (int)wb_distance_sensor_get_type(ps0), wb_distance_sensor_get_aperture(ps0),
               wb_distance_sensor_get_max_value(ps0), wb_distance_sensor_get_min_value(ps0),
               wb_distance_sensor_get_lookup_table_size(ps0));
        printf("motor max %g sensor %s\n", wb_motor_get_max_velocity(motor),
               wb_device_get_name(wb_motor_get_position_sensor(motor)));
        wb_keyboard_enable(32);
        /* Keys arrive with a step, so the keyboard is enabled and a step taken before one is read. */
        wb_robot_step(32);
        printf("key %d\n", wb_keyboard_get_key());
        wb_speaker_speak(wb_robot_get_device("speaker"), "hello", 1.0);
        /* Asked with no step since the speech was requested. */
        printf("speaking %d\n", (int)wb_speaker_is_speaking(wb_robot_get_device("speaker")));
    }
}

int main(int argc, char** argv) {
    /* A missing or unknown scenario matches no branch: the controller starts, prints nothing and
       exits with 0. */
    const char* scenario = argc > 1 ? argv[1] : "";
    wb_robot_init();
    if (strcmp(scenario, "proximity") == 0)
        proximity(argc > 2 ? atoi(argv[2]) : 32);
    else if (strcmp(scenario, "ground") == 0)
        ground();
    else if (strcmp(scenario, "inertial") == 0)
        inertial(atof(argv[2]), atof(argv[3]));
    else if (strcmp(scenario, "leds") == 0)
        leds();
    else if (strcmp(scenario, "robot") == 0)
        robot();
    wb_robot_cleanup();
    return 0;
}
