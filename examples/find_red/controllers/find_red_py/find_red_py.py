"""Finding a red box with the camera: the robot turns on the spot until some column of its image
holds red pixels, then drives towards the middle of the red it sees, steering to keep it in the
image's centre, and stops once the red fills most of the image's width: the box is a few
centimetres ahead. The ring LEDs light when it has arrived.

The C example find_red in Python: the same rule, worked out in the same order, so that both print
the same lines (the time, the number of red pixels, the column of their centre, -1 for none, the
red's width in columns, and the left and right wheel speeds)."""
import math

from controller import Camera, Robot

TIME_STEP = 32
MAX_SPEED = 6.28
LEDS = 8

CRUISE = 0.5 * MAX_SPEED
SEARCH = 0.25 * MAX_SPEED
# How hard an offset of the red from the image's centre (as a share of half the width) turns.
STEERING = 1.5
# The red's width, as a share of the image's, at which the box is reached.
ARRIVED_WIDTH = 0.8


def is_red(image, width, x, y):
    """A pixel is red when its red channel is bright and twice each of the others."""
    r = Camera.imageGetRed(image, width, x, y)
    g = Camera.imageGetGreen(image, width, x, y)
    b = Camera.imageGetBlue(image, width, x, y)
    return 1 if r > 80 and r > 2 * g and r > 2 * b else 0


def main():
    robot = Robot()
    camera = robot.getDevice("camera")
    camera.enable(TIME_STEP)
    width = camera.getWidth()
    height = camera.getHeight()
    leds = [robot.getDevice("led%d" % i) for i in range(LEDS)]
    left_motor = robot.getDevice("left wheel motor")
    right_motor = robot.getDevice("right wheel motor")
    for motor in (left_motor, right_motor):
        motor.setPosition(math.inf)
        motor.setVelocity(0.0)
    arrived = False

    while robot.step(TIME_STEP) != -1:
        image = camera.getImage()
        count = 0
        first = -1
        last = -1
        columns = 0.0
        # Before the first frame there is nothing to see.
        for x in range(width if image is not None else 0):
            in_column = 0
            for y in range(height):
                in_column += is_red(image, width, x, y)
            if in_column > 0:
                if first < 0:
                    first = x
                last = x
            count += in_column
            columns += float(in_column) * x
        centre = columns / count if count > 0 else -1.0
        red_width = last - first + 1 if count > 0 else 0

        left_speed = 0.0
        right_speed = 0.0
        if arrived or red_width >= ARRIVED_WIDTH * width:
            arrived = True
        elif count == 0:
            # Turn left until the red comes into view.
            left_speed = -SEARCH
            right_speed = SEARCH
        else:
            # Negative: the red lies left of the centre, so the robot turns left.
            offset = (centre - (width - 1) / 2.0) / (width / 2.0)
            turn = -STEERING * offset * CRUISE
            left_speed = max(-MAX_SPEED, min(MAX_SPEED, CRUISE - turn))
            right_speed = max(-MAX_SPEED, min(MAX_SPEED, CRUISE + turn))
        left_motor.setVelocity(left_speed)
        right_motor.setVelocity(right_speed)
        for led in leds:
            led.set(1 if arrived else 0)
        print("%.3f %d %.1f %d %.2f %.2f" % (robot.getTime(), count, centre, red_width,
                                             left_speed, right_speed))


main()
