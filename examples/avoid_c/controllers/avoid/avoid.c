/* Obstacle avoidance with the eight proximity sensors, Braitenberg style: each sensor that sees
 * something pushes the wheels by its own weight, so the robot veers away from the near side and
 * slows down before what is ahead. The ring LEDs on the side of the obstacle are lit.
 *
 * Each step prints one line: the time, ps0..ps7 rounded, and the left and right wheel speeds. */
#include <math.h>
#include <stdio.h>
#include <webots/distance_sensor.h>
#include <webots/led.h>
#include <webots/motor.h>
#include <webots/robot.h>

#define TIME_STEP 32
#define SENSORS 8
#define LEDS 8
#define MAX_SPEED 6.28

/* Nothing in range reads about 67; the noise stays well below this. */
static const double floor_reading = 75.0;
/* A reading this far above the floor (a white wall about 4 cm away) counts as 1. */
static const double full_scale = 80.0;
static const double cruise = 0.5 * MAX_SPEED;
/* The share of a sensor's last sight kept from one step to the next. */
static const double memory = 0.85;
/* Above this a sensor's LED is lit: a reading a quarter of the scale up, or its fading memory for
 * a few tenths of a second after. */
static const double led_threshold = 0.25;

/* How much one unit of each sensor's reading turns the robot to the left (rad/s of wheel speed
 * difference, split between the wheels): the sensors on the right, ps0-ps2, turn it left, those
 * on the left, ps5-ps7, turn it right. The rear ones, ps3 and ps4, do not steer. */
static const double turn_weight[SENSORS] = {2.0, 1.6, 0.8, 0.0, 0.0, -0.8, -1.6, -2.0};
/* How much each sensor slows the robot down: mostly the two that look ahead. */
static const double brake_weight[SENSORS] = {1.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.5, 1.0};

/* The ring LED beside each sensor, lit while the sensor sees an obstacle or has just seen one. */
static const int led_of_sensor[SENSORS] = {0, 1, 2, 3, 5, 6, 7, 0};

static double clamp(double value, double low, double high) {
    return value < low ? low : value > high ? high : value;
}

int main(void) {
    WbDeviceTag ps[SENSORS];
    WbDeviceTag led[LEDS];
    char name[8];
    int i;
    /* Which way the robot turns when it meets something straight ahead: kept until the way is
     * clear, so that it does not dither in front of a wall it meets head on. */
    double escape = 0.0;
    /* What each sensor saw, fading step by step: with one thin ray per sensor a corner slips
     * between two rays, and the memory keeps the robot turning until it has passed. */
    double seen[SENSORS] = {0.0};

    wb_robot_init();
    for (i = 0; i < SENSORS; ++i) {
        snprintf(name, sizeof name, "ps%d", i);
        ps[i] = wb_robot_get_device(name);
        wb_distance_sensor_enable(ps[i], TIME_STEP);
    }
    for (i = 0; i < LEDS; ++i) {
        snprintf(name, sizeof name, "led%d", i);
        led[i] = wb_robot_get_device(name);
    }
    WbDeviceTag left_motor = wb_robot_get_device("left wheel motor");
    WbDeviceTag right_motor = wb_robot_get_device("right wheel motor");
    wb_motor_set_position(left_motor, INFINITY);
    wb_motor_set_position(right_motor, INFINITY);
    wb_motor_set_velocity(left_motor, 0.0);
    wb_motor_set_velocity(right_motor, 0.0);

    while (wb_robot_step(TIME_STEP) != -1) {
        double value[SENSORS];
        int lit[LEDS] = {0};
        double turn = 0.0;
        double brake = 0.0;
        for (i = 0; i < SENSORS; ++i) {
            value[i] = wb_distance_sensor_get_value(ps[i]);
            /* Before the first sample a sensor has no number to give. */
            double now =
                isnan(value[i]) ? 0.0 : clamp((value[i] - floor_reading) / full_scale, 0, 3);
            seen[i] = fmax(now, memory * seen[i]);
            turn += turn_weight[i] * seen[i];
            brake += brake_weight[i] * seen[i];
            if (seen[i] > led_threshold) {
                lit[led_of_sensor[i]] = 1;
            }
        }

        /* Head on, the two sides cancel out: pick the freer side once and hold it. */
        if (brake > 0.6) {
            if (escape == 0.0) {
                escape = turn >= 0.0 ? 1.0 : -1.0;
            }
            turn = escape * fmax(fabs(turn), 2.0 * brake);
        } else {
            escape = 0.0;
        }

        double forward = cruise * (1.0 - clamp(brake, 0.0, 1.0));
        double left_speed = clamp(forward - turn, -MAX_SPEED, MAX_SPEED);
        double right_speed = clamp(forward + turn, -MAX_SPEED, MAX_SPEED);
        wb_motor_set_velocity(left_motor, left_speed);
        wb_motor_set_velocity(right_motor, right_speed);
        for (i = 0; i < LEDS; ++i) {
            wb_led_set(led[i], lit[i]);
        }

        printf("%.3f", wb_robot_get_time());
        for (i = 0; i < SENSORS; ++i) {
            printf(" %.0f", value[i]);
        }
        printf(" %.2f %.2f\n", left_speed, right_speed);
    }
    wb_robot_cleanup();
    return 0;
}
