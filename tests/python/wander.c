/* A robot wandering among obstacles, in C over the C headers: wander.py is the same
 * controller in Python, making the same calls in the same order, so that the two print,
 * track and record the same run. Each value is read into a variable of its own before it
 * is printed, since C leaves the order of a call's arguments open. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <webots/accelerometer.h>
#include <webots/device.h>
#include <webots/distance_sensor.h>
#include <webots/gps.h>
#include <webots/keyboard.h>
#include <webots/led.h>
#include <webots/light_sensor.h>
#include <webots/motor.h>
#include <webots/position_sensor.h>
#include <webots/robot.h>

enum { SENSORS = 8 };
static const double cruise = 3.0;   /* rad/s */
static const double threshold = 90; /* a reading above it is an obstacle */

/* The package asks each device it has not met its node type, to choose its class. */
static WbDeviceTag checked(WbDeviceTag tag, WbNodeType kind, const char* name) {
    if (wb_device_get_node_type(tag) != kind) {
        fprintf(stderr, "wander: no %s\n", name);
        exit(1);
    }
    return tag;
}

static WbDeviceTag device(const char* name, WbNodeType kind) {
    return checked(wb_robot_get_device(name), kind, name);
}

int main(void) {
    WbDeviceTag ps[SENSORS];
    char name[8];
    int i;
    wb_robot_init();
    const char* robotName = wb_robot_get_name();
    const char* model = wb_robot_get_model();
    const int devices = wb_robot_get_number_of_devices();
    printf("%s: %s, %d devices\n", robotName, model, devices);
    const int timeStep = (int)wb_robot_get_basic_time_step();
    for (i = 0; i < SENSORS; ++i) {
        snprintf(name, sizeof name, "ps%d", i);
        ps[i] = device(name, WB_NODE_DISTANCE_SENSOR);
        wb_distance_sensor_enable(ps[i], timeStep);
    }
    const WbDeviceTag light = device("ls0", WB_NODE_LIGHT_SENSOR);
    wb_light_sensor_enable(light, timeStep);
    const WbDeviceTag gps = device("gps", WB_NODE_GPS);
    wb_gps_enable(gps, timeStep);
    const WbDeviceTag accelerometer = device("accelerometer", WB_NODE_ACCELEROMETER);
    wb_accelerometer_enable(accelerometer, timeStep);
    const WbDeviceTag led = device("led0", WB_NODE_LED);
    const WbDeviceTag left = device("left wheel motor", WB_NODE_ROTATIONAL_MOTOR);
    const WbDeviceTag right = device("right wheel motor", WB_NODE_ROTATIONAL_MOTOR);
    const WbDeviceTag encoder =
        checked(wb_motor_get_position_sensor(left), WB_NODE_POSITION_SENSOR, "encoder");
    wb_position_sensor_enable(encoder, timeStep);
    wb_keyboard_enable(timeStep);
    wb_motor_set_position(left, INFINITY);
    wb_motor_set_position(right, INFINITY);
    wb_motor_set_velocity(left, 0);
    wb_motor_set_velocity(right, 0);

    int steps = 0;
    const int duration = (int)wb_robot_get_basic_time_step();
    while (wb_robot_step(duration) != -1) {
        double value[SENSORS];
        for (i = 0; i < SENSORS; ++i) {
            value[i] = wb_distance_sensor_get_value(ps[i]);
        }
        const double brightness = wb_light_sensor_get_value(light);
        const double* where = wb_gps_get_values(gps);
        const double x = where[0];
        const double y = where[1];
        const double upwards = wb_accelerometer_get_values(accelerometer)[2];
        const int key = wb_keyboard_get_key();
        const int onRight = value[0] > threshold || value[1] > threshold || value[2] > threshold;
        const int onLeft = value[5] > threshold || value[6] > threshold || value[7] > threshold;
        double leftSpeed = cruise;
        double rightSpeed = cruise;
        if (onLeft) {
            leftSpeed += cruise;
            rightSpeed -= cruise;
        } else if (onRight) {
            leftSpeed -= cruise;
            rightSpeed += cruise;
        }
        wb_led_set(led, onLeft || onRight);
        wb_motor_set_velocity(left, leftSpeed);
        wb_motor_set_velocity(right, rightSpeed);
        const double time = wb_robot_get_time();
        const int lit = wb_led_get(led);
        const double leftSet = wb_motor_get_velocity(left);
        const double rightSet = wb_motor_get_velocity(right);
        const double turned = wb_position_sensor_get_value(encoder);
        printf("%.3f %.2f %.2f %.1f %.6f %.6f %.4f %d %d %.2f %.2f %.6f\n", time, value[0],
               value[7], brightness, x, y, upwards, key, lit, leftSet, rightSet, turned);
        ++steps;
    }
    printf("%d steps\n", steps);
    wb_robot_cleanup();
    return 0;
}
