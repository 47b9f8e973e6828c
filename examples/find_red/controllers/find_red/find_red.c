/* Finding a red box with the camera: the robot turns on the spot until some column of its image
 * holds red pixels, then drives towards the middle of the red it sees, steering to keep it in the
 * image's centre, and stops once the red fills most of the image's width: the box is a few
 * centimetres ahead. The ring LEDs light when it has arrived.
 *
 * Each step prints one line: the time, the number of red pixels, the column of their centre (-1
 * for none), the red's width in columns, and the left and right wheel speeds. */
#include <math.h>
#include <stdio.h>
#include <webots/camera.h>
#include <webots/led.h>
#include <webots/motor.h>
#include <webots/robot.h>

#define TIME_STEP 32
#define MAX_SPEED 6.28
#define LEDS 8

static const double cruise = 0.5 * MAX_SPEED;
static const double search = 0.25 * MAX_SPEED;
/* How hard an offset of the red from the image's centre (as a share of half the width) turns. */
static const double steering = 1.5;
/* The red's width, as a share of the image's, at which the box is reached. */
static const double arrived_width = 0.8;

/* A pixel is red when its red channel is bright and twice each of the others. */
static int is_red(const unsigned char* image, int width, int x, int y) {
    const int r = wb_camera_image_get_red(image, width, x, y);
    const int g = wb_camera_image_get_green(image, width, x, y);
    const int b = wb_camera_image_get_blue(image, width, x, y);
    return r > 80 && r > 2 * g && r > 2 * b;
}

int main(void) {
    int i;
    char name[8];
    WbDeviceTag led[LEDS];
    int arrived = 0;

    wb_robot_init();
    WbDeviceTag camera = wb_robot_get_device("camera");
    wb_camera_enable(camera, TIME_STEP);
    const int width = wb_camera_get_width(camera);
    const int height = wb_camera_get_height(camera);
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
        const unsigned char* image = wb_camera_get_image(camera);
        int count = 0;
        int first = -1;
        int last = -1;
        double columns = 0.0;
        int x, y;
        /* Before the first frame there is nothing to see. */
        for (x = 0; image != NULL && x < width; ++x) {
            int in_column = 0;
            for (y = 0; y < height; ++y) {
                in_column += is_red(image, width, x, y);
            }
            if (in_column > 0) {
                if (first < 0) {
                    first = x;
                }
                last = x;
            }
            count += in_column;
            columns += (double)in_column * x;
        }
        const double centre = count > 0 ? columns / count : -1.0;
        const int red_width = count > 0 ? last - first + 1 : 0;

        double left_speed = 0.0;
        double right_speed = 0.0;
        if (arrived || red_width >= arrived_width * width) {
            arrived = 1;
        } else if (count == 0) {
            /* Turn left until the red comes into view. */
            left_speed = -search;
            right_speed = search;
        } else {
            /* Negative: the red lies left of the centre, so the robot turns left. */
            const double offset = (centre - (width - 1) / 2.0) / (width / 2.0);
            const double turn = -steering * offset * cruise;
            left_speed = fmax(-MAX_SPEED, fmin(MAX_SPEED, cruise - turn));
            right_speed = fmax(-MAX_SPEED, fmin(MAX_SPEED, cruise + turn));
        }
        wb_motor_set_velocity(left_motor, left_speed);
        wb_motor_set_velocity(right_motor, right_speed);
        for (i = 0; i < LEDS; ++i) {
            wb_led_set(led[i], arrived);
        }
        printf("%.3f %d %.1f %d %.2f %.2f\n", wb_robot_get_time(), count, centre, red_width,
               left_speed, right_speed);
    }
    wb_robot_cleanup();
    return 0;
}
