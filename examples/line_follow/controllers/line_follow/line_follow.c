/* Line following with the three ground sensors: gs0 (left), gs1 (middle) and gs2 (right) sit in a
 * row 1 cm apart, 3 cm ahead of the wheels. How dark each one reads gives where the line lies
 * across the row, and the robot steers towards it; where no sensor sees the line, it turns back
 * the way the line was last seen.
 *
 * Each step prints one line: the time, gs0..gs2 rounded, and the left and right wheel speeds. */
#include <math.h>
#include <stdio.h>
#include <webots/distance_sensor.h>
#include <webots/motor.h>
#include <webots/robot.h>

#define TIME_STEP 32
#define SENSORS 3
#define MAX_SPEED 6.28

/* The floor's white (a rough white reads about 760) and the line's black (300) as the sensors see
 * them, a little inside, so that the noise still reads fully white or black. */
static const double white = 740.0;
static const double black = 320.0;
/* Less darkness than this under all three: the line is lost. */
static const double lost = 0.2;
static const double cruise = 0.6 * MAX_SPEED;
/* Wheel speed difference (rad/s, split between the wheels) per unit of the line's place across
 * the row. The sensors read each pixel as black or white, so the place jumps between a few values;
 * more gain, or a term on its change, only makes the wheels chatter. */
static const double gain = 1.5;

static double clamp(double value, double low, double high) {
    return value < low ? low : value > high ? high : value;
}

int main(void) {
    static const char* names[SENSORS] = {"gs0", "gs1", "gs2"};
    WbDeviceTag gs[SENSORS];
    int i;
    /* Where the line was in the last step: -1 under gs2 (right) to 1 under gs0 (left). */
    double last_place = 0.0;

    wb_robot_init();
    for (i = 0; i < SENSORS; ++i) {
        gs[i] = wb_robot_get_device(names[i]);
        wb_distance_sensor_enable(gs[i], TIME_STEP);
    }
    WbDeviceTag left_motor = wb_robot_get_device("left wheel motor");
    WbDeviceTag right_motor = wb_robot_get_device("right wheel motor");
    wb_motor_set_position(left_motor, INFINITY);
    wb_motor_set_position(right_motor, INFINITY);
    wb_motor_set_velocity(left_motor, 0.0);
    wb_motor_set_velocity(right_motor, 0.0);

    while (wb_robot_step(TIME_STEP) != -1) {
        double value[SENSORS];
        double dark[SENSORS];
        for (i = 0; i < SENSORS; ++i) {
            value[i] = wb_distance_sensor_get_value(gs[i]);
            /* Before the first sample a sensor has no number to give: take it as white. */
            dark[i] = isnan(value[i]) ? 0.0 : clamp((white - value[i]) / (white - black), 0, 1);
        }

        double total = dark[0] + dark[1] + dark[2];
        double place;
        double forward = cruise;
        if (total > lost) {
            place = (dark[0] - dark[2]) / total;
        } else {
            /* Turn on the spot towards the side the line left by. */
            place = last_place >= 0.0 ? 1.0 : -1.0;
            forward = 0.0;
        }
        double turn = gain * place;
        last_place = place;

        double left_speed = clamp(forward - turn, -MAX_SPEED, MAX_SPEED);
        double right_speed = clamp(forward + turn, -MAX_SPEED, MAX_SPEED);
        wb_motor_set_velocity(left_motor, left_speed);
        wb_motor_set_velocity(right_motor, right_speed);

        printf("%.3f %.0f %.0f %.0f %.2f %.2f\n", wb_robot_get_time(), value[0], value[1], value[2],
               left_speed, right_speed);
    }
    wb_robot_cleanup();
    return 0;
}
