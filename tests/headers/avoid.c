/* Obstacle avoidance in plain C99, against the C headers alone: the front proximity sensors
 * turn the robot away from what they see and light led0 meanwhile. avoid.cpp is the same
 * controller over the C++ classes; both print one line per step, which must be identical. */
#include <math.h>
#include <stdio.h>
#include <webots/distance_sensor.h>
#include <webots/led.h>
#include <webots/motor.h>
#include <webots/position_sensor.h>
#include <webots/robot.h>

enum { TIME_STEP = 32, SENSORS = 8 };
static const double cruise = 3.14;  /* half the wheels' top speed, rad/s */
static const double threshold = 80; /* a reading above it is an obstacle */

int main(void) {
    WbDeviceTag ps[SENSORS];
    char name[8];
    int i;
    wb_robot_init();
    for (i = 0; i < SENSORS; ++i) {
        snprintf(name, sizeof name, "ps%d", i);
        ps[i] = wb_robot_get_device(name);
        wb_distance_sensor_enable(ps[i], TIME_STEP);
    }
    WbDeviceTag led0 = wb_robot_get_device("led0");
    WbDeviceTag left = wb_robot_get_device("left wheel motor");
    WbDeviceTag right = wb_robot_get_device("right wheel motor");
    WbDeviceTag encoder = wb_motor_get_position_sensor(left);
    wb_position_sensor_enable(encoder, TIME_STEP);
    wb_motor_set_position(left, INFINITY);
    wb_motor_set_position(right, INFINITY);
    wb_motor_set_velocity(left, 0);
    wb_motor_set_velocity(right, 0);

    while (wb_robot_step(TIME_STEP) != -1) {
        double value[SENSORS];
        for (i = 0; i < SENSORS; ++i) {
            value[i] = wb_distance_sensor_get_value(ps[i]);
        }
        const bool onRight = value[0] > threshold || value[1] > threshold || value[2] > threshold;
        const bool onLeft = value[5] > threshold || value[6] > threshold || value[7] > threshold;
        double leftSpeed = cruise;
        double rightSpeed = cruise;
        if (onLeft) {
            leftSpeed += cruise;
            rightSpeed -= cruise;
        } else if (onRight) {
            leftSpeed -= cruise;
            rightSpeed += cruise;
        }
        wb_led_set(led0, onLeft || onRight);
        wb_motor_set_velocity(left, leftSpeed);
        wb_motor_set_velocity(right, rightSpeed);
        printf("%.3f %f %f %d %f %f %f\n", wb_robot_get_time(), value[0], value[7],
               wb_led_get(led0), wb_motor_get_velocity(left), wb_motor_get_velocity(right),
               wb_position_sensor_get_value(encoder));
    }
    wb_robot_cleanup();
    return 0;
}
